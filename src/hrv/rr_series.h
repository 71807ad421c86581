#pragma once
// R-R series from text, as chest straps and Holter software export them: one number a line, "#"
// starting a comment line. The numbers are intervals (seconds, or milliseconds when the typical
// value is above 10) or, with beatTimes, the times of the beats in seconds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct RRInterval {
    double time; // the beat that ends the interval, s from the first beat
    double rr;   // s
};

struct RRParseResult {
    std::vector<RRInterval> intervals; // only those the detector would accept (0.1 to 4 s)
    size_t dropped = 0;                // intervals outside 0.1 to 4 s
    bool milliseconds = false;
};

// False with `why` on a line that is not a number, on beat times that go backwards, or on more than
// kMaxValues numbers.
bool ParseRRText(std::string_view text, bool beatTimes, RRParseResult &out, std::string &why);

// The intervals ending inside [start, start + length]; a negative length means to the end.
std::vector<RRInterval> SelectRRStretch(const std::vector<RRInterval> &all, double start, double length);

inline constexpr size_t kMaxRRValues = 1'000'000;
