#pragma once
// A vertical marker line of a channel, at a world X or at a fixed pixel column, with an upright
// text and optionally the signal level under it.

#include "foundation/mstring.h"

class G2dMarker {
public:
    double x = 0; // world X, or a pixel column when pixelFixed
    MString text;
    int colour = 255;
    int fontSize = 0; // 0 = from the line width
    bool pixelFixed = false;
    bool visible = true;
    bool showLevel = true;
    float widthMm = 0.5f;

    // Derived at every draw.
    double worldX = 0;
    double level = 0;
    int column = 0;
};
