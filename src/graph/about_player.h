#pragma once
// The about page's animation: items laid out once for the paint box's size, a column that scrolls
// up from below the bottom edge until it has left at the top, and a background painted for every
// frame with the frame's time value. A click pauses and resumes it. Driven by a 30 ms task.

#include "foundation/mstring.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>
#include <vector>

class QPainter;

class AboutPlayer {
public:
    enum class Align { Left, Centre, Right };
    // Paints the frame's background; `a` is the frame's time value.
    using Background = std::function<void(QPainter &painter, const QRect &frame, double a)>;

    // Time value units per pixel of scrolling, and per millisecond at speed 1.
    static constexpr double kUnitsPerPixel = 100;
    static constexpr double kUnitsPerMsAtSpeed1 = 0.1;

    AboutPlayer(QSize size, Background background);

    // Fixed items, drawn where they are put on every frame.
    void AddFixedText(const MString &text, QPoint at, Align align, int fontSize, QColor colour, bool bold);
    void AddBottomPicture(const QImage &picture);
    // The scrolling column, each item below the previous one.
    void AddColumnText(const MString &text, int fontSize, QColor colour, bool bold);
    void AddColumnPicture(const QImage &picture);
    // A label left and a value right (bold) in the column.
    void AddColumnRow(const MString &label, const MString &value, int fontSize);

    // The time value at which the column has left the top edge.
    double End() const;
    // Plays from `from` to `to` at `speed`; a paused player is resumed.
    void Play(double from, double to, double speed);
    bool Playing() const { return playing_; }
    void TogglePause() { paused_ = !paused_; }
    bool Paused() const { return paused_; }
    // One task period of `ms` milliseconds; false when nothing moved.
    bool Tick(double ms);
    double Time() const { return a_; }

    void Draw(QPainter &painter) const;

private:
    struct Item {
        enum class Kind { Text, Picture, Row } kind = Kind::Text;
        MString text, value;
        QImage picture;
        QRect rect; // fixed: on the frame; column: from the column's top
        Align align = Align::Centre;
        int fontSize = 14;
        QColor colour;
        bool bold = false;
    };
    void AddColumnItem(Item item, int height);

    QSize size_;
    Background background_;
    std::vector<Item> fixed_;
    std::vector<Item> column_;
    int columnHeight_ = 0;
    double a_ = 0;
    double to_ = 0;
    double speed_ = 0;
    bool playing_ = false;
    bool paused_ = false;
};
