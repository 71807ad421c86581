#pragma once
// One pane of a graph: its points, the incrementally drawn trace, the pen queue, markers and the
// grid under it. A channel takes no lock of its own; its graph's lock covers drawing and feeding.

#include "foundation/containers.h"
#include "foundation/mstring.h"
#include "graph/g2dgrid.h"
#include "graph/g2dmarker.h"
#include "graph/g2dtypes.h"

#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <deque>
#include <vector>

class QPainter;

class G2dChannel {
public:
    explicit G2dChannel(const MString &title = MString());
    G2dChannel(const G2dChannel &) = delete;
    G2dChannel &operator=(const G2dChannel &) = delete;

    // Scales from the resolution and the paper speed and gain; `rect` is the pane on the back
    // bitmap. Clears the points.
    void Configure(int pixelsPerInch, double mmPerY, double mmPerX, const QRect &rect);
    void Reset();
    // Appends n points (xs ascending). A newest X older than the channel's, or more than a span
    // ahead of it, starts the trace afresh.
    void AppendPoints(const double *xs, const double *ys, int n);
    // Puts a pane without points at X, as if its newest point lay there, so its grid and time labels
    // stand where those of the panes beside it do. A pane with points is left as it is.
    void PlaceEmptyAt(double x);
    // A pen change: at once when startX <= 0, else queued until the trace reaches startX.
    void AddPen(double widthMm, int colour, double startX);

    G2dMarker *AddMarker(const MString &text, double x);
    void RemoveMarkersOutside();
    G2dMarker *FindMarkerNear(int pixel) const;
    int MarkerIndex(const G2dMarker *marker) const;
    G2dMarker *Marker(int index) const { return markers_[index]; }
    int MarkerCount() const { return markers_.Count(); }
    void RemoveMarker(int index) { markers_.Remove(index); }
    void ClearMarkers() { markers_.Clear(); }

    double LeftEdge() const;
    double RightEdge() const { return newestX_; }

    void SetScrollMode(int mode, int leadGapPixels);
    // Where Y = 0 sits: 0x10 mid-height, 8 top, otherwise bottom; plus `offset` Y units.
    void SetYOrigin(int flags, double offset);
    void RecomputeOrigin();

    // Drawing on the graph's back canvas; called by the graph under its lock.
    void DrawTrace(QPainter &back);
    void DrawMarkers(QPainter &back);

    G2dGrid &Grid() { return grid_; }
    const G2dGrid &Grid() const { return grid_; }

    double PixelsPerX() const { return pixelsPerX_; }
    double PixelsPerY() const { return pixelsPerY_; }
    double PixelsPerMm() const { return pixelsPerMm_; }
    double VisibleSpan() const { return visibleSpan_; }
    double VerticalOrigin() const { return origin_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const QRect &PaneRect() const { return rect_; }
    int ScrollMode() const { return scrollMode_; }
    int LeadGap() const { return leadGap_; }
    double NewestX() const { return newestX_; }
    int PointCount() const { return static_cast<int>(points_.size()); }
    const G2dPoint &Point(int index) const { return points_[static_cast<size_t>(index)]; }
    int PenQueueLength() const { return static_cast<int>(pens_.size()); }
    // Pixel y of a value in the pane.
    int PixelY(double y) const;
    // Where the pen stands: the pane pixel of the newest point drawn so far (the newest point
    // itself may still wait for more to come); false before anything is drawn.
    bool PenTip(QPoint &at) const
    {
        at = tip_;
        return tipValid_;
    }

    MString title;
    MString xAxisText = u"X[unknown]";
    MString yAxisText = u"Y[unknown]";
    bool showAxes = true;
    int backgroundColour = 0xFEFEFE;
    int lineColour = 0xFF0000; // current trace colour
    float lineWidthMm = 0.3f;  // current trace width

private:
    class Path;
    void DrawPage(QPainter &pane, int penPx);
    void DrawSweep(QPainter &pane, int penPx);
    void DrawScroll(QPainter &pane);
    // Backwards from the newest point to drawn-from, columns from `column`; stops after a line to
    // the left edge when a column jumps right (the point belongs to an earlier page).
    template <typename ColumnOf>
    void DrawBackwards(QPainter &pane, ColumnOf column);
    void ConsultPens(QPainter &pane, Path &path, double x);
    QPen CurrentPen() const;
    void ClearPane();
    void ClearPaneColumns(int from, int to);
    void ShiftPaneLeft(int pixels);
    bool Interpolate(double x, double &y) const;

    G2dGrid grid_;
    ObjectFactoryT<G2dMarker> markers_;
    std::deque<G2dPoint> points_;
    std::vector<G2dLinePen> pens_;
    QImage pane_;
    QRect rect_;
    int pixelsPerInch_ = 96;
    double pixelsPerX_ = 1;
    double pixelsPerY_ = 1;
    double pixelsPerMm_ = 96 * g2d::kInchPerMm;
    double visibleSpan_ = 1;
    int width_ = 0;
    int height_ = 0;
    int scrollMode_ = g2dPage;
    int leadGap_ = 1;
    int originFlags_ = 0;
    double originOffset_ = 0;
    double origin_ = 0;
    bool newSegment_ = true;
    int drawnFrom_ = 0;
    double newestX_ = 0;
    double previousNewestX_ = 0;
    bool continueSweep_ = false; // the next sweep extension starts at the last drawn pixel
    QPoint lastDrawn_;
    bool tipValid_ = false;
    QPoint tip_;
    double lastPenCheckX_ = -100.0;
};
