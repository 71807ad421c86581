#pragma once
// Small value types and arithmetic shared by the graph engine: points, pens, colours and the
// rounding rules every pixel position follows.

#include <QColor>

#include <cmath>
#include <cstdint>

struct G2dPoint {
    double x = 0;
    double y = 0;
    bool segmentStart = false; // no line joins this point to the one before it
};

// Element 0 of each playback-buffer row is a header: x = count of buffered points, y = newest X.
struct G2dBufPoint {
    double x = 0;
    double y = 0;
};

// A queued pen change of a trace.
struct G2dLinePen {
    double widthMm = 0;
    int colour = 0;
    double startX = 0;
};

// Scroll modes of a channel.
enum G2dScrollMode : int { g2dPage = 0, g2dScroll = 1, g2dSweep = 2 };

// Colours are kept as 0x00BBGGRR values, the form the settings store them in.
inline QColor G2dColour(int value)
{
    const auto v = static_cast<uint32_t>(value);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

namespace g2d {

// Conversions saturate instead of overflowing, so a wild sample can never reach undefined
// behaviour; NaN counts as 0.
inline int64_t Trunc(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lim = 4e18;
    return static_cast<int64_t>(v < -lim ? -lim : (v > lim ? lim : v));
}

// "Round": add one half and truncate toward zero.
inline int64_t Round(double v) { return Trunc(v + 0.5); }

// A pixel coordinate for the painter: far outside any picture is as good as anywhere outside it,
// and keeps the painter from walking millions of pixels.
inline int Px(int64_t v)
{
    constexpr int64_t lim = 10'000'000;
    return static_cast<int>(v < -lim ? -lim : (v > lim ? lim : v));
}

// Remainder in [0, m) for any sign of a; m > 0.
inline int Mod(int64_t a, int m)
{
    if (m <= 0)
        return 0;
    const int64_t r = a % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

constexpr double kMmPerInch = 25.4;
constexpr double kInchPerMm = 0.0393700787;

} // namespace g2d
