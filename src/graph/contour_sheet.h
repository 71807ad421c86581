#pragma once
// The contour page's picture on another canvas (a picture, a printer or PDF page): the four graphs
// lent to it in four areas, drawn there, then given back to the screen.

#include "graph/contour_graphs.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>

class QPainter;

// The four areas of a sheet of `size`: first lead panel [0, 0, 0.3W, 0.7H], second [0.3W, 0, 0.6W,
// 0.7H], the fragment strip [0, 0.7H, W, H], the complex [0.6W, 0, W, 0.7H], in ContourGraphs order.
std::array<QRect, ContourGraphs::kGraphCount> ContourSheetRects(QSize size);

// Lends the graphs to a canvas of `size` at `pixelsPerInch`, the markers frozen where they are and
// the selection kept in seconds, and draws them there; RestoreScreen gives them back.
class ContourSheet {
public:
    explicit ContourSheet(ContourGraphs &graphs);
    // Draws on `painter` (a picture or a printer page of `size`); the analysis runs again there.
    void Draw(QPainter &painter, QSize size, int pixelsPerInch);
    // The graphs back on the screen's layout (`relayout` lays them on their paint boxes; without
    // it they go back to their rectangles off any canvas).
    void RestoreScreen(const std::function<void()> &relayout);

private:
    ContourGraphs &graphs_;
    uint32_t handPlaced_ = 0;
    bool lent_ = false;
};

// A 1500 x 1100 picture of the page at `pixelsPerInch`; the graphs go back through `relayout`
// afterwards.
inline constexpr int kContourPictureWidth = 1500;
inline constexpr int kContourPictureHeight = 1100;
QImage ContourPicture(ContourGraphs &graphs, int pixelsPerInch, const std::function<void()> &relayout);
