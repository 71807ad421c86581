/*
 * Turns doubles into the report's and the rule editor's texts, and reads grid cells back into
 * bounds. Every formatting path goes through std::to_chars, so the output does not depend on the C
 * locale, and a value that cannot be formatted reads "-".
 */
#include "contour/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {
template <typename T>
MString Shortest(T value)
{
    char buf[64];
    // Without a format or precision, to_chars writes the shortest text that parses back to exactly
    // `value`, which BoundText relies on.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return MString(u"-");
    return MString(std::string(buf, end));
}
} // namespace

float ToSingle(double value)
{
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

MString NumberText(double value)
{
    if (!std::isfinite(value))
        return MString(u"-");
    // Above 99 the whole part is cut off, not rounded: 123.9 gives "123". The 400-byte buffer
    // holds even the widest finite double in fixed form.
    if (value > 99) {
        char buf[400];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::trunc(value), std::chars_format::fixed, 0);
        return ec == std::errc() ? MString(std::string(buf, end)) : MString(u"-");
    }
    // Only a range check: a finite double beyond float range becomes infinity here and reads "-",
    // but the text itself is still formatted from the double.
    const float single = ToSingle(value);
    if (!std::isfinite(single))
        return MString(u"-");
    // Short enough for the report's columns: intervals to the millisecond, amplitudes to the
    // microvolt; trailing zeros dropped.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    if (ec != std::errc())
        return MString(u"-");
    std::string text(buf, end);
    // Fixed format with three decimals always writes a '.', so the stripping stops there: 0.120
    // gives "0.12", and 2.000 gives "2." and then "2".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    // A small negative value such as -0.0004 rounds to "-0.000", which the stripping above leaves
    // as "-0".
    if (text == "-0")
        text = "0"; // no "-0"
    return MString(text);
}

MString BoundText(double value)
{
    if (!std::isfinite(value))
        return MString(u"0");
    // Maps -0.0 to +0.0, so a negative zero bound shows as "0".
    return Shortest(value == 0 ? 0.0 : value);
}

double ParseBoundText(const MString &cell)
{
    const MString text = cell.Trim();
    if (text.IsEmpty() || !text.IsRealText())
        return 0;
    const double value = text.ToReal();
    // A cell that parses to infinity also gives 0.
    return std::isfinite(value) ? value : 0;
}
