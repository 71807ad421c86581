/*
 * Parses R-R text into intervals. Lines are split on '\n' and trimmed, blank and '#' lines are
 * skipped, and each remaining line must parse whole as a number, with ',' taken as the decimal
 * point. Beat times become successive differences timed from the first beat. Plain intervals get
 * their unit from the median and are summed into a running time. Intervals outside 0.1 to 4 s only
 * raise dropped, and SelectRRStretch then filters on the closing beat's time.
 */
#include "hrv/rr_series.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string_view Trim(std::string_view s)
{
    // The three high bytes listed are stripped only from the front, so they can precede the first
    // number; the back loses only spaces, tabs and carriage returns.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\xEF' ||
                          s.front() == '\xBB' || s.front() == '\xBF'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ParseNumber(std::string_view s, double &value)
{
    std::string text(s);
    std::replace(text.begin(), text.end(), ',', '.');
    const char *begin = text.data();
    const char *end = begin + text.size();
    // from_chars accepts no leading '+', so it is skipped. ptr == end rejects trailing text such
    // as "800 ms", and isfinite rejects inf and nan.
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

constexpr double kShortest = 0.1, kLongest = 4.0;

} // namespace

bool ParseRRText(std::string_view text, bool beatTimes, RRParseResult &out, std::string &why)
{
    out = {};
    std::vector<double> values;
    size_t lineNo = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNo;
        line = Trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        double v = 0;
        if (!ParseNumber(line, v)) {
            why = "line " + std::to_string(lineNo) + ": not a number";
            return false;
        }
        // Checked before the push, so exactly kMaxRRValues numbers pass and one more fails.
        if (values.size() >= kMaxRRValues) {
            why = "more than " + std::to_string(kMaxRRValues) + " values";
            return false;
        }
        values.push_back(v);
    }

    if (beatTimes) {
        for (size_t i = 1; i < values.size(); ++i) {
            const double rr = values[i] - values[i - 1];
            if (rr < 0) {
                why = "beat " + std::to_string(i + 1) + " comes before the one above it";
                return false;
            }
            // Times 10.0, 10.8 and 11.6 give (0.8, 0.8) and (1.6, 0.8); two equal times give 0 s,
            // which is dropped.
            if (rr >= kShortest && rr <= kLongest)
                out.intervals.push_back({values[i] - values[0], rr});
            else
                ++out.dropped;
        }
        return true;
    }

    // Millisecond files have typical values in the hundreds, second files around one.
    if (!values.empty()) {
        std::vector<double> sorted = values;
        // The median is taken from a copy so values keep file order, using the upper middle for an
        // even count: for 812, 790, 805 the median is 805, which is above 10, so 805 reads as
        // 0.805 s.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        out.milliseconds = sorted[sorted.size() / 2] > 10;
    }
    double time = 0;
    for (double v : values) {
        const double rr = out.milliseconds ? v / 1000.0 : v;
        if (rr < 0) {
            why = "negative interval";
            return false;
        }
        // Time advances before the range check, so a dropped interval still moves later beats to
        // their true positions.
        time += rr;
        if (rr >= kShortest && rr <= kLongest)
            out.intervals.push_back({time, rr});
        else
            ++out.dropped;
    }
    return true;
}

std::vector<RRInterval> SelectRRStretch(const std::vector<RRInterval> &all, double start, double length)
{
    std::vector<RRInterval> out;
    for (const RRInterval &r : all)
        if (r.time >= start && (length < 0 || r.time <= start + length))
            out.push_back(r);
    return out;
}
