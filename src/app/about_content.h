#pragma once
// What the about page "О программе" shows, as plain items the animation player lays out: the
// corner texts and the watermark that stay put, and the column that scrolls (titles, the two
// description paragraphs, the attachment's picture, its characteristics, the acknowledgements).

#include "foundation/mstring.h"

#include <functional>
#include <vector>

struct AboutItem {
    enum class Kind { Text, Picture, TableRow };
    enum class Align { Left, Centre, Right };

    Kind kind = Kind::Text;
    MString text;        // a picture's file name for Kind::Picture; a row's label
    MString value;       // a table row's value (right-aligned, bold)
    Align align = Align::Centre;
    int fontSize = 14;
    int colour = 0;      // 0x00BBGGRR
    bool bold = false;
    // Fixed items stand at (x, y) in pixels; the rest follow one another in the scrolling column.
    bool fixed = false;
    int x = 0;
    int y = 0;
    bool atBottom = false; // a fixed picture centred at the bottom edge
};

namespace about {

inline constexpr int kSilver = 12632256;
inline constexpr int kGreen = 32768;
inline constexpr int kRed = 255;
inline constexpr int kWatermark = 16443110;
inline constexpr int kCream = 0xE6F5FA; // 0x00BBGGRR of a warm cream
inline constexpr int kUpperWave = 16768220;
inline constexpr int kLowerWave = 14483420;

inline constexpr const char16_t *kDevicePicture = u"device.svg";
inline constexpr const char16_t *kLogoPicture = u"corvanta.svg";

// The page's items for a paint box of `width` x `height` pixels; texts pass through `translate`.
std::vector<AboutItem> Items(int width, int height, const MString &versionText,
                             const std::function<MString(const MString &)> &translate);

} // namespace about
