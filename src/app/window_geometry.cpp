/*
 * Window placement as pure arithmetic on work areas and sizes, so the main window's form code and
 * the tests share the same rules.
 */
#include "app/window_geometry.h"

#include <algorithm>

WindowFit FitWindowToWorkArea(const WorkArea &area, int width, int height)
{
    WindowFit fit;
    // An 800x600 area with a 1024x768 design gives base 800x600, SmallDisplay set, and the window
    // at the area's corner.
    if (area.width < width || area.height < height) {
        fit.BaseWidth = std::min(width, area.width);
        fit.BaseHeight = std::min(height, area.height);
        fit.SmallDisplay = true;
    } else {
        fit.BaseWidth = width;
        fit.BaseHeight = height;
    }
    fit.Left = area.left + std::max(0, (area.width - fit.BaseWidth) / 2);
    fit.Top = area.top + std::max(0, (area.height - fit.BaseHeight) / 2);
    return fit;
}

WindowPlace FitStoredPlace(const WindowPlace &stored, const WorkArea &area, WindowSize base)
{
    WindowPlace place = stored;
    // A stored width of 300 with base 640 on a 1920 area becomes 640; a base wider than the area
    // is cut to the area.
    place.width = std::max(std::min(place.width, area.width), std::min(base.width, area.width));
    place.height = std::max(std::min(place.height, area.height), std::min(base.height, area.height));
    // max(0, …) keeps the upper bound at or above area.left, as std::clamp requires.
    place.left = std::clamp(place.left, area.left, area.left + std::max(0, area.width - place.width));
    place.top = std::clamp(place.top, area.top, area.top + std::max(0, area.height - place.height));
    return place;
}

WindowSize ClampWindowSize(bool resizablePage, WindowSize requested, WindowSize base)
{
    WindowSize size = requested;
    // A page that may not be resized ignores the request and takes the base size.
    if (!resizablePage || size.width < base.width)
        size.width = base.width;
    if (!resizablePage || size.height < base.height)
        size.height = base.height;
    return size;
}
