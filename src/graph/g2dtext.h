#pragma once
// A free text of a pane: placed in world coordinates, in millimetres within the pane, or in
// millimetres within the whole picture.

#include "foundation/mstring.h"

// Alignment flags of a text.
enum G2dTextAlign : unsigned char {
    g2dLeft = 1,
    g2dHCentre = 2,
    g2dRight = 4,
    g2dTop = 8,
    g2dVCentre = 0x10,
    g2dBottom = 0x20,
};

// Placement modes of a text.
enum G2dTextMode : int { g2dWorld = 0, g2dPaneMm = 1, g2dPictureMm = 2 };

class G2dText {
public:
    G2dText() = default;
    G2dText(const MString &text, unsigned char flags, double x, double y, int mode, int colour)
        : text(text), x(x), y(y), flags(flags), mode(mode), colour(colour)
    {
    }

    MString text;
    double x = 0;
    double y = 0;
    unsigned char flags = g2dLeft | g2dTop;
    int mode = g2dPaneMm;
    int colour = 0;
    int fontSize = 8;  // points
    int fontStyle = 0; // G2dFontStyle flags
};
