#pragma once
// Fonts of the graph engine. Labels use DejaVu Sans from the system's font folder, registered
// once, so a picture looks the same on every machine. Sizes are points at the drawing resolution.

#include <QFont>

// Font style flags of texts and markers.
enum G2dFontStyle : int { g2dBold = 1, g2dItalic = 2, g2dUnderline = 4, g2dStrikeOut = 8 };

// True when text can be drawn: fonts need a QGuiApplication. Without one the engine still draws
// grids, traces and markers but leaves texts out.
bool G2dTextAvailable();

// The label font of `points` points for a picture of `pixelsPerInch`.
QFont G2dFont(double points, int pixelsPerInch, int style = 0);
