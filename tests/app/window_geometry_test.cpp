/*
 * Tests FitWindowToWorkArea and ClampWindowSize. FitWindowToWorkArea keeps the requested size
 * where it fits, shrinks each dimension to the work area where it does not, flags such a display
 * as small, and centres the window in the area. ClampWindowSize keeps the base size for fixed
 * pages and lets resizable ones grow but never shrink below it.
 */
#include "app/window_geometry.h"

#include <gtest/gtest.h>

TEST(WindowGeometry, FitsTheWindowToTheWorkArea)
{
    struct {
        const char *name;
        WorkArea area;
        int width, height;
        WindowFit fit;
    } cases[] = {
        {"roomy", {0, 0, 1920, 1040}, 816, 580, {816, 580, 552, 230, false}},
        {"exact", {0, 0, 816, 580}, 816, 580, {816, 580, 0, 0, false}},
        {"narrow", {0, 0, 800, 1000}, 816, 580, {800, 580, 0, 210, true}},
        {"low", {0, 0, 1024, 500}, 816, 580, {816, 500, 104, 0, true}},
        {"both", {0, 0, 640, 480}, 816, 580, {640, 480, 0, 0, true}},
        {"offset", {100, 30, 1000, 600}, 816, 580, {816, 580, 192, 40, false}},
    };
    // Centring adds the area's origin. Roomy gives (1920 - 816) / 2 = 552 and (1040 - 580) / 2 =
    // 230, and offset gives 100 + (1000 - 816) / 2 = 192 and 30 + (600 - 580) / 2 = 40. Narrow
    // clamps the width to 800, so left is 0.
    for (const auto &c : cases) {
        const WindowFit fit = FitWindowToWorkArea(c.area, c.width, c.height);
        EXPECT_EQ(fit.BaseWidth, c.fit.BaseWidth) << c.name;
        EXPECT_EQ(fit.BaseHeight, c.fit.BaseHeight) << c.name;
        EXPECT_EQ(fit.Left, c.fit.Left) << c.name;
        EXPECT_EQ(fit.Top, c.fit.Top) << c.name;
        EXPECT_EQ(fit.SmallDisplay, c.fit.SmallDisplay) << c.name;
    }
}

TEST(WindowGeometry, ResizeNeverGoesBelowTheBaseAndFixedPagesKeepIt)
{
    const WindowSize base{816, 580};
    struct {
        bool resizable;
        WindowSize requested, result;
    } cases[] = {
        {false, {1200, 900}, {816, 580}}, {false, {500, 300}, {816, 580}},  {true, {1200, 900}, {1200, 900}},
        {true, {500, 900}, {816, 900}},   {true, {1200, 300}, {1200, 580}},
    };
    // Each dimension of a resizable request is raised to the base on its own, so 500 by 900
    // becomes 816 by 900.
    for (const auto &c : cases)
        EXPECT_EQ(ClampWindowSize(c.resizable, c.requested, base), c.result)
            << c.resizable << " " << c.requested.width << "x" << c.requested.height;
}
