/*
 * Lays out and animates a scrolling credits frame. Fixed items get their rectangle when added;
 * column items stack downward in a centred column at 80% of the width, separated by a gap. Play
 * sets a range in time units, and Tick advances the position by elapsed milliseconds and speed.
 * Draw paints the background, then fixed texts, then the column shifted up by the position, then
 * fixed pictures. End is the position at which the whole column has passed the top edge.
 */
#include "graph/about_player.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kColumnGap = 12;      // pixels between column items
constexpr double kColumnWidth = 0.8; // of the frame's width

QString Q(const MString &text) { return QString::fromUtf16(text.c_str(), static_cast<qsizetype>(text.Length())); }

QFont FontOf(int size, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Integer arithmetic: 9 gives 12 and 10 gives 13, while max raises sizes of 0 and below to 1
    // pixel.
    font.setPixelSize(std::max(1, size * 4 / 3)); // points at 96 dpi
    font.setBold(bold);
    return font;
}

Qt::Alignment QtAlign(AboutPlayer::Align align)
{
    switch (align) {
    case AboutPlayer::Align::Left: return Qt::AlignLeft;
    case AboutPlayer::Align::Right: return Qt::AlignRight;
    case AboutPlayer::Align::Centre: break;
    }
    return Qt::AlignHCenter;
}

} // namespace

AboutPlayer::AboutPlayer(QSize size, Background background) : size_(size), background_(std::move(background)) {}

void AboutPlayer::AddFixedText(const MString &text, QPoint at, Align align, int fontSize, QColor colour, bool bold)
{
    Item item;
    item.text = text;
    item.align = align;
    item.fontSize = fontSize;
    item.colour = colour;
    item.bold = bold;
    const QFontMetrics metrics(FontOf(fontSize, bold));
    const QRect bounds(0, 0, metrics.horizontalAdvance(Q(text)) + 2, metrics.height());
    // at is the anchor: the left edge for Left, the right edge for Right, the centre otherwise.
    // For example, a 100-pixel-wide text at x 400 aligned Right spans 300 to 400.
    const int left = align == Align::Left ? at.x() : align == Align::Right ? at.x() - bounds.width() : at.x() - bounds.width() / 2;
    item.rect = QRect(left, at.y(), bounds.width(), bounds.height());
    fixed_.push_back(std::move(item));
}

void AboutPlayer::AddBottomPicture(const QImage &picture)
{
    if (picture.isNull())
        return;
    Item item;
    item.kind = Item::Kind::Picture;
    item.picture = picture;
    // Centred horizontally, with its bottom kColumnGap pixels above the bottom of the frame.
    item.rect = QRect((size_.width() - picture.width()) / 2, size_.height() - picture.height() - kColumnGap,
                      picture.width(), picture.height());
    fixed_.push_back(std::move(item));
}

void AboutPlayer::AddColumnItem(Item item, int height)
{
    const int width = static_cast<int>(size_.width() * kColumnWidth);
    // Rectangles are in column coordinates, with y from the column's top, and Draw shifts them by
    // the scroll position. columnHeight_ grows by each item's height plus kColumnGap, so it ends
    // one gap past the last item.
    item.rect = QRect((size_.width() - width) / 2, columnHeight_, width, height);
    columnHeight_ += height + kColumnGap;
    column_.push_back(std::move(item));
}

void AboutPlayer::AddColumnText(const MString &text, int fontSize, QColor colour, bool bold)
{
    Item item;
    item.text = text;
    item.fontSize = fontSize;
    item.colour = colour;
    item.bold = bold;
    const int width = static_cast<int>(size_.width() * kColumnWidth);
    // A very tall box, so the wrapped text is measured whole at the column width rather than cut.
    const QRect bounds = QFontMetrics(FontOf(fontSize, bold))
                             .boundingRect(QRect(0, 0, width, 100000), Qt::AlignHCenter | Qt::TextWordWrap, Q(text));
    AddColumnItem(std::move(item), bounds.height());
}

void AboutPlayer::AddColumnPicture(const QImage &picture)
{
    if (picture.isNull())
        return;
    Item item;
    item.kind = Item::Kind::Picture;
    item.picture = picture;
    AddColumnItem(std::move(item), picture.height());
}

void AboutPlayer::AddColumnRow(const MString &label, const MString &value, int fontSize)
{
    Item item;
    item.kind = Item::Kind::Row;
    item.text = label;
    item.value = value;
    item.fontSize = fontSize;
    item.colour = Qt::black;
    AddColumnItem(std::move(item), QFontMetrics(FontOf(fontSize, true)).height());
}

double AboutPlayer::End() const { return (size_.height() + columnHeight_) * kUnitsPerPixel; }

void AboutPlayer::Play(double from, double to, double speed)
{
    a_ = from;
    to_ = to;
    speed_ = speed;
    // Play starts only for a forward range at positive speed; otherwise Tick does nothing, though
    // a_ still moves to from.
    playing_ = to > from && speed > 0;
    paused_ = false;
}

bool AboutPlayer::Tick(double ms)
{
    if (!playing_ || paused_)
        return false;
    // Ticks past to_ clamp the position to to_ exactly. Every advancing call returns true,
    // including the last, so the caller redraws the final frame.
    a_ += speed_ * ms * kUnitsPerMsAtSpeed1;
    if (a_ >= to_) {
        a_ = to_;
        playing_ = false;
    }
    return true;
}

void AboutPlayer::Draw(QPainter &painter) const
{
    const QRect frame(QPoint(0, 0), size_);
    if (background_)
        background_(painter, frame, a_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto drawItem = [&painter](const Item &item, const QRect &rect) {
        switch (item.kind) {
        case Item::Kind::Picture:
            painter.drawImage(QPoint(rect.center().x() - item.picture.width() / 2, rect.top()), item.picture);
            return;
        case Item::Kind::Row:
            painter.setPen(item.colour);
            painter.setFont(FontOf(item.fontSize, false));
            // Label on the left in the normal weight, value on the right in bold, both in the same
            // rectangle.
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, Q(item.text));
            painter.setFont(FontOf(item.fontSize, true));
            painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, Q(item.value));
            return;
        case Item::Kind::Text:
            painter.setPen(item.colour);
            painter.setFont(FontOf(item.fontSize, item.bold));
            painter.drawText(rect, QtAlign(item.align) | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip, Q(item.text));
            return;
        }
    };
    // Corner texts and the watermark lie under the column, the bottom picture over it.
    for (const Item &item : fixed_)
        if (item.kind != Item::Kind::Picture)
            drawItem(item, item.rect);
    // The column enters at the bottom edge and rises one pixel per kUnitsPerPixel of time.
    const int top = size_.height() - static_cast<int>(a_ / kUnitsPerPixel);
    for (const Item &item : column_) {
        const QRect rect = item.rect.translated(0, top);
        // Items lying wholly outside the frame are skipped.
        if (rect.bottom() >= 0 && rect.top() < size_.height())
            drawItem(item, rect);
    }
    for (const Item &item : fixed_)
        if (item.kind == Item::Kind::Picture)
            drawItem(item, item.rect);
}
