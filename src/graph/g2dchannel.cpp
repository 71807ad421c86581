/*
 * Keeps one pane's points in a deque and paints them a little at a time onto a private ARGB image,
 * which DrawTrace then copies onto the graph's back canvas with a pen-tip dot; DrawMarkers draws
 * markers on top of that. AppendPoints trims the deque to one span plus one point and restarts it
 * after a backward or too-long jump. drawnFrom_ and previousNewestX_ record how much is already
 * painted, so each DrawTrace adds only the new part. The three layouts share the same points: page
 * wraps columns into the width, scroll shifts the image left, and sweep erases a band ahead of the
 * pen. Configure must run before drawing, because it sizes the image and sets the scales.
 */
#include "graph/g2dchannel.h"

#include "graph/g2dfonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using g2d::Mod;
using g2d::Px;
using g2d::Round;
using g2d::Trunc;

// A polyline collected point by point and handed to the painter in one call per run of equal pen.
class G2dChannel::Path {
public:
    // Holds only a reference, so the painter must outlive the path.
    explicit Path(QPainter &painter) : painter_(painter) {}
    // Anything still collected is drawn when the path leaves scope, so callers need not flush at
    // the end.
    ~Path() { Flush(); }
    Path(const Path &) = delete;
    Path &operator=(const Path &) = delete;

    // Draws the pending run first, then starts a new polyline at point; a pending run of a single
    // point is dropped undrawn.
    void MoveTo(QPoint point)
    {
        Flush();
        points_.clear();
        points_.push_back(point);
    }
    void LineTo(QPoint point) { points_.push_back(point); }
    // Gives a default QPoint, (0,0), when nothing is collected.
    QPoint Current() const { return points_.empty() ? QPoint() : points_.back(); }
    // Draws what is collected; the path goes on from its current point.
    void Flush()
    {
        if (points_.size() >= 2)
            painter_.drawPolyline(points_.data(), static_cast<int>(points_.size()));
        // Keeps the last point, so the next LineTo continues from it without a gap.
        if (points_.size() > 1)
            points_.erase(points_.begin(), points_.end() - 1);
    }

private:
    QPainter &painter_;
    std::vector<QPoint> points_;
};

G2dChannel::G2dChannel(const MString &title) : title(title), grid_(*this) {}

void G2dChannel::Configure(int pixelsPerInch, double mmPerY, double mmPerX, const QRect &rect)
{
    // The trace and the pen queue are set aside because Reset below clears both; they are put back
    // afterwards.
    std::deque<G2dPoint> trace;
    trace.swap(points_);
    std::vector<G2dLinePen> pens;
    pens.swap(pens_);
    const double newest = newestX_;
    pixelsPerInch_ = pixelsPerInch;
    // Pixels per millimetre: at 96 ppi this is 96 / 25.4, about 3.78.
    pixelsPerMm_ = pixelsPerInch * g2d::kInchPerMm;
    // Example: 25 mm per X unit at about 3.78 px/mm gives about 94.5 pixels per X unit.
    pixelsPerX_ = mmPerX * pixelsPerMm_;
    pixelsPerY_ = mmPerY * pixelsPerMm_;
    rect_ = rect;
    width_ = std::max(0, rect.width());
    height_ = std::max(0, rect.height());
    // A zero width gives 0 here, and a zero scale gives infinity or NaN; both fall back to 1 so
    // later divisions by the span stay finite.
    visibleSpan_ = width_ / pixelsPerX_;
    if (visibleSpan_ <= 0 || !std::isfinite(visibleSpan_))
        visibleSpan_ = 1.0;
    RecomputeOrigin();
    // An empty pane gets a null image, which every drawing helper checks for and skips.
    pane_ = width_ > 0 && height_ > 0 ? QImage(width_, height_, QImage::Format_ARGB32_Premultiplied) : QImage();
    grid_.SetUp(pixelsPerInch);
    Reset();
    // A new size keeps the trace: what still fits is drawn again on the new pane, so the picture
    // left when the stream stops survives the relayout that follows (the panels change then).
    if (!trace.empty()) {
        // Drops all but one of the points older than the new window, as AppendPoints does, so the
        // kept trace still enters from the left edge.
        const double windowStart = newest - visibleSpan_;
        while (trace.size() > 1 && !(trace[1].x > windowStart))
            trace.pop_front();
        points_ = std::move(trace);
        pens_ = std::move(pens);
        newestX_ = newest;
        // drawnFrom_ is still 0 from Reset, so the next DrawTrace repaints the whole kept trace
        // onto the cleared pane; newSegment_ false joins the next appended point to it.
        newSegment_ = false;
    }
}

void G2dChannel::Reset()
{
    newestX_ = 0;
    previousNewestX_ = 0;
    points_.clear();
    drawnFrom_ = 0;
    newSegment_ = true;
    continueSweep_ = false;
    tipValid_ = false;
    grid_.ResetBackground();
    pens_.clear();
    // A start far to the left lets the first ConsultPens call pass its 10-pixel throttle.
    lastPenCheckX_ = -100.0;
    ClearPane();
}

void G2dChannel::SetScrollMode(int mode, int leadGapPixels)
{
    // Any unknown mode falls back to page.
    scrollMode_ = mode == g2dScroll || mode == g2dSweep ? mode : g2dPage;
    leadGap_ = std::max(1, leadGapPixels);
}

void G2dChannel::SetYOrigin(int flags, double offset)
{
    originFlags_ = flags;
    // A non-finite offset becomes 0 so PixelY never gets NaN; the new flags reach origin_ only
    // when RecomputeOrigin runs, which Configure does.
    originOffset_ = std::isfinite(offset) ? offset : 0;
    grid_.ResetBackground();
}

void G2dChannel::RecomputeOrigin()
{
    // origin_ is in Y units, and 0x10 wins when both flags are set. Example: a 200-pixel pane at 2
    // px per unit puts Y = 0 at 50 units, which is mid-height.
    if (originFlags_ & 0x10)
        origin_ = height_ * 0.5 / pixelsPerY_;
    else if (originFlags_ & 8)
        origin_ = height_ / pixelsPerY_;
    else
        origin_ = 0;
    origin_ += originOffset_;
}

// Counts up from the bottom: with height 200, origin 50 and 2 px/unit, y = 0 maps to 200 - 100 =
// 100.
int G2dChannel::PixelY(double y) const { return Px(height_ - Round((y + origin_) * pixelsPerY_)); }

double G2dChannel::LeftEdge() const
{
    // The span is taken from width_ here, not from visibleSpan_, so the two differ when Configure
    // fell back to 1.
    return pixelsPerX_ == 0 ? newestX_ : newestX_ - width_ / pixelsPerX_;
}

void G2dChannel::AppendPoints(const double *xs, const double *ys, int n)
{
    if (!xs || !ys || n <= 0)
        return;
    // Only the last X decides the restart and the window, so xs must already be ascending; nothing
    // sorts them.
    const double newest = xs[n - 1];
    if (!std::isfinite(newest))
        return;
    // Example: newest 5, span 10, incoming last X 20 is more than a span ahead, so the old points
    // are discarded rather than joined across the gap.
    if (newest < newestX_ || newest - newestX_ > visibleSpan_) {
        points_.clear();
        drawnFrom_ = 0;
        continueSweep_ = false;
    }
    for (int i = 0; i < n; ++i) {
        // Only the first point after Reset carries the segment-start flag.
        points_.push_back(G2dPoint{xs[i], ys[i], newSegment_});
        newSegment_ = false;
    }
    // One point before the window stays, so the line enters from the edge.
    const double windowStart = newest - visibleSpan_;
    size_t k = 0;
    // Example: span 10, newest 25, window start 15; points at 12, 14 and 16 give k = 2, so 12 is
    // dropped and 14 stays just outside the edge.
    while (k < points_.size() && !(points_[k].x > windowStart))
        ++k;
    if (k > 1) {
        const size_t drop = k - 1;
        points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(drop));
        // drawnFrom_ moves back with the erased prefix so it still points at the same point.
        drawnFrom_ = std::max(0, drawnFrom_ - static_cast<int>(drop));
    }
    newestX_ = newest;
}

void G2dChannel::PlaceEmptyAt(double x)
{
    // A non-finite x is ignored.
    if (points_.empty() && std::isfinite(x))
        newestX_ = x;
}

void G2dChannel::AddPen(double widthMm, int colour, double startX)
{
    // A width of zero or less keeps the current width and changes only the colour.
    if (widthMm <= 0) {
        widthMm = lineWidthMm;
    } else if (startX <= 0) {
        lineWidthMm = static_cast<float>(widthMm);
        lineColour = colour;
    }
    // A pen equal to the last one queued is dropped even if its startX differs, so the earlier
    // start stands.
    if (!pens_.empty() && pens_.back().widthMm == widthMm && pens_.back().colour == colour)
        return;
    pens_.push_back(G2dLinePen{widthMm, colour, startX});
}

QPen G2dChannel::CurrentPen() const
{
    // The width is in whole pixels, at least 1: 0.3 mm at about 3.78 px/mm truncates to 1.
    QPen pen(G2dColour(lineColour), std::max<int>(1, static_cast<int>(Trunc(lineWidthMm * pixelsPerMm_))));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void G2dChannel::ConsultPens(QPainter &pane, Path &path, double x)
{
    // Pens are consulted only after x has moved 10 pixels from the last check, so a change can
    // land up to about 10 pixels after its start.
    if (std::llabs(Trunc((x - lastPenCheckX_) * pixelsPerX_)) < 10)
        return;
    lastPenCheckX_ = x;
    if (pens_.empty())
        return;
    // In scroll mode the queue is kept and the newest pen already started is used, because the
    // same X range is drawn backwards again; the front pen is dropped once it starts more than a
    // span left of x, one pen per call.
    if (scrollMode_ == g2dScroll) {
        for (auto it = pens_.rbegin(); it != pens_.rend(); ++it) {
            if (it->startX <= x) {
                lineWidthMm = static_cast<float>(it->widthMm);
                lineColour = it->colour;
                break;
            }
        }
        if (pens_.front().startX < x - visibleSpan_)
            pens_.erase(pens_.begin());
    } else if (x >= pens_.front().startX) {
        lineWidthMm = static_cast<float>(pens_.front().widthMm);
        lineColour = pens_.front().colour;
        pens_.erase(pens_.begin());
    }
    const QPen pen = CurrentPen();
    if (pen != pane.pen()) {
        // Flushing first draws the collected run in the old pen.
        path.Flush();
        pane.setPen(pen);
    }
}

void G2dChannel::ClearPane()
{
    if (!pane_.isNull())
        pane_.fill(Qt::transparent);
}

// Direct pixel work: cheaper than a painter and safe while one is open on the pane.
void G2dChannel::ClearPaneColumns(int from, int to)
{
    from = std::max(from, 0);
    // Columns are clamped to [0, width); an empty range does nothing.
    to = std::min(to, width_);
    if (pane_.isNull() || to <= from)
        return;
    for (int y = 0; y < height_; ++y) {
        // Relies on the 32-bit premultiplied format Configure chose, one QRgb per pixel; zero is
        // transparent.
        auto *line = reinterpret_cast<QRgb *>(pane_.scanLine(y));
        std::fill(line + from, line + to, QRgb(0));
    }
}

void G2dChannel::ShiftPaneLeft(int pixels)
{
    if (pane_.isNull() || pixels <= 0)
        return;
    // A shift of the full width or more just clears the pane.
    if (pixels >= width_) {
        ClearPane();
        return;
    }
    for (int y = 0; y < height_; ++y) {
        auto *line = reinterpret_cast<QRgb *>(pane_.scanLine(y));
        // memmove is needed because source and destination overlap within the row; the freed
        // right-hand columns are then zeroed.
        std::memmove(line, line + pixels, static_cast<size_t>(width_ - pixels) * sizeof(QRgb));
        std::fill(line + width_ - pixels, line + width_, QRgb(0));
    }
}

template <typename ColumnOf>
void G2dChannel::DrawBackwards(QPainter &pane, ColumnOf column)
{
    Path path(pane);
    const int count = PointCount();
    // Starts at the newest point, which becomes tip_. It walks back only to drawnFrom_, so after a
    // previous call set drawnFrom_ to count - 1, only the new points and one old point are drawn.
    int i = count - 1;
    const QPoint newest(column(points_[static_cast<size_t>(i)].x), PixelY(points_[static_cast<size_t>(i)].y));
    path.MoveTo(newest);
    tip_ = newest;
    tipValid_ = true;
    ConsultPens(pane, path, points_[static_cast<size_t>(i)].x);
    // When set, no line joins this point to the older one; the older point is moved to instead.
    bool move = points_[static_cast<size_t>(i)].segmentStart; // leaving this point for the older one
    for (--i; i >= drawnFrom_; --i) {
        const G2dPoint &p = points_[static_cast<size_t>(i)];
        const QPoint q(column(p.x), PixelY(p.y));
        // A point on the same pixel is skipped, but its segment flag still carries over.
        if (q == path.Current()) {
            move = p.segmentStart;
            continue;
        }
        // Going back in X, the columns should fall. A jump right of more than 10 pixels means the
        // older point lies on the previous page, so the line is run to column 0 at that point's
        // height and drawing stops.
        if (q.x() - path.Current().x() > 10) {
            if (!move)
                path.LineTo(QPoint(0, q.y()));
            break;
        }
        ConsultPens(pane, path, p.x);
        if (move)
            path.MoveTo(q);
        else
            path.LineTo(q);
        move = p.segmentStart;
    }
}

void G2dChannel::DrawPage(QPainter &pane, int)
{
    // A new page starts when newestX_ crosses a multiple of the span: with span 10, going from 9.5
    // to 10.2 moves the page index from 0 to 1 and clears the pane. Going backwards also clears
    // it.
    if (Trunc(newestX_ / visibleSpan_) != Trunc(previousNewestX_ / visibleSpan_) || newestX_ < previousNewestX_)
        ClearPane();
    DrawBackwards(pane, [this](double x) { return Mod(Round(x * pixelsPerX_), width_); });
}

void G2dChannel::DrawScroll(QPainter &pane)
{
    if (newestX_ < previousNewestX_ || newestX_ - previousNewestX_ > visibleSpan_) {
        ClearPane();
    } else {
        // The shift is in whole pixels: 0.5 X units at 94.5 px/unit moves the older picture about
        // 47 pixels left.
        const int64_t shift = Round(newestX_ * pixelsPerX_) - Round(previousNewestX_ * pixelsPerX_);
        if (shift >= width_)
            ClearPane();
        else if (shift > 0)
            ShiftPaneLeft(static_cast<int>(shift));
    }
    // s offsets every column so the newest point falls leadGap_ pixels left of the right edge, up
    // to rounding.
    const int64_t s = width_ - leadGap_ - Mod(Round(newestX_ * pixelsPerX_), width_);
    DrawBackwards(pane, [this, s](double x) { return Mod(Trunc(x * pixelsPerX_ + static_cast<double>(s) - 0.5), width_); });
}

void G2dChannel::DrawSweep(QPainter &pane, int penPx)
{
    // A backward jump, or a jump of a whole span or more, restarts the sweep on a cleared pane.
    if (newestX_ < previousNewestX_ || newestX_ - previousNewestX_ >= visibleSpan_) {
        ClearPane();
        continueSweep_ = false;
    } else {
        // Erase from the last band up to a lead gap ahead of the newest point.
        const int from = Mod(Trunc(previousNewestX_ * pixelsPerX_ + penPx + 0.5), width_);
        const int to = Mod(Trunc(newestX_ * pixelsPerX_ + leadGap_ + penPx + 0.5), width_);
        if (from <= to) {
            ClearPaneColumns(from, to);
        } else {
            ClearPaneColumns(from, width_);
            ClearPaneColumns(0, to);
        }
    }
    auto column = [this](double x) { return Mod(Round(x * pixelsPerX_), width_); };
    Path path(pane);
    const int count = PointCount();
    int i = drawnFrom_;
    // A continued sweep joins the first new point to the pixel where the last call stopped;
    // otherwise the point at drawnFrom_ only places the pen.
    if (continueSweep_) {
        path.MoveTo(lastDrawn_);
    } else {
        const G2dPoint &p = points_[static_cast<size_t>(i)];
        path.MoveTo(QPoint(column(p.x), PixelY(p.y)));
        ConsultPens(pane, path, p.x);
        ++i;
    }
    for (; i < count; ++i) {
        const G2dPoint &p = points_[static_cast<size_t>(i)];
        const QPoint q(column(p.x), PixelY(p.y));
        if (q == path.Current())
            continue;
        ConsultPens(pane, path, p.x);
        if (p.segmentStart) {
            path.MoveTo(q);
        } else if (q.x() < path.Current().x() - 10) {
            path.MoveTo(QPoint(0, path.Current().y())); // wrapped to the left edge
            path.LineTo(q);
        } else {
            path.LineTo(q);
        }
    }
    // The next call continues from lastDrawn_; because drawnFrom_ becomes count afterwards, it
    // starts at the first point not yet drawn.
    lastDrawn_ = path.Current();
    tip_ = lastDrawn_;
    tipValid_ = true;
    continueSweep_ = true;
}

void G2dChannel::DrawTrace(QPainter &back)
{
    const int count = PointCount();
    if (count <= 1 || pane_.isNull())
        return;
    const int penPx = std::max<int>(1, static_cast<int>(Trunc(lineWidthMm * pixelsPerMm_)));
    // Pane work is batched: with four or fewer new points since drawnFrom_, only the existing pane
    // is copied, and the waiting points are drawn later.
    if (count - drawnFrom_ > 4) {
        // The clamp keeps the index inside the deque after trims.
        drawnFrom_ = std::clamp(drawnFrom_, 0, count - 1);
        {
            // The pane painter has its own scope so it is finished before the image is drawn onto
            // back.
            QPainter pane(&pane_);
            pane.setRenderHint(QPainter::Antialiasing, false);
            pane.setPen(CurrentPen());
            switch (scrollMode_) {
            case g2dSweep:
                DrawSweep(pane, penPx);
                break;
            case g2dScroll:
                DrawScroll(pane);
                break;
            default:
                DrawPage(pane, penPx);
                break;
            }
        }
        // Page and scroll keep the last point as the start of their next backward walk; sweep
        // continues from lastDrawn_ instead.
        drawnFrom_ = scrollMode_ == g2dSweep ? count : count - 1;
        previousNewestX_ = newestX_;
    }
    back.drawImage(rect_.topLeft(), pane_);
    // The pen tip: a white dot ahead of which the lead gap stays blank.
    const int r = std::min(6, 2 * penPx);
    if (tipValid_ && r < leadGap_) {
        back.save();
        back.setRenderHint(QPainter::Antialiasing, true);
        back.setPen(QPen(G2dColour(lineColour), r / 2.0));
        back.setBrush(Qt::white);
        back.drawEllipse(QPointF(rect_.left() + tip_.x() + 0.5, rect_.top() + tip_.y() + 0.5), r, r);
        back.restore();
    }
}

bool G2dChannel::Interpolate(double x, double &y) const
{
    if (points_.size() < 2)
        return false;
    // The binary search needs points_ ascending in x. An x before the first point or past the last
    // gives false, and an exact hit returns that point's y.
    auto after = std::lower_bound(points_.begin(), points_.end(), x,
                                  [](const G2dPoint &p, double value) { return p.x < value; });
    if (after == points_.end() || (after == points_.begin() && after->x != x))
        return false;
    if (after->x == x) {
        y = after->y;
        return true;
    }
    const G2dPoint &b = *after, &a = *(after - 1);
    // Neighbours with equal x give the later y instead of dividing by zero. Example: between
    // (1,10) and (3,20), x = 2 gives 15.
    y = b.x == a.x ? b.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    return true;
}

void G2dChannel::DrawMarkers(QPainter &back)
{
    if (markers_.Count() == 0 || width_ <= 0 || height_ <= 0)
        return;
    for (int i = 0; i < markers_.Count(); ++i) {
        G2dMarker &m = *markers_[i];
        // A pixelFixed marker keeps x as a pane column, and its world X moves with the trace.
        // Example: width 500, newest 20, 50 px/unit, column 400 is X 18.
        m.worldX = m.pixelFixed ? newestX_ - (width_ - m.x) / pixelsPerX_ : m.x;
        if (!m.visible)
            continue;
        // A world marker counts back from the right edge: X 18 gives 500 - 2 × 50 = 400.
        int64_t column = m.pixelFixed ? Trunc(m.x) : Trunc(width_ - (newestX_ - m.x) * pixelsPerX_);
        // Sweep mode overrides that with the wrapped column the sweep itself uses.
        if (scrollMode_ == g2dSweep)
            column = Mod(Round(m.worldX * pixelsPerX_), width_);
        // The column is stored even when the marker is off the pane; FindMarkerNear reads it.
        m.column = Px(column);
        if (column < 0 || column >= width_)
            continue;
        // The level tick is drawn only where the trace covers worldX; m.level receives the
        // interpolated y.
        const bool level = m.showLevel && Interpolate(m.worldX, m.level);
        const int w = std::max<int>(1, static_cast<int>(Trunc(m.widthMm * pixelsPerMm_)));
        const int x = rect_.left() + m.column - w / 2;
        // The line leaves 30 pixels free at top and bottom and ends in white circles.
        const int top = rect_.top() + 30, bottom = rect_.top() + height_ - 30;
        back.save();
        back.setPen(QPen(G2dColour(m.colour), w, Qt::SolidLine, Qt::FlatCap));
        back.drawLine(x, top, x, bottom);
        back.setBrush(Qt::white);
        back.drawEllipse(QPoint(x, top), w, w);
        back.drawEllipse(QPoint(x, bottom), w, w);
        if (level) {
            const int y = rect_.top() + PixelY(m.level);
            const int half = static_cast<int>(Trunc(5 * pixelsPerMm_));
            back.drawLine(x - half, y, x + half, y);
        }
        if (G2dTextAvailable() && !m.text.IsEmpty()) {
            // The default text size grows with the marker width: 0.3 mm gives 8 points.
            const double points = m.fontSize > 0 ? m.fontSize : static_cast<double>(Trunc(m.widthMm * 2 + 8));
            const QFont font = G2dFont(points, pixelsPerInch_, g2dBold);
            const QString text = QString::fromUtf16(m.text.c_str(), static_cast<qsizetype>(m.text.Length()));
            const QFontMetrics metrics(font);
            const int textWidth = metrics.horizontalAdvance(text);
            back.setFont(font);
            // After the -90 rotation text runs upward; starting half the text width below
            // mid-height centres it beside the line.
            back.translate(x + w - w / 2, rect_.top() + (height_ + textWidth) / 2);
            back.rotate(-90);
            back.drawText(0, metrics.ascent(), text);
        }
        back.restore();
    }
}

G2dMarker *G2dChannel::AddMarker(const MString &text, double x)
{
    const int before = markers_.Count();
    const double left = newestX_ - visibleSpan_;
    // An x outside the window is pulled in and staggered by 2% of the span per existing marker.
    // Example: span 10, newest 20, two markers so far, x = 5 becomes 10 + 0.4 = 10.4.
    if (x < left)
        x = left + 0.02 * visibleSpan_ * before;
    else if (x > newestX_)
        x = newestX_ - 0.02 * visibleSpan_ * (15 - before);
    G2dMarker *marker = markers_.Add();
    marker->text = text;
    marker->x = x;
    marker->colour = 255;
    marker->widthMm = 0.3f;
    marker->visible = true;
    marker->pixelFixed = false;
    return marker;
}

void G2dChannel::RemoveMarkersOutside()
{
    const double left = newestX_ - visibleSpan_;
    // Walks backwards so a removal does not shift the indexes still to visit; pixelFixed markers
    // are always kept.
    for (int i = markers_.Count() - 1; i >= 0; --i) {
        const G2dMarker &m = *markers_[i];
        if (!m.pixelFixed && (m.x < left || m.x > newestX_))
            markers_.Remove(i);
    }
}

G2dMarker *G2dChannel::FindMarkerNear(int pixel) const
{
    G2dMarker *best = nullptr;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    // Only markers within two pane widths count, and on a tie the later marker wins because of <=.
    const int64_t limit = 2 * static_cast<int64_t>(width_);
    for (int i = 0; i < markers_.Count(); ++i) {
        const int64_t distance = std::llabs(static_cast<int64_t>(markers_[i]->column) - pixel);
        if (distance <= limit && distance <= bestDistance) {
            best = markers_[i];
            bestDistance = distance;
        }
    }
    return best;
}

int G2dChannel::MarkerIndex(const G2dMarker *marker) const
{
    for (int i = 0; i < markers_.Count(); ++i)
        if (markers_[i] == marker)
            return i;
    // Returns -1 when the marker is not in this channel.
    return -1;
}
