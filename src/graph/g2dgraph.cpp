/*
 * Builds the picture of a strip-chart graph on a back bitmap and presents it to a device or an
 * open painter. SetGeometry sizes that bitmap from the requested rectangle and resolution,
 * shrinking both when the picture would pass kMaxPixels, and calls Layout to give each channel its
 * pane and scroll mode. FitScale derives millimetre scales from wanted spans and reruns
 * SetGeometry. Live samples enter through PushBuffered, which stores them per channel and
 * re-measures the feed's rate at most every 500 ms, and leave through Play, which on each tick
 * releases points up to a play position moving at that rate and then calls Draw. The public
 * G2dGraph methods here take lock_, and several call other locking methods while holding it, so
 * the lock must be re-entrant.
 */
#include "graph/g2dgraph.h"

#include "foundation/mclock.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using g2d::Trunc;

namespace {

// Colour of the 10-pixel border that Draw paints around every pane before the pane images go on
// top.
constexpr int kCream = 0xF0FBFF;
// Header Y of an empty playback row: it lies far below any real X, so the first batch pushed into
// a row is never taken for X going backwards.
constexpr double kNoneBuffered = -1'000'000'000.0;
// Backlog size above which PushBuffered treats the buffer as abandoned and starts it over.
constexpr int kMaxBufferPoints = 5000;

// Rejects NaN, infinities, zero and negative scales alike.
bool UsableScale(double v) { return std::isfinite(v) && v > 0; }

} // namespace

// Does nothing for a null picture or a target with neither a device nor a painter. An open painter
// is used as it is; otherwise a painter is opened on the device for this call only, and nothing is
// drawn when it fails to begin.
void G2dTarget::Present(const QImage &picture, const QRect &rect, bool stretch) const
{
    if (picture.isNull() || IsNull())
        return;
    auto paint = [&](QPainter &painter) {
        // Thin grid lines and traces must reach a PDF page as they are, not through JPEG.
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        // The reduced-resolution picture is scaled up into the requested rectangle; save and
        // restore keep the smoothing hint from staying on a caller's painter.
        if (stretch) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(rect, picture);
            painter.restore();
        } else {
            // Unstretched, the picture is drawn at its own size, which SetGeometry made equal to
            // the requested rectangle (apart from the 10-pixel minimum).
            painter.drawImage(rect.topLeft(), picture);
        }
    };
    if (painter_) {
        paint(*painter_);
    } else {
        QPainter painter(device_);
        if (painter.isActive())
            paint(painter);
    }
}

G2dGraph::G2dGraph()
{
    // The program's microsecond clock read as milliseconds; NowMs floors it to whole milliseconds.
    clock_ = [] { return NowMicroseconds() / 1000.0; };
}

void G2dGraph::SetClock(std::function<double()> milliseconds)
{
    MAutoLock lock(lock_);
    // An empty function is ignored, so clock_ is never left without a target.
    if (milliseconds)
        clock_ = std::move(milliseconds);
}

double G2dGraph::NowMs() const { return std::floor(clock_()); }

// The new channel takes the current scroll mode at once, but it gets its pane only at the next
// Layout, which SetGeometry or FitScale runs.
G2dChannel *G2dGraph::AddChannel(const MString &title)
{
    MAutoLock lock(lock_);
    G2dChannel *channel = channels_.Add(title);
    ApplyScrollMode(*channel);
    // Playback rows follow the channel list.
    capacity_ = 0;
    buffer_.clear();
    return channel;
}

G2dChannel *G2dGraph::GetChannel(int index) const
{
    MAutoLock lock(lock_);
    return channels_[index];
}

int G2dGraph::ChannelCount() const
{
    MAutoLock lock(lock_);
    return channels_.Count();
}

// Playback rows are indexed by channel, so they go with the channels.
void G2dGraph::ClearChannels()
{
    MAutoLock lock(lock_);
    channels_.Clear();
    capacity_ = 0;
    buffer_.clear();
}

// Keeps the channels, geometry and styles; it drops the rate measurement, the buffered backlog and
// every channel's points, so the next PushBuffered starts measuring from scratch.
void G2dGraph::Clear()
{
    MAutoLock lock(lock_);
    measuredNewestX_ = 0;
    measuredAtMs_ = 0;
    measured_ = false;
    rate_ = 0;
    lastPlayMs_ = 0;
    capacity_ = 0;
    buffer_.clear();
    for (int i = 0; i < channels_.Count(); ++i)
        channels_[i]->Reset();
}

// A resolution of 0 or less becomes 96 and a side under one pixel becomes 10. Above kMaxPixels
// both sides and the resolution are scaled by k = sqrt(kMaxPixels / (w * h)), so millimetres stay
// the same: 5000 x 4000 at 300 dpi gives k = 0.7071, a 3535 x 2828 bitmap (about 9.997 million
// pixels) at 212 dpi, stretched back out on Present.
void G2dGraph::SetGeometry(G2dTarget canvas, int pixelsPerInch, double mmPerY, double mmPerX, const QRect &rect)
{
    MAutoLock lock(lock_);
    target_ = canvas;
    requested_ = rect;
    requestedPixelsPerInch_ = pixelsPerInch > 0 ? pixelsPerInch : 96;
    // A scale that is not a positive number would make every span meaningless; keep the last one.
    if (UsableScale(mmPerX))
        mmPerX_ = mmPerX;
    if (UsableScale(mmPerY))
        mmPerY_ = mmPerY;
    int64_t width = rect.width(), height = rect.height();
    if (height < 1)
        height = 10;
    if (width < 1)
        width = 10;
    pixelsPerInch_ = requestedPixelsPerInch_;
    stretched_ = false;
    working_ = QRect(rect.left(), rect.top(), static_cast<int>(width), static_cast<int>(height));
    if (static_cast<double>(width) * static_cast<double>(height) > kMaxPixels) {
        const double k = std::sqrt(kMaxPixels / (static_cast<double>(width) * static_cast<double>(height)));
        width = std::max<int64_t>(1, Trunc(static_cast<double>(width) * k));
        height = std::max<int64_t>(1, Trunc(static_cast<double>(height) * k));
        pixelsPerInch_ = std::max<int>(1, static_cast<int>(Trunc(requestedPixelsPerInch_ * k)));
        working_ = QRect(static_cast<int>(Trunc(rect.left() * k)), static_cast<int>(Trunc(rect.top() * k)),
                         static_cast<int>(width), static_cast<int>(height));
        stretched_ = true;
    }
    // The resolution is stored in the image as dots per metre (96 dpi gives 3780), so a saved
    // picture keeps its physical size.
    back_ = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (!back_.isNull()) {
        back_.fill(Qt::white);
        const int dotsPerMeter = static_cast<int>(std::lround(pixelsPerInch_ / 0.0254));
        back_.setDotsPerMeterX(dotsPerMeter);
        back_.setDotsPerMeterY(dotsPerMeter);
    }
    // Layout gives every channel its pane at the new resolution and scales.
    Layout();
    gridDirty_ = false;
}

// Starts with all channels in one column and takes rows away, and so adds columns, while each pane
// stays at least six times as wide as it is tall and no taller than 200 pixels. For example, 4
// channels in 1200 x 400 stay in 1 column at 4 and 3 rows, then stop at 2 rows and 2 columns,
// because 600 < 6 * 200. With no break the loop ends at n columns, so cols is always between 1 and
// n.
void G2dGraph::Layout()
{
    const int n = channels_.Count();
    if (n == 0)
        return;
    const int width = working_.width(), height = working_.height();
    int rows = n, cols = n;
    while (rows > 0) {
        cols = n / rows;
        if (width / cols < 6 * (height / rows) || height / rows > 200)
            break;
        --rows;
    }
    // Rounds n / cols up, except for fractions under 0.02. For example, 5 channels in 2 columns
    // give 2.5 + 0.98, so 3 per column, and the last column holds what is left, which is 2.
    const int perColumn = static_cast<int>(Trunc(static_cast<double>(n) / cols + 0.98));
    int index = 0;
    for (int g = 0; g < cols && index < n; ++g) {
        const int rowsHere = std::min(perColumn, n - index);
        // Row height is taken per column, so a shorter last column gets taller panes.
        const int cw = width / cols, rh = height / rowsHere;
        for (int f = 0; f < rowsHere; ++f, ++index) {
            G2dChannel &channel = *channels_[index];
            G2dGrid &grid = channel.Grid();
            grid.leftLabels = leftYLabels;
            grid.rightLabels = rightYLabels;
            grid.topLabels = topXLabels && f == 0;
            grid.bottomLabels = bottomXLabels && f == rowsHere - 1;
            // Insets each pane by 2 pixels on every side, which leaves a 4-pixel gap between
            // neighbours.
            const int left = cw * g + 2, top = rh * f + 2, right = cw * (g + 1) - 2, bottom = rh * (f + 1) - 2;
            channel.Configure(pixelsPerInch_, mmPerY_, mmPerX_, QRect(left, top, right - left, bottom - top));
            // Runs after Configure so the lead gap is converted with the channel's newly
            // configured pixels per millimetre.
            ApplyScrollMode(channel);
        }
    }
}

// Page mode asks for 0 mm, and every mode gets a gap of at least one pixel. For example, 5 mm at
// 3.78 pixels per mm gives 18 pixels.
void G2dGraph::ApplyScrollMode(G2dChannel &channel) const
{
    const double mm = scrollMode_ != g2dPage ? leadMm_ : 0;
    const double pixels = std::max(1.0, mm * channel.PixelsPerMm());
    channel.SetScrollMode(scrollMode_, static_cast<int>(Trunc(pixels)));
}

void G2dGraph::FitScale(double xSpan, double ySpan)
{
    MAutoLock lock(lock_);
    const int n = channels_.Count();
    if (n == 0 || back_.isNull() || xSpan == 0 || ySpan == 0 || !std::isfinite(xSpan) || !std::isfinite(ySpan))
        return;
    const double ppmm = pixelsPerInch_ * g2d::kInchPerMm;
    const double speed = (working_.width() / xSpan) / ppmm;
    const double gain = (static_cast<double>(working_.height()) / n / ySpan) / ppmm;
    SetGeometry(target_, requestedPixelsPerInch_, gain, speed, requested_);
}

void G2dGraph::SetScrollMode(int mode, double leadMm)
{
    MAutoLock lock(lock_);
    // Any unknown mode falls back to page, and a lead that is not finite becomes 0.
    scrollMode_ = mode == g2dScroll || mode == g2dSweep ? mode : g2dPage;
    leadMm_ = std::isfinite(leadMm) ? leadMm : 0;
    for (int i = 0; i < channels_.Count(); ++i)
        ApplyScrollMode(*channels_[i]);
}

void G2dGraph::SetYOrigin(int flags, double offset)
{
    MAutoLock lock(lock_);
    for (int i = 0; i < channels_.Count(); ++i)
        channels_[i]->SetYOrigin(flags, offset);
    gridDirty_ = true; // the horizontal lines sit on the new origin
}

// The new pen is added on every channel. ResetBackground makes the next UpdateBackground repaint
// the vertical lines, and gridDirty_ makes the next Draw rebuild the overlays in the new colour.
void G2dGraph::SetColours(int gridColour, int lineColour, double lineWidthMm)
{
    MAutoLock lock(lock_);
    for (int i = 0; i < channels_.Count(); ++i) {
        G2dChannel &channel = *channels_[i];
        channel.AddPen(lineWidthMm, lineColour, -1);
        channel.Grid().gridColour = gridColour;
        channel.Grid().ResetBackground();
    }
    gridDirty_ = true;
}

// Reads the other graph's first channel under that graph's lock and releases it before taking this
// one, so this call never holds both graphs' locks at once. Nothing changes when the other graph
// has no first channel.
void G2dGraph::CopyStyle(const G2dGraph &other)
{
    int background = 0, line = 0, grid = 0, zero = 0;
    float width = 0;
    {
        MAutoLock lock(other.lock_);
        const G2dChannel *first = other.channels_[0];
        if (!first)
            return;
        background = first->backgroundColour;
        line = first->lineColour;
        width = first->lineWidthMm;
        grid = first->Grid().gridColour;
        zero = first->Grid().zeroColour;
    }
    MAutoLock lock(lock_);
    for (int i = 0; i < channels_.Count(); ++i) {
        G2dChannel &channel = *channels_[i];
        channel.backgroundColour = background;
        channel.lineColour = line;
        channel.lineWidthMm = width;
        channel.Grid().gridColour = grid;
        channel.Grid().zeroColour = zero;
        channel.Grid().ResetBackground();
    }
    gridDirty_ = true;
}

// Feeds the channel directly, past the playback buffer and its rate smoothing.
void G2dGraph::SetPoints(int channelIndex, const double *xs, int n, const double *ys)
{
    MAutoLock lock(lock_);
    if (G2dChannel *channel = channels_[channelIndex])
        channel->AppendPoints(xs, ys, n);
}

void G2dGraph::PlaceEmptyAt(int channelIndex, double x)
{
    MAutoLock lock(lock_);
    if (G2dChannel *channel = channels_[channelIndex])
        channel->PlaceEmptyAt(x);
}

void G2dGraph::MarkGridDirty()
{
    MAutoLock lock(lock_);
    gridDirty_ = true;
}

// Callers hold lock_. Every channel gets a row holding only its header {0 points, kNoneBuffered}.
void G2dGraph::ResetBuffer(int capacity)
{
    capacity_ = capacity;
    buffer_.assign(static_cast<size_t>(channels_.Count()), std::vector<G2dBufPoint>(1, G2dBufPoint{0, kNoneBuffered}));
}

int G2dGraph::BufferCapacity() const
{
    MAutoLock lock(lock_);
    return capacity_;
}

double G2dGraph::PlayPosition() const
{
    MAutoLock lock(lock_);
    return playPosition_;
}

double G2dGraph::PlayRate() const
{
    MAutoLock lock(lock_);
    return rate_;
}

void G2dGraph::PushBuffered(int channelIndex, const double *xs, int n, const double *ys)
{
    MAutoLock lock(lock_);
    const int channels = channels_.Count();
    if (!xs || !ys || n <= 0 || channelIndex < 0 || channelIndex >= channels)
        return;
    // Nobody is playing: drop the backlog instead of growing without end.
    if (capacity_ > kMaxBufferPoints)
        capacity_ = 0;
    if (capacity_ == 0 || buffer_.size() != static_cast<size_t>(channels))
        ResetBuffer(1);
    // The header holds {count of buffered points, newest buffered X}.
    std::vector<G2dBufPoint> &row = buffer_[static_cast<size_t>(channelIndex)];
    G2dBufPoint &header = row[0];
    if (header.y > xs[0])
        row.resize(1); // X went backwards: the buffered points are stale
    const int count = static_cast<int>(row.size()) - 1;
    // Capacity tracks the largest backlog plus 100. For example, 4950 buffered plus 60 new gives
    // 5110, which passes kMaxBufferPoints, so the next push starts every row over.
    if (count + n >= capacity_)
        capacity_ = count + n + 100;
    for (int i = 0; i < n; ++i)
        row.push_back(G2dBufPoint{xs[i], ys[i]});
    row[0] = G2dBufPoint{static_cast<double>(row.size() - 1), xs[n - 1]};

    // Measures only when the last channel is pushed, so a round of pushes over all channels counts
    // once.
    if (channelIndex != channels - 1)
        return;
    const double now = NowMs();
    if (measured_ && now - measuredAtMs_ < 500)
        return;
    // Channel 0's newest buffered X stands for the position of the whole feed.
    const double newest = buffer_[0][0].y;
    // The feed restarted below the last measurement, so the shown traces are wiped and measuring
    // begins again.
    if (newest < measuredNewestX_) {
        measured_ = false;
        for (int i = 0; i < channels; ++i)
            channels_[i]->Reset();
    }
    if (measured_) {
        if (newest > measuredNewestX_) {
            // Rate is X advance per elapsed millisecond: newest going from 10 to 10.5 over 500 ms
            // gives 0.001 units per ms. The lag test divides the previous newest X minus the play
            // position by this rate to get milliseconds behind.
            rate_ = (newest - measuredNewestX_) / (now - measuredAtMs_);
            // Falling behind: play a little faster until the lag is gone.
            if ((measuredNewestX_ - playPosition_) / rate_ > 100)
                rate_ *= 1.1;
        }
    } else {
        // First measurement: the play position jumps to the newest X, and the huge rate makes Play
        // show everything up to it at once until the next measurement.
        rate_ = 1'000'000;
        playPosition_ = newest;
    }
    measuredNewestX_ = newest;
    measuredAtMs_ = now;
    measured_ = true;
}

void G2dGraph::Play()
{
    MAutoLock lock(lock_);
    const int channels = channels_.Count();
    if (capacity_ == 0 || channels == 0 || buffer_.size() != static_cast<size_t>(channels))
        return;
    const double now = NowMs();
    // lastPlayMs_ moves only when there is an advance, so with a rate of 0 time accumulates, but
    // the position is always capped at channel 0's newest buffered X.
    const double advance = (now - lastPlayMs_) * rate_;
    if (advance > 0) {
        playPosition_ = std::min(playPosition_ + advance, buffer_[0][0].y);
        lastPlayMs_ = now;
        for (int c = 0; c < channels; ++c) {
            std::vector<G2dBufPoint> &row = buffer_[static_cast<size_t>(c)];
            G2dChannel &channel = *channels_[c];
            // A point the channel shows already is not appended again: a stalled feed would
            // otherwise add the same point on every tick.
            auto append = [&channel](double x, double y) {
                const int count = channel.PointCount();
                if (count > 0 && channel.Point(count - 1).x == x && channel.Point(count - 1).y == y &&
                    channel.NewestX() == x)
                    return;
                channel.AppendPoints(&x, &y, 1);
            };
            size_t next = 1;
            // Points strictly before the play position are released in order; consumed counts
            // them.
            while (next < row.size() && row[next].x < playPosition_) {
                append(row[next].x, row[next].y);
                ++next;
            }
            const size_t consumed = next - 1;
            if (next < row.size()) {
                const G2dBufPoint &ahead = row[next];
                // Adds an interpolated point at the play position so that the trace ends exactly
                // there. For example, last (1, 0), ahead (2, 10) and play position 1.25 give y =
                // 2.5. Equal X values take ahead.y to avoid dividing by zero.
                if (consumed > 0 && ahead.x > playPosition_) {
                    const G2dBufPoint &last = row[next - 1];
                    const double y = ahead.x == last.x
                                         ? ahead.y
                                         : last.y + (ahead.y - last.y) * (playPosition_ - last.x) / (ahead.x - last.x);
                    append(playPosition_, y);
                } else if (consumed == 0) {
                    append(ahead.x, ahead.y);
                }
            }
            // Only released points leave the row. The header count is updated while its newest X
            // is kept, so PushBuffered's backwards test still compares against the newest pushed
            // X.
            row.erase(row.begin() + 1, row.begin() + static_cast<std::ptrdiff_t>(next));
            row[0].x = static_cast<double>(row.size() - 1);
        }
    }
    // Redraws even without an advance, so style and selection changes show on the next tick.
    Draw(false);
}

// For each pane with a positive size, draws in this order: the scrolled background of vertical
// lines, the overlay of horizontal lines and value labels, the X labels and texts, the trace and
// the markers. The selection and the frame go on top of all panes.
void G2dGraph::Draw(bool withFrame)
{
    MAutoLock lock(lock_);
    if (back_.isNull())
        return;
    {
        QPainter painter(&back_);
        // Overlays are rebuilt only here, so SetColours, SetYOrigin and MarkGridDirty take effect
        // on the next Draw.
        if (gridDirty_) {
            gridDirty_ = false;
            for (int i = 0; i < channels_.Count(); ++i)
                channels_[i]->Grid().RebuildOverlay();
        }
        if (channels_.Count() > 0) {
            painter.setPen(QPen(G2dColour(kCream), 10));
            painter.setBrush(Qt::NoBrush);
            for (int i = 0; i < channels_.Count(); ++i)
                painter.drawRect(channels_[i]->PaneRect());
        }
        for (int i = 0; i < channels_.Count(); ++i) {
            G2dChannel &channel = *channels_[i];
            if (channel.Width() <= 0 || channel.Height() <= 0)
                continue;
            G2dGrid &grid = channel.Grid();
            grid.UpdateBackground();
            painter.drawImage(channel.PaneRect().topLeft(), grid.Background());
            painter.drawImage(channel.PaneRect().topLeft(), grid.Overlay());
            grid.DrawLabelsAndTexts(painter, back_.rect());
            channel.DrawTrace(painter);
            channel.DrawMarkers(painter);
        }
        const G2dChannel *first = channels_[0];
        // The selection and frame pen is 1 mm of the first channel, at least one pixel, or 5
        // pixels without channels.
        const int pen = first ? std::max<int>(1, static_cast<int>(Trunc(first->PixelsPerMm()))) : 5;
        if (selectionVisible_) {
            painter.setPen(QPen(Qt::red, pen));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(selectionLeft_, pen, selectionWidth_, back_.height() - 2 * pen));
        }
        if (withFrame) {
            painter.setPen(QPen(G2dColour(first ? first->Grid().gridColour : 0xFFDCD2), pen));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the pen, so the whole stroke stays inside the bitmap.
            painter.drawRect(QRectF(pen / 2.0, pen / 2.0, back_.width() - pen, back_.height() - pen));
        }
    }
    // Runs after the painter on back_ has gone out of scope and ended.
    target_.Present(back_, requested_, stretched_);
}

// A deep copy that can be used after the lock is released.
QImage G2dGraph::PictureCopy() const
{
    MAutoLock lock(lock_);
    return back_.copy();
}

// X units across the first channel's pane width, or 0 without channels.
double G2dGraph::VisibleSpan() const
{
    MAutoLock lock(lock_);
    const G2dChannel *first = channels_[0];
    return first ? first->Width() / first->PixelsPerX() : 0;
}

double G2dGraph::UnitsPerPixel() const
{
    MAutoLock lock(lock_);
    const G2dChannel *first = channels_[0];
    return first ? 1.0 / first->PixelsPerX() : 1;
}

double G2dGraph::PixelsToUnits(double pixels, int channelIndex) const
{
    MAutoLock lock(lock_);
    const G2dChannel *channel = channels_[channelIndex];
    if (!channel || channel->PixelsPerX() == 0)
        return 0;
    return pixels / channel->PixelsPerX();
}

// Returns the first pane, in channel order, that holds the point, edges included; otherwise
// channel stays -1. X counts back from the newest X by the distance to the pane's right edge: with
// 50 pixels per unit and the point 100 pixels left of the edge, hit.x is newest minus 2. Y is
// measured up from the bottom, less the vertical origin.
G2dHit G2dGraph::HitTest(int x, int y) const
{
    MAutoLock lock(lock_);
    G2dHit hit;
    for (int i = 0; i < channels_.Count(); ++i) {
        const G2dChannel &channel = *channels_[i];
        const QRect &r = channel.PaneRect();
        const int right = r.left() + channel.Width(), bottom = r.top() + channel.Height();
        if (x < r.left() || x > right || y < r.top() || y > bottom)
            continue;
        hit.channel = i;
        hit.x = channel.NewestX() - (right - x) / channel.PixelsPerX();
        hit.y = (bottom - y) / channel.PixelsPerY() - channel.VerticalOrigin();
        return hit;
    }
    return hit;
}

void G2dGraph::SetSelection(int x, int width)
{
    MAutoLock lock(lock_);
    const int w = working_.width();
    // The left edge is kept within [5, w - 5] and the width within [10, w - 10]. The lower bound
    // is applied last, so it wins on a very narrow bitmap.
    selectionLeft_ = std::max(5, std::min(x, w - 5));
    selectionWidth_ = std::max(10, std::min(width, w - 10));
}

G2dSelection G2dGraph::GetSelection() const
{
    MAutoLock lock(lock_);
    G2dSelection selection;
    // Probes 10 pixels below the top at the selection's left edge, which finds a top-row pane. The
    // width is converted with that pane's X scale.
    const G2dHit hit = HitTest(std::max(selectionLeft_, 5), 10);
    selection.channel = hit.channel;
    selection.x = hit.x;
    selection.width = PixelsToUnits(selectionWidth_, hit.channel);
    return selection;
}

void G2dGraph::ShowSelection(bool visible)
{
    MAutoLock lock(lock_);
    selectionVisible_ = visible;
}
