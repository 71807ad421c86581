/*
 * Paints one channel's grid in two images. The opaque background holds the vertical X lines, and
 * UpdateBackground scrolls, sweeps or repaints it as the channel's newest X advances. The
 * transparent overlay holds the horizontal Y lines, value labels, axis arrows, title and pane-mm
 * texts, and RebuildOverlay redraws it only when asked. SetUp must run once the channel has its
 * size and scales: it allocates both images, derives units per mm and pen widths, then fills and
 * rebuilds them. At draw time DrawLabelsAndTexts puts the X labels and the world and picture texts
 * straight onto the graph's painter, removing world texts that have gone for good. Number labels
 * in scientific form appear as a mantissa followed by "·10" and a raised exponent.
 */
#include "graph/g2dgrid.h"

#include "graph/g2dchannel.h"
#include "graph/g2dfonts.h"
#include "graph/g2dformat.h"
#include "graph/g2dtypes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

using g2d::Mod;
using g2d::Px;
using g2d::Round;
using g2d::Trunc;

namespace {

// The length is passed explicitly, so the conversion does not depend on a terminator.
QString ToQ(const MString &text)
{
    return QString::fromUtf16(text.c_str(), static_cast<qsizetype>(text.Length()));
}

// Where a number label's exponent begins: the position of its 'E', or -1.
int ExponentMark(const MString &text)
{
    for (uint32_t i = 0; i < text.Length(); ++i)
        if (text[i] == u'E' || text[i] == u'e')
            return static_cast<int>(i);
    return -1;
}

// Bounds loops over grid lines and labels whatever the scales say.
constexpr int64_t kMaxLines = 200'000;

} // namespace

// The regional decimal separator is read once here; labels use the field afterwards.
G2dGrid::G2dGrid(G2dChannel &channel) : decimalSeparator(G2dRegionalDecimalSeparator()), channel_(channel) {}

G2dText *G2dGrid::AddText(const MString &text, unsigned char flags, double x, double y, int mode, int colour)
{
    return texts_.Add(text, flags, x, y, mode, colour);
}

// A pane with no area gets null images, and later drawing methods return early on those. Units per
// mm divide pixels per mm by pixels per unit: 3.78 px/mm and 100 px per unit give 0.0378 units per
// mm. The thin pen is 0.3 mm rounded, at least one pixel (1 at 96 dpi, 4 at 300 dpi), and the
// thick pen is twice that.
void G2dGrid::SetUp(int pixelsPerInch)
{
    pixelsPerInch_ = pixelsPerInch;
    const int w = channel_.Width(), h = channel_.Height();
    background_ = w > 0 && h > 0 ? QImage(w, h, QImage::Format_RGB32) : QImage();
    overlay_ = w > 0 && h > 0 ? QImage(w, h, QImage::Format_ARGB32_Premultiplied) : QImage();
    const double ppmm = channel_.PixelsPerMm();
    xUnitsPerMm_ = ppmm / channel_.PixelsPerX();
    yUnitsPerMm_ = ppmm / channel_.PixelsPerY();
    thinPen_ = std::max<int>(1, static_cast<int>(Round(0.3 * ppmm)));
    thickPen_ = 2 * thinPen_;
    if (G2dTextAvailable())
        labelFont_ = G2dFont(8, pixelsPerInch_);
    if (!background_.isNull())
        background_.fill(G2dColour(backgroundColour));
    ResetBackground();
    RebuildOverlay();
}

// Puts previousX_ two pane widths of X before 0, so the next UpdateBackground sees a change and
// repaints the vertical lines.
void G2dGrid::ResetBackground()
{
    previousX_ = -2.0 * channel_.Width() / channel_.PixelsPerX();
    channel_.RecomputeOrigin();
}

// With an exponent, the width is the mantissa plus "·10" plus the exponent, all in the same font;
// the height and ascent are the font's.
G2dGrid::TextBox G2dGrid::Measure(const QFont &font, const MString &text, bool numberLabel) const
{
    const QFontMetrics metrics(font);
    TextBox box;
    box.height = metrics.height();
    box.ascent = metrics.ascent();
    const int mark = numberLabel ? ExponentMark(text) : -1;
    if (mark < 0) {
        box.width = metrics.horizontalAdvance(ToQ(text));
    } else {
        box.width = metrics.horizontalAdvance(ToQ(text.Mid(0, mark)) + QStringLiteral(u"·10")) +
                    metrics.horizontalAdvance(ToQ(text.Mid(mark + 1, static_cast<int>(text.Length()))));
    }
    return box;
}

// y is the top of the text box, so the baseline is y plus the ascent. The exponent is drawn right
// after the mantissa, raised half a line: "1,235E4" shows as "1,235·10" with a raised "4".
void G2dGrid::DrawLabel(QPainter &painter, const QFont &font, int x, int y, const MString &text, bool numberLabel) const
{
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const int mark = numberLabel ? ExponentMark(text) : -1;
    if (mark < 0) {
        painter.drawText(x, y + metrics.ascent(), ToQ(text));
        return;
    }
    const QString mantissa = ToQ(text.Mid(0, mark)) + QStringLiteral(u"·10");
    painter.drawText(x, y + metrics.ascent(), mantissa);
    painter.drawText(x + metrics.horizontalAdvance(mantissa), y + metrics.ascent() - metrics.height() / 2,
                     ToQ(text.Mid(mark + 1, static_cast<int>(text.Length()))));
}

void G2dGrid::RebuildOverlay()
{
    if (overlay_.isNull())
        return;
    overlay_.fill(Qt::transparent);
    const int w = channel_.Width(), h = channel_.Height();
    const double ppy = channel_.PixelsPerY(), ppmm = channel_.PixelsPerMm(), origin = channel_.VerticalOrigin();
    QPainter painter(&overlay_);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Horizontal lines every 2 mm of the vertical scale, j counting them from Y = 0 (upwards
    // positive); every fifth is thick and carries a label when it is not too near an edge.
    const double step = 2 * yUnitsPerMm_;
    // The visible Y range in units, from the bottom row to the top row. The line indices extend
    // one line beyond each end and are capped at kMaxLines lines.
    const double lowY = -origin, highY = h / ppy - origin;
    const int64_t jFirst = std::max<int64_t>(Trunc(std::floor(lowY / step)) - 1, -kMaxLines);
    const int64_t jLast = std::min<int64_t>(Trunc(std::ceil(highY / step)) + 1, jFirst + kMaxLines);
    const bool text = G2dTextAvailable();
    const int labelMargin = static_cast<int>(Trunc(6 * ppmm));
    const int labelInset = static_cast<int>(Trunc(3 * ppmm));
    for (int64_t j = jFirst; j <= jLast; ++j) {
        const double value = static_cast<double>(j) * step;
        // Rows count down from the top: with origin 0.5, 100 pixels per unit and h 200, value 0.5
        // lands at y = 100.
        const int y = Px(h - Round((value + origin) * ppy));
        if (y < 0 || y >= h)
            continue;
        // Multiples of 5 are thick for negative j as well, since C++ % gives 0 for them. The zero
        // line is twice thick and drawn in zeroColour.
        int pen = j % 5 == 0 ? thickPen_ : thinPen_;
        QColor colour = G2dColour(gridColour);
        if (j == 0) {
            pen = 2 * thickPen_;
            colour = G2dColour(zeroColour);
        }
        // Each line is a band pen pixels high, centred on its row.
        painter.fillRect(0, y - pen / 2, w, pen, colour);
    }

    // Value labels at round values at least 10 mm apart (at 10 mm/mV every thick line), so that
    // no label reads 0,6667.
    const double labelStep = G2dRoundStep(10 * yUnitsPerMm_);
    if (text && labelStep > 0 && (leftLabels || rightLabels)) {
        const int64_t kFirst = std::max<int64_t>(Trunc(std::floor(lowY / labelStep)) - 1, -kMaxLines);
        const int64_t kLast = std::min<int64_t>(Trunc(std::ceil(highY / labelStep)) + 1, kFirst + kMaxLines);
        painter.setPen(Qt::black);
        for (int64_t k = kFirst; k <= kLast; ++k) {
            const double value = static_cast<double>(k) * labelStep;
            const int y = Px(h - Round((value + origin) * ppy));
            // Labels within 6 mm of the top or bottom are left out. Right labels are aligned by
            // their measured width to sit the same inset from the right side.
            if (y < labelMargin || y > h - labelMargin)
                continue;
            const MString label = G2dNumberText(value, decimalSeparator);
            const TextBox box = Measure(labelFont_, label, true);
            if (leftLabels)
                DrawLabel(painter, labelFont_, labelInset, y - box.height / 2, label, true);
            if (rightLabels)
                DrawLabel(painter, labelFont_, w - labelInset - box.width, y - box.height / 2, label, true);
        }
    }

    // Axis arrows with their names, on panes tall enough to hold them.
    if (channel_.showAxes && h > 40 * ppmm) {
        // The arrows start 20 mm from the left and 15 mm above the bottom and are 20 mm long, with
        // heads 2 mm long and 3 mm wide.
        const int ox = static_cast<int>(Trunc(20 * ppmm)), oy = static_cast<int>(h - Trunc(15 * ppmm));
        const int length = static_cast<int>(Trunc(20 * ppmm));
        const int headLength = static_cast<int>(Trunc(2 * ppmm)), halfHead = static_cast<int>(Trunc(1.5 * ppmm));
        painter.setPen(QPen(Qt::black, thinPen_));
        painter.setBrush(Qt::black);
        painter.drawLine(ox, oy, ox + length, oy);
        painter.drawPolygon(QPolygon({QPoint(ox + length, oy), QPoint(ox + length - headLength, oy - halfHead),
                                      QPoint(ox + length - headLength, oy + halfHead)}));
        painter.drawLine(ox, oy, ox, oy - length);
        painter.drawPolygon(QPolygon({QPoint(ox, oy - length), QPoint(ox - halfHead, oy - length + headLength),
                                      QPoint(ox + halfHead, oy - length + headLength)}));
        painter.setBrush(Qt::NoBrush);
        if (text) {
            const TextBox xBox = Measure(labelFont_, channel_.xAxisText, false);
            DrawLabel(painter, labelFont_, ox + length - xBox.width, oy + static_cast<int>(Trunc(2 * ppmm)),
                      channel_.xAxisText, false);
            const TextBox yBox = Measure(labelFont_, channel_.yAxisText, false);
            painter.save();
            // The Y axis name is rotated a quarter turn so that it reads upward beside the Y
            // arrow.
            painter.translate(ox - static_cast<int>(Trunc(1 * ppmm)) - yBox.height, oy);
            painter.rotate(-90);
            DrawLabel(painter, labelFont_, 0, 0, channel_.yAxisText, false);
            painter.restore();
        }
    }

    if (text) {
        const TextBox title = Measure(labelFont_, channel_.title, false);
        painter.setPen(Qt::black);
        // A strip too low for the title's place stays whole: the title keeps inside its top.
        const int titleTop = std::max(static_cast<int>(h - Trunc(15 * ppmm)) - 2 * title.height, thinPen_ + 1);
        // The title starts one line height right of the arrows' origin, beside the rotated Y name.
        DrawLabel(painter, labelFont_, static_cast<int>(Trunc(20 * ppmm)) + title.height, titleTop, channel_.title,
                  false);
        // Only pane-mm texts are baked into the overlay; world and picture texts move or lie
        // outside the pane, so DrawLabelsAndTexts draws them on each frame.
        for (int i = 0; i < texts_.Count(); ++i)
            if (texts_[i]->mode == g2dPaneMm)
                PlaceText(painter, *texts_[i], QRect(0, 0, w, h));
    }
}

// Fills columns [from, to), clamped to the image; an empty or inverted range does nothing.
void G2dGrid::ClearColumns(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, background_.width());
    if (to <= from)
        return;
    QPainter painter(&background_);
    painter.fillRect(from, 0, to - from, background_.height(), G2dColour(backgroundColour));
}

// Writes the colour straight into the RGB32 scanlines as a band pen pixels wide centred on column,
// clipped at both sides. For example, column 0 with pen 4 fills columns 0 and 1.
void G2dGrid::DrawVerticalLine(int column, int pen)
{
    const QRgb colour = G2dColour(gridColour).rgb();
    const int from = std::max(column - pen / 2, 0), to = std::min(column - pen / 2 + pen, background_.width());
    for (int y = 0; y < background_.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(background_.scanLine(y));
        for (int x = from; x < to; ++x)
            line[x] = colour;
    }
}

// There is no work while the newest X is unchanged or not finite.
void G2dGrid::UpdateBackground()
{
    if (background_.isNull())
        return;
    double current = channel_.NewestX(), previous = previousX_;
    if (current == previous || !std::isfinite(current))
        return;
    const int w = background_.width();
    const double span = channel_.VisibleSpan(), ppx = channel_.PixelsPerX();
    const double step = 2 * xUnitsPerMm_;
    int64_t offset = 0;
    switch (channel_.ScrollMode()) {
    case g2dScroll: {
        const double gap = channel_.LeadGap() / ppx;
        previous += gap;
        current += gap;
        // Shift is the difference of the rounded pixel positions: 10 pixels per unit, from 1.0 to
        // 1.5, moves every row 5 pixels left and clears the last 5 columns.
        const int64_t shift = Round(current * ppx) - Round(previous * ppx);
        if (shift < 0 || shift >= w) {
            // Went backwards or jumped past a whole pane: every line is new.
            ClearColumns(0, w);
            previous = current - span;
        } else if (shift > 0) {
            const int keep = w - static_cast<int>(shift);
            for (int y = 0; y < background_.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(background_.scanLine(y));
                std::memmove(line, line + shift, static_cast<size_t>(keep) * sizeof(QRgb));
            }
            ClearColumns(keep, w);
        }
        // Offset puts current at the right edge (column w, wrapping to 0), so every X maps to a
        // column counted back from it.
        offset = w - Mod(Round(current * ppx), w);
        // At most one pane of X before current gets lines.
        previous = std::max(previous, current - span);
        break;
    }
    case g2dSweep: {
        // When X went back or jumped more than a span, current moves to the end of its page and
        // the whole image is cleared. For example, span 10 and current 23 give current 30 and
        // previous 20.
        if (!(current >= previous && current <= previous + span)) {
            current = static_cast<double>(Trunc(current / span + 1)) * span;
            previous = current - span;
            ClearColumns(0, w);
        }
        const int from = Mod(Round(previous * ppx), w), to = Mod(Round(current * ppx), w);
        // Clears the columns the sweep passed; a range crossing the right edge is cleared in two
        // parts, for example 90 to 100 and then 0 to 10 when w is 100.
        if (from <= to) {
            ClearColumns(from, to);
        } else {
            ClearColumns(from, w);
            ClearColumns(0, to);
        }
        break;
    }
    default:
        // Page mode repaints only when X enters a new page. For example, span 10 and X going from
        // 8 to 12 give current 20 and lines from 10 plus one step.
        if (Trunc(current / span) == Trunc(previous / span))
            return;
        current = static_cast<double>(Trunc(current / span + 1)) * span;
        previous = current - span + step;
        ClearColumns(0, w);
        break;
    }
    const int64_t jFirst = Trunc(previous / step);
    for (int64_t j = jFirst; j <= jFirst + kMaxLines; ++j) {
        const double x = static_cast<double>(j) * step;
        if (x > current)
            break;
        DrawVerticalLine(Mod(Round(x * ppx) + offset, w), j % 5 == 0 ? thickPen_ : thinPen_);
    }
    // Stores the channel's real newest X, not the page-adjusted or gap-shifted values.
    previousX_ = channel_.NewestX();
}

// Returns false only for a world text that has gone for good (scrolled out to the left or
// overwritten by the sweep), so the caller can remove it. A text that is merely outside the area
// returns true without being drawn.
bool G2dGrid::PlaceText(QPainter &painter, const G2dText &text, const QRect &area)
{
    const double ppmm = channel_.PixelsPerMm();
    const QFont font = G2dFont(text.fontSize, pixelsPerInch_, text.fontStyle);
    const TextBox box = Measure(font, text.text, false);
    int left = 0, top = 0;
    if (text.mode == g2dWorld) {
        const int w = channel_.Width();
        const double ppx = channel_.PixelsPerX(), newest = channel_.NewestX(), span = channel_.VisibleSpan();
        int64_t column = 0;
        if (channel_.ScrollMode() == g2dScroll) {
            // Scroll mode puts the newest X at the right edge less the lead gap: w 500, newest 10,
            // text at 8 and 50 pixels per unit give column 400 less the gap.
            column = Trunc(w - (newest - text.x) * ppx) - channel_.LeadGap();
        } else {
            // The small epsilon keeps an X exactly on a page end on that page: newest 20 with span
            // 10 gives page start 10.
            const double pageStart = static_cast<double>(Trunc(newest / span - 0.00001)) * span;
            column = Trunc((text.x - pageStart) * ppx);
            if (channel_.ScrollMode() == g2dSweep && column > -w && column < 0) {
                // A text of the previous sweep shows until the sweep overwrites it.
                column += w;
                // Compared against the sweep's current column; returning false removes the text.
                if (column < Mod(Trunc(newest * ppx), w))
                    return false;
            }
        }
        left = Px(column);
        top = channel_.PixelY(text.y);
        if (text.flags & g2dHCentre)
            left -= box.width / 2;
        else if (text.flags & g2dRight)
            left -= box.width;
        if (text.flags & g2dVCentre)
            top -= box.height / 2;
        else if (text.flags & g2dBottom)
            top -= box.height;
        if (left + box.width < 0)
            return false; // scrolled out to the left
        left += area.left();
        top += area.top();
    } else {
        // The pane-mm and picture-mm modes place the text in millimetres from the edge its flags
        // choose: g2dRight counts x inward from the right side, and without flags the text counts
        // from the top-left corner.
        const int x = Px(Round(text.x * ppmm)), y = Px(Round(text.y * ppmm));
        if (text.flags & g2dLeft)
            left = area.left() + x;
        else if (text.flags & g2dHCentre)
            left = area.left() + area.width() / 2 + x - box.width / 2;
        else if (text.flags & g2dRight)
            left = area.left() + area.width() - x - box.width;
        else
            left = area.left() + x;
        if (text.flags & g2dTop)
            top = area.top() + y;
        else if (text.flags & g2dVCentre)
            top = area.top() + area.height() / 2 + y - box.height / 2;
        else if (text.flags & g2dBottom)
            top = area.top() + area.height() + y - box.height;
        else
            top = area.top() + y;
    }
    const QRect bounds(left, top, box.width, box.height);
    // Picture-mm texts are always drawn; the others are drawn only where they overlap the area.
    if (text.mode != g2dPictureMm && !bounds.intersects(area))
        return true;
    painter.setPen(G2dColour(text.colour));
    DrawLabel(painter, font, left, top, text.text, false);
    return true;
}

// Works out the visible X range the way UpdateBackground does. Sweep mode shows at least one span,
// page mode the whole current page, and in scroll mode shift moves each X so that, taken modulo w,
// it lands on the column the background gives it.
void G2dGrid::DrawLabelsAndTexts(QPainter &back, const QRect &picture)
{
    if (!G2dTextAvailable())
        return;
    const QRect pane = channel_.PaneRect();
    const int w = channel_.Width(), h = channel_.Height();
    if (w > 0 && h > 0 && (topLabels || bottomLabels)) {
        const double ppx = channel_.PixelsPerX(), ppmm = channel_.PixelsPerMm(), span = channel_.VisibleSpan();
        const double current = channel_.NewestX(), gap = channel_.LeadGap() / ppx;
        const double pageEnd = static_cast<double>(Trunc(current / span + 1)) * span;
        double end = current, shift = 0;
        switch (channel_.ScrollMode()) {
        case g2dScroll:
            shift = pageEnd - end - gap;
            break;
        case g2dSweep:
            end = std::max(current, span);
            break;
        default:
            end = pageEnd;
            break;
        }
        const double begin = end - span;
        // Time labels at round seconds at least 20 mm apart; values at 20 mm.
        const double labelStep = xLabelsAsTime ? G2dRoundStep(20 * xUnitsPerMm_) : 20 * xUnitsPerMm_;
        const int edge = static_cast<int>(Trunc(10 * ppmm));
        // In sweep mode this is the column where the sweep is writing; labels whose clip box would
        // straddle it or the lead gap after it are skipped.
        const int sweepColumn = Mod(Round((begin + shift) * ppx), w);
        const int leadGap = channel_.LeadGap();
        back.setFont(labelFont_);
        back.setPen(Qt::black);
        // Labels start at the first multiple of the step above begin: step 1 and begin 3.5 start
        // at 4.
        const int64_t jFirst = labelStep > 0 ? Trunc(begin / labelStep + 1) : 0;
        for (int64_t j = jFirst; labelStep > 0 && j <= jFirst + kMaxLines; ++j) {
            const double x = static_cast<double>(j) * labelStep;
            if (x > end)
                break;
            const int column = Mod(Round((x + shift) * ppx), w);
            // Labels within 10 mm of either side of the pane are left out.
            if (column < edge || column > w - edge)
                continue;
            const MString label = xLabelsAsTime ? G2dTimeLabel(x, decimalSeparator) : G2dNumberText(x, decimalSeparator);
            const TextBox box = Measure(labelFont_, label, !xLabelsAsTime);
            int clipLeft = std::max(column - box.width / 2 - 3, 0);
            int clipRight = std::min(column - box.width / 2 + box.width + 3, w);
            // A label the sweep or the side would cut is left out, not shown in half.
            const bool cut = column < sweepColumn ? clipRight > sweepColumn : clipLeft < sweepColumn + leadGap;
            if (cut || column - box.width / 2 < 0 || column + box.width / 2 > w)
                continue;
            back.save();
            // The clip is the label's box plus 3 pixels on each side at full pane height, so a
            // label cannot spill into a neighbouring pane.
            back.setClipRect(QRect(pane.left() + clipLeft, pane.top(), clipRight - clipLeft, h));
            const int x0 = pane.left() + column - box.width / 2;
            if (topLabels)
                DrawLabel(back, labelFont_, x0, pane.top() + static_cast<int>(Trunc(3 * ppmm)), label, !xLabelsAsTime);
            if (bottomLabels)
                DrawLabel(back, labelFont_, x0, pane.top() + h - static_cast<int>(Trunc(3 * ppmm)) - box.height, label,
                          !xLabelsAsTime);
            back.restore();
        }
    }
    // The index advances only when a text is kept, since removing one shifts the rest down.
    // Pane-mm texts are skipped here because the overlay already holds them.
    for (int i = 0; i < texts_.Count();) {
        G2dText &text = *texts_[i];
        bool keep = true;
        if (text.mode == g2dWorld)
            keep = PlaceText(back, text, pane);
        else if (text.mode == g2dPictureMm)
            PlaceText(back, text, picture);
        if (keep)
            ++i;
        else
            texts_.Remove(i);
    }
}
