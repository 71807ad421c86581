#pragma once
// Small helpers for reading rendered pictures.

#include "graph/g2dgraph.h"

#include <QImage>

#include <cmath>
#include <numbers>
#include <functional>
#include <memory>
#include <vector>

namespace graphtest {

inline double PixelsPerMm(int dpi) { return dpi / 25.4; }

inline bool Is(const QImage &image, int x, int y, int colour)
{
    return (image.pixel(x, y) & 0xFFFFFF) == (G2dColour(colour).rgb() & 0xFFFFFF);
}

// Opaque and dark: text and arrows, not the see-through parts of an overlay.
inline bool Dark(const QImage &image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return qAlpha(p) == 255 && qGray(p) < 128;
}

// Whether any pixel of the rectangle (clipped to the image) satisfies `test`.
inline bool Any(const QImage &image, const QRect &rect, const std::function<bool(int, int)> &test)
{
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(x, y))
                return true;
    return false;
}

// Bounding box of the pixels satisfying `test` inside `rect`; null when there are none.
inline QRect Box(const QImage &image, const QRect &rect, const std::function<bool(int, int)> &test)
{
    QRect box;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Runs of columns inside `rows` that hold at least one pixel satisfying `test`; runs closer than
// `gap` columns merge.
inline std::vector<std::pair<int, int>> ColumnRuns(const QImage &image, const QRect &rows, int gap,
                                                   const std::function<bool(int, int)> &test)
{
    std::vector<std::pair<int, int>> runs;
    const QRect r = rows.intersected(image.rect());
    for (int x = r.left(); x <= r.right(); ++x) {
        bool hit = false;
        for (int y = r.top(); y <= r.bottom() && !hit; ++y)
            hit = test(x, y);
        if (!hit)
            continue;
        if (!runs.empty() && x - runs.back().second <= gap)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// A graph set up the way the tests need it; labels, axes and titles are off unless asked for, so
// that only what a test looks at is dark on the picture.
struct Paper {
    int channels = 1;
    QRect rect{0, 0, 800, 400};
    int dpi = 96;
    double gain = 10;  // mm per Y unit
    double speed = 25; // mm per X unit
    int mode = 0;
    double leadMm = 0;
    bool yLabels = false;
    bool xLabels = false;
    bool axes = false;
    int originFlags = 0x10;
    double originOffset = 0;
    QImage *target = nullptr;

    std::unique_ptr<G2dGraph> Make() const
    {
        auto graph = std::make_unique<G2dGraph>();
        graph->leftYLabels = graph->rightYLabels = yLabels;
        graph->topXLabels = graph->bottomXLabels = xLabels;
        for (int i = 0; i < channels; ++i)
            graph->AddChannel(MString())->showAxes = axes;
        graph->SetYOrigin(originFlags, originOffset);
        graph->SetGeometry(target ? G2dTarget(target) : G2dTarget(), dpi, gain, speed, rect);
        graph->SetScrollMode(mode, leadMm);
        return graph;
    }
};

// One point per pixel column from `from` to `to` (inclusive ends) of `f`.
inline void Feed(G2dGraph &graph, int channel, double from, double to, const std::function<double(double)> &f)
{
    const double step = graph.UnitsPerPixel();
    std::vector<double> xs, ys;
    for (double x = from; x <= to + 1e-9; x += step) {
        xs.push_back(x);
        ys.push_back(f(x));
    }
    graph.SetPoints(channel, xs.data(), static_cast<int>(xs.size()), ys.data());
}

// Sine-like test signal in millivolts.
inline double Wave(double t) { return 0.8 * std::sin(2 * std::numbers::pi * 1.3 * t); }

} // namespace graphtest
