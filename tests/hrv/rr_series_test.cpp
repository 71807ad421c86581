/*
 * Checks ParseRRText on a table of texts and SelectRRStretch on ten evenly spaced intervals. Each
 * parse case gives the expected success, the interval and drop counts, and the first interval's
 * time and length.
 */
#include "hrv/rr_series.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char *name;
    const char *text;
    bool beatTimes;
    bool ok;
    size_t intervals, dropped;
    double firstTime, firstRR;
};

class RRText : public testing::TestWithParam<ParseCase> {};

TEST_P(RRText, Parses)
{
    const ParseCase &c = GetParam();
    RRParseResult out;
    std::string why;
    ASSERT_EQ(ParseRRText(c.text, c.beatTimes, out, why), c.ok) << why;
    // A failed parse must explain itself in why; nothing else is checked then.
    if (!c.ok) {
        EXPECT_FALSE(why.empty());
        return;
    }
    EXPECT_EQ(out.intervals.size(), c.intervals);
    EXPECT_EQ(out.dropped, c.dropped);
    if (!out.intervals.empty()) {
        EXPECT_NEAR(out.intervals[0].time, c.firstTime, 1e-9);
        EXPECT_NEAR(out.intervals[0].rr, c.firstRR, 1e-9);
    }
}

// Times accumulate over kept and dropped intervals alike: 0.05 is dropped yet the 0.8 after it
// sits at 0.85. Values like 800 read as milliseconds and 5000 is dropped; in beat-time mode the
// 9.2 s gap from 11.7 to 20 is dropped and times count from the first beat.
INSTANTIATE_TEST_SUITE_P(
    Cases, RRText,
    testing::Values(ParseCase{"Seconds", "0.8\n0.9\r\n1.0\n", false, true, 3, 0, 0.8, 0.8},
                    ParseCase{"Milliseconds", "# strap export\n800\n\n 900 \n5000\n", false, true, 2, 1, 0.8, 0.8},
                    ParseCase{"DecimalComma", "0,75\n0,8\n", false, true, 2, 0, 0.75, 0.75},
                    ParseCase{"ShortIntervalStillAdvancesTime", "0.05\n0.8\n", false, true, 1, 1, 0.85, 0.8},
                    ParseCase{"BeatTimes", "10.0\n10.8\n11.7\n20\n20.5\n", true, true, 3, 1, 0.8, 0.8},
                    ParseCase{"BeatTimesBackwards", "1\n2\n1.5\n", true, false, 0, 0, 0, 0},
                    ParseCase{"NotANumber", "0.8\nabc\n", false, false, 0, 0, 0, 0},
                    ParseCase{"TrailingJunk", "0.8x\n", false, false, 0, 0, 0, 0},
                    ParseCase{"NotFinite", "inf\n", false, false, 0, 0, 0, 0},
                    ParseCase{"Negative", "0.8\n-0.8\n0.8\n", false, false, 0, 0, 0, 0},
                    ParseCase{"Empty", "# nothing\n", false, true, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(RRText, StretchSelection)
{
    std::vector<RRInterval> all;
    for (int i = 1; i <= 10; ++i)
        all.push_back({i * 1.0, 1.0});
    EXPECT_EQ(SelectRRStretch(all, 3, 4).size(), 5u); // 3..7 inclusive
    // A negative second argument keeps every interval, and a start past the last time keeps none.
    EXPECT_EQ(SelectRRStretch(all, 0, -1).size(), 10u);
    EXPECT_EQ(SelectRRStretch(all, 11, 5).size(), 0u);
}

} // namespace
