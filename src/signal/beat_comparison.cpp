/*
 * Scores detected beat times against reference beats. Both lists are first trimmed to the scored
 * stretch and sorted, then walked together in a single pass that pairs each reference beat with at
 * most one detected beat. The tallies, kept per outcome and per reference class, feed the two
 * percentages.
 */
#include "signal/beat_comparison.h"

#include <algorithm>
#include <cmath>

namespace {

double Percent(int64_t part, int64_t whole)
{
    // -1 marks a rate with nothing to divide by: with no reference beats, Sensitivity is -1.
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : -1;
}

} // namespace

double BeatComparison::Sensitivity() const { return Percent(matched, matched + missed); }

double BeatComparison::PositivePredictivity() const { return Percent(matched, matched + extra); }

char BeatClassLetter(BeatClass type)
{
    static const char kLetters[kBeatClassCount] = {'N', 'S', 'V', 'F', 'Q'};
    const int index = static_cast<int>(type);
    // A value cast into the enum from outside 0 to 4 gives '?' instead of reading past the table.
    return index >= 0 && index < kBeatClassCount ? kLetters[index] : '?';
}

BeatComparison CompareBeats(std::vector<ReferenceBeat> reference, std::vector<double> detected,
                            const BeatComparisonOptions &options)
{
    const double w = options.window;
    // Reference beats count inside [from, to]; detected beats a window beyond may still match them,
    // and count as extra only inside [from, to].
    std::erase_if(reference, [&](const ReferenceBeat &b) {
        return !std::isfinite(b.time) || b.time < options.from || b.time > options.to;
    });
    // A detected beat just outside [from, to] is kept so that it can still match a reference beat
    // just inside.
    std::erase_if(detected,
                  [&](double t) { return !std::isfinite(t) || t < options.from - w || t > options.to + w; });
    std::sort(reference.begin(), reference.end(),
              [](const ReferenceBeat &a, const ReferenceBeat &b) { return a.time < b.time; });
    std::sort(detected.begin(), detected.end());

    BeatComparison result;
    auto miss = [&](const ReferenceBeat &b) {
        ++result.missed;
        ++result.missedOfClass[static_cast<size_t>(b.type)];
    };
    auto extra = [&](double t) {
        if (t >= options.from && t <= options.to)
            ++result.extra;
    };
    size_t i = 0, j = 0;
    while (i < reference.size() && j < detected.size()) {
        const double r = reference[i].time;
        const double t = detected[j];
        // With w = 0.15, a detected beat at 9.8 and a reference beat at 10.0 lie 0.2 apart, so the
        // detected beat is passed over as extra (counted only inside the stretch).
        if (t < r - w) {
            extra(t);
            ++j;
        } else if (r < t - w) {
            miss(reference[i]);
            ++i;
        } else if (j + 1 < detected.size() && std::fabs(detected[j + 1] - r) < std::fabs(t - r)) {
            // The next detected beat lies nearer this reference beat: this one is extra.
            extra(t);
            ++j;
        } else if (i + 1 < reference.size() && std::fabs(reference[i + 1].time - t) < std::fabs(r - t)) {
            // The next reference beat lies nearer this detected beat: this reference beat was missed.
            miss(reference[i]);
            ++i;
        } else {
            // No neighbour lies nearer, so the pair matches and both lists advance: reference 10.0
            // with detected 10.05, when the next detected beat is 10.3.
            ++result.matched;
            ++result.matchedOfClass[static_cast<size_t>(reference[i].type)];
            ++i;
            ++j;
        }
    }
    // Once one list runs out, nothing left in the other can be matched.
    for (; i < reference.size(); ++i)
        miss(reference[i]);
    for (; j < detected.size(); ++j)
        extra(detected[j]);
    return result;
}
