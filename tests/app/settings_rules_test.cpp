/*
 * Checks how stored setting values become the ones the program uses. A VSR duration other than 60,
 * 180, 300 or 600 becomes 300, and a filter kind is clamped into 0..4. A record delay of 5, 10 or
 * 15 seconds maps to item 0, 1 or 2, and any other to -1.
 */
#include "app/settings_rules.h"

#include <gtest/gtest.h>

TEST(SettingsRules, OutOfSetValuesBecomeTheirDefaults)
{
    struct {
        int stored, used;
    } vsr[] = {{60, 60}, {180, 180}, {300, 300}, {600, 600}, {120, 300}, {0, 300}, {-60, 300}, {6000, 300}};
    for (auto c : vsr)
        EXPECT_EQ(NormalizeVsrDuration(c.stored), c.used) << c.stored;

    struct {
        int stored, used;
    } filter[] = {{-5, 0}, {0, 0}, {3, 3}, {4, 4}, {9, 4}};
    for (auto c : filter)
        EXPECT_EQ(ClampFilterKind(c.stored), c.used) << c.stored;

    // Marking leads 0, 1, 7 and 10 pass through, 6 only with the chest flag, and 2, 5, 12, 14 and
    // -1 all come out as 11.
    struct {
        int stored;
        bool chest;
        int used;
    } marking[] = {{0, false, 0}, {1, false, 1},   {6, false, 11},  {6, true, 6},
                   {7, false, 7}, {10, false, 10}, {11, true, 11},  {2, true, 11},
                   {5, true, 11}, {12, true, 11},  {14, false, 11}, {-1, true, 11}};
    for (auto c : marking)
        EXPECT_EQ(NormalizeMarkingLead(c.stored, c.chest), c.used) << c.stored << " chest " << c.chest;

    struct {
        int seconds, item;
    } delay[] = {{5, 0}, {10, 1}, {15, 2}, {7, -1}, {0, -1}};
    for (auto c : delay)
        EXPECT_EQ(RecordDelayItem(c.seconds), c.item) << c.seconds;
}
