/*
 * Draws the contour page's four graphs onto a painter for a printout or a picture, then hands them
 * back to the screen. ContourSheetRects splits a sheet: the two lead panels and the complex take
 * the top 70%, and the fragment takes the full-width bottom. Draw freezes the markers once, lays
 * the graphs out on the painter and reloads the current scroll position. RestoreScreen must follow
 * to thaw the markers and lay the graphs out again. ContourPicture runs this pair on a white
 * image.
 */
#include "graph/contour_sheet.h"

#include <QPainter>

#include <cmath>

namespace {

// Pixels per inch of the rectangles the graphs go back to without a screen's layout.
constexpr int kScreenDpi = 96;

} // namespace

std::array<QRect, ContourGraphs::kGraphCount> ContourSheetRects(QSize size)
{
    const double w = size.width(), h = size.height();
    // Each edge is truncated before subtracting, so neighbouring rectangles meet with no gap.
    auto rect = [](double l, double t, double r, double b) {
        const int left = static_cast<int>(std::trunc(l)), top = static_cast<int>(std::trunc(t));
        return QRect(left, top, static_cast<int>(std::trunc(r)) - left, static_cast<int>(std::trunc(b)) - top);
    };
    std::array<QRect, ContourGraphs::kGraphCount> rects;
    // At 1000×600 this gives panel 1 (0,0,300,420), panel 2 (300,0,300,420), the complex
    // (600,0,400,420) and the fragment (0,420,1000,180).
    rects[ContourGraphs::LeadPanel1] = rect(0, 0, 0.3 * w, 0.7 * h);
    rects[ContourGraphs::LeadPanel2] = rect(0.3 * w, 0, 0.6 * w, 0.7 * h);
    rects[ContourGraphs::FragmentGraph] = rect(0, 0.7 * h, w, h);
    rects[ContourGraphs::ComplexGraph] = rect(0.6 * w, 0, w, 0.7 * h);
    return rects;
}

ContourSheet::ContourSheet(ContourGraphs &graphs) : graphs_(graphs)
{
}

void ContourSheet::Draw(QPainter &painter, QSize size, int pixelsPerInch)
{
    // Freezes only on the first Draw, so later pages do not save the frozen set over the one to
    // restore.
    if (!lent_) {
        handPlaced_ = graphs_.FreezeMarkers();
        lent_ = true;
    }
    std::array<G2dTarget, ContourGraphs::kGraphCount> targets;
    targets.fill(G2dTarget(&painter));
    graphs_.LayOut(ContourSheetRects(size), targets, pixelsPerInch);
    // Reloads and redraws the stretch at the new geometry, which also places the selection LayOut
    // saved.
    graphs_.ScrollTo(graphs_.ScrollPosition());
}

void ContourSheet::RestoreScreen(const std::function<void()> &relayout)
{
    if (!lent_)
        return;
    lent_ = false;
    graphs_.SetPrinting(false);
    graphs_.ThawMarkers(handPlaced_);
    if (relayout) {
        relayout();
    } else {
        // Off the canvas that is going away.
        std::array<G2dTarget, ContourGraphs::kGraphCount> none;
        std::array<QRect, ContourGraphs::kGraphCount> rects;
        for (size_t i = 0; i < rects.size(); ++i)
            rects[i] = graphs_.GraphOf(static_cast<ContourGraphs::Graph>(i)).RequestedRect();
        graphs_.LayOut(rects, none, kScreenDpi);
    }
}

QImage ContourPicture(ContourGraphs &graphs, int pixelsPerInch, const std::function<void()> &relayout)
{
    QImage picture(kContourPictureWidth, kContourPictureHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Pixels per inch to dots per metre: 96 gives 96 / 0.0254 ≈ 3779.5, rounded to 3780.
    const int dotsPerMeter = static_cast<int>(std::lround(pixelsPerInch / 0.0254));
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    ContourSheet sheet(graphs);
    {
        // The painter ends with this scope, before RestoreScreen lays the graphs out off the
        // image.
        QPainter painter(&picture);
        sheet.Draw(painter, picture.size(), pixelsPerInch);
    }
    sheet.RestoreScreen(relayout);
    return picture;
}
