// Texts of the axis labels.
#include "graph/g2dformat.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each case pairs an input with the exact text expected; the time tests reuse the same struct with
// the value in seconds.
struct NumberCase {
    double value;
    const char *text;
};

// The cases pass a comma as the decimal separator; the last check shows that the separator is a
// parameter and not fixed.
TEST(G2dNumberText, FormatsLikeThePaperLabels)
{
    const NumberCase cases[] = {
        {0, "0"},
        {2.0000004, "2"},         // snapped to the integer
        {0.00005, "0"},           // the integer snap comes before the small-value rule
        {-1.9995, "-2"},          // snap keeps the sign
        {0.5, "0,5"},
        {0.1 + 0.2, "0,3"},
        {0.00012, "0"},           // below the snap distance every value is 0
        {0.0012, "0,0012"},
        {0.00105, "0,00105"},
        {-1.5, "-1,5"},
        {1234.5, "1235"},         // four significant digits, half rounds up
        {9999.4, "9999"},
        {9999.6, "1E4"},          // rounding carries into the scientific range
        {20000, "2E4"},
        {12345, "1,235E4"},
        {-12345, "-1,235E4"},
        {1e100, "1E100"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    // Streaming the value names the failing input in the report.
    for (const auto &c : cases)
        EXPECT_EQ(G2dNumberText(c.value, u',').ToUtf8(), c.text) << c.value;
    EXPECT_EQ(G2dNumberText(0.25, u'.').ToUtf8(), "0.25");
}

TEST(G2dTimeText, FormatsSecondsAsLabels)
{
    // The long form pads each field to two digits and adds three decimals with an "s" below a
    // minute. At 65 s it switches to minutes:seconds, and at 3605.5 s an hours field appears.
    const NumberCase cases[] = {{5.25, "05,250s"}, {65, "01:05"}, {0.8, "00,800s"}, {3605.5, "01:00:05,500"}};
    for (const auto &c : cases)
        EXPECT_EQ(G2dTimeText(c.value).ToUtf8(), c.text) << c.value;
}

TEST(G2dTimeLabel, WritesRoundSecondsShortly)
{
    // The short form drops leading zeros and trailing decimal zeros, rounds to three decimals
    // (0.6666667 gives 0,667), and keeps a minus sign.
    const NumberCase cases[] = {{0, "0s"},        {0.4, "0,4s"},      {18.4, "18,4s"},   {5.25, "5,25s"},
                                {82.5, "1:22,5"}, {82, "1:22"},       {65, "1:05"},      {3605, "1:00:05"},
                                {0.6666667, "0,667s"}, {-2, "-2s"}};
    for (const auto &c : cases)
        EXPECT_EQ(G2dTimeLabel(c.value, u',').ToUtf8(), c.text) << c.value;
    EXPECT_EQ(G2dTimeLabel(0.5, u'.').ToUtf8(), "0.5s");
}

TEST(G2dRoundStep, IsOneTwoOrFiveTimesAPowerOfTen)
{
    // Each pair is {input, expected}: the input rounds up to the next 1, 2 or 5 times a power of
    // ten, so 3 gives 5, 6 gives 10 and 0.4 gives 0.5. Values already on such a step stay as they
    // are.
    const double cases[][2] = {{0.8, 1}, {0.4, 0.5}, {0.6667, 1}, {1, 1}, {1.2, 2}, {0.5, 0.5}, {3, 5}, {6, 10}, {15, 20}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(G2dRoundStep(c[0]), c[1]) << c[0];
    EXPECT_EQ(G2dRoundStep(0), 0);
}

} // namespace
