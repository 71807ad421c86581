#pragma once
// Beat-by-beat comparison of detected beats with reference beats, as QRS detectors are scored:
// a reference beat and a detected beat match when they lie at most a window apart (150 ms), one
// to one; a reference beat left unmatched was missed, a detected beat left unmatched is extra.
// Only the stretch from `from` (5 minutes into the record by default) to `to` counts.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// The classes a reference beat is counted in: normal (and bundle-branch block), supraventricular
// ectopic, ventricular ectopic, fusion, and paced or unclassifiable.
enum class BeatClass : int { Normal = 0, Supraventricular, Ventricular, Fusion, Unknown };
constexpr int kBeatClassCount = 5;

struct ReferenceBeat {
    double time; // s
    BeatClass type = BeatClass::Normal;
};

struct BeatComparisonOptions {
    double from = 300;                                   // s
    double to = std::numeric_limits<double>::infinity(); // s
    double window = 0.15;                                // s, the largest distance of a match
};

struct BeatComparison {
    int64_t matched = 0; // true positives
    int64_t missed = 0;  // false negatives
    int64_t extra = 0;   // false positives
    std::array<int64_t, kBeatClassCount> matchedOfClass{};
    std::array<int64_t, kBeatClassCount> missedOfClass{};

    // Percent; -1 when there is nothing to divide by.
    double Sensitivity() const;
    double PositivePredictivity() const;
};

// Both lists in any order; times that are not finite are left out.
BeatComparison CompareBeats(std::vector<ReferenceBeat> reference, std::vector<double> detected,
                            const BeatComparisonOptions &options);

// One letter per class: N, S, V, F, Q.
char BeatClassLetter(BeatClass type);
