#pragma once
// The paper under a pane's trace: millimetre grid with thin, thick and zero lines, value labels on
// both axes, axis arrows, the title and free texts. Two pane-sized bitmaps keep the work small:
// the background (vertical lines) scrolls or sweeps with the data, the overlay (horizontal lines,
// Y labels, arrows, title, pane texts) changes only when the pane is reconfigured or marked dirty.

#include "foundation/containers.h"
#include "foundation/mstring.h"
#include "graph/g2dtext.h"

#include <QFont>
#include <QImage>
#include <QRect>

class G2dChannel;
class QPainter;

class G2dGrid {
public:
    explicit G2dGrid(G2dChannel &channel);
    G2dGrid(const G2dGrid &) = delete;
    G2dGrid &operator=(const G2dGrid &) = delete;

    // Sizes both bitmaps to the pane and derives the pens; called by the channel's Configure.
    void SetUp(int pixelsPerInch);
    void RebuildOverlay();
    // Brings the vertical lines up to the channel's newest X.
    void UpdateBackground();
    // X labels and the texts placed in world coordinates or on the whole picture, drawn on the
    // back canvas after the two bitmaps; `picture` is the whole picture's rectangle.
    void DrawLabelsAndTexts(QPainter &back, const QRect &picture);
    // The next UpdateBackground redraws every line.
    void ResetBackground();

    // The grid owns the text. A text placed in world coordinates is deleted once it has scrolled
    // out of the pane, so keep pointers only to texts of the other two modes.
    G2dText *AddText(const MString &text, unsigned char flags, double x, double y, int mode, int colour);
    int TextCount() const { return texts_.Count(); }
    G2dText *Text(int index) const { return texts_[index]; }
    void RemoveText(int index) { texts_.Remove(index); }
    void ClearTexts() { texts_.Clear(); }

    const QImage &Background() const { return background_; }
    const QImage &Overlay() const { return overlay_; }
    int ThinPen() const { return thinPen_; }
    int ThickPen() const { return thickPen_; }
    double XUnitsPerMm() const { return xUnitsPerMm_; }
    double YUnitsPerMm() const { return yUnitsPerMm_; }

    int gridColour = 0xFFDCD2;
    int zeroColour = 0xFAC8C8;
    int backgroundColour = 0xFFFFFF;
    bool topLabels = true;
    bool bottomLabels = true;
    bool leftLabels = true;
    bool rightLabels = true;
    bool xLabelsAsTime = true;
    char16_t decimalSeparator;

private:
    struct TextBox {
        int width = 0;
        int height = 0;
        int ascent = 0;
    };
    TextBox Measure(const QFont &font, const MString &text, bool numberLabel) const;
    // Draws a text with its top-left corner at (x, y); a number label with an exponent mark is
    // drawn as mantissa, "·10" and the raised exponent.
    void DrawLabel(QPainter &painter, const QFont &font, int x, int y, const MString &text, bool numberLabel) const;
    // Places a free text of any mode. `area` is the pane (mode 0 and 1) or the picture (mode 2)
    // in the painter's coordinates. False for a world-coordinate text that has scrolled out.
    bool PlaceText(QPainter &painter, const G2dText &text, const QRect &area);
    void ClearColumns(int from, int to);
    void DrawVerticalLine(int column, int pen);

    G2dChannel &channel_;
    ObjectFactoryT<G2dText> texts_;
    QImage background_;
    QImage overlay_;
    QFont labelFont_;
    int pixelsPerInch_ = 96;
    double xUnitsPerMm_ = 1;
    double yUnitsPerMm_ = 1;
    int thinPen_ = 1;
    int thickPen_ = 2;
    double previousX_ = 0;
};
