/*
 * Checks the number formatting used in reports and rule bounds. NumberText gives the display form,
 * BoundText writes text that ParseBoundText reads back to the same double, and ParseBoundText also
 * reads hand-typed cells, where unreadable input yields 0.
 */
#include "contour/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumberText, ReportForm)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {120.7, "120"},
        {100, "100"},
        {99.5, "99"},        // above 99: the whole part
        {99, "99"},
        {-150.25, "-150.25"}, // only values above 99 lose their fraction
        {74.75759, "74.758"},
        {0.80259407, "0.803"}, // to the millisecond
        {-0.028242618, "-0.028"}, // to the microvolt
        {0.0004, "0"},
        {-0.0004, "0"}, // no "-0"
        {0.45, "0.45"},
        {0.38000000000000006, "0.38"}, // interval arithmetic noise is not shown
        {0.1 + 0.2, "0.3"},
        {-0.1, "-0.1"},
        {0, "0"},
        {-0.0, "0"},
        {5, "5"},
        {1e-5, "0"},
        {9.9996, "10"},
        {1e20, "100000000000000000000"},
        {-1e300, "-"}, // beyond single precision
        {std::nan(""), "-"},
        {std::numeric_limits<double>::infinity(), "-"},
    };
    // Each result is compared through ToUtf8, so the expected texts are plain ASCII; streaming the
    // value names the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(NumberText(c.value).ToUtf8(), c.text) << c.value;
}

TEST(NumberText, BoundTextReadsBackExactly)
{
    const double values[] = {0.1, 0.45, 1.0 / 3, 100.5, 120, 1e-7, -45, 12345.678, 0.38000000000000006, 2.5e10};
    for (double v : values) {
        const MString text = BoundText(v);
        // This is exact equality, not a tolerance: BoundText must write enough digits that 1.0 / 3
        // and 0.38000000000000006 come back bit for bit.
        EXPECT_EQ(ParseBoundText(text), v) << text.ToUtf8();
    }
    EXPECT_EQ(BoundText(0).ToUtf8(), "0");
    EXPECT_EQ(BoundText(100.5).ToUtf8(), "100.5"); // a bound is never shown cut
}

TEST(NumberText, ParseBoundCell)
{
    const struct {
        const char16_t *cell;
        double value;
    } cases[] = {
        {u"0,35", 0.35}, {u"0.35", 0.35}, {u"  12 ", 12}, {u"", 0},     {u"   ", 0},
        {u"abc", 0},     {u"1.2.3", 0},   {u"0x1F", 0},   {u"-45", -45}, {u"1e3", 1000},
        {u"12 мс", 0},   {u"1e999", 0},
    };
    // A comma and a dot are both accepted as the decimal separator, while trailing units, hex,
    // overflow such as 1e999 and blank cells all read as 0.
    for (const auto &c : cases)
        EXPECT_EQ(ParseBoundText(MString(c.cell)), c.value) << MString(c.cell).ToUtf8();
}

} // namespace
