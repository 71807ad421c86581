#include "app/window_geometry.h"

#include <algorithm>

WindowFit FitWindowToWorkArea(const WorkArea &area, int width, int height)
{
    WindowFit fit;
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

WindowSize ClampWindowSize(bool resizablePage, WindowSize requested, WindowSize base)
{
    WindowSize size = requested;
    if (!resizablePage || size.width < base.width)
        size.width = base.width;
    if (!resizablePage || size.height < base.height)
        size.height = base.height;
    return size;
}
