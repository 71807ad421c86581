/*
 * Registers the DejaVu Sans faces from a fixed folder on first use and builds label fonts whose
 * point size is turned into pixels at the target resolution.
 */
#include "graph/g2dfonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const char *const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

QString LabelFamily()
{
    // call_once runs the registration a single time even if several threads ask; later calls just
    // return the family.
    static std::once_flag once;
    static QString family = QStringLiteral("DejaVu Sans");
    std::call_once(once, [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) + "DejaVuSans.ttf");
        QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) + "DejaVuSans-Bold.ttf");
        QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) + "DejaVuSans-Oblique.ttf");
        QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) + "DejaVuSans-BoldOblique.ttf");
        // If the regular face fails to load, the literal family name is kept.
        if (id >= 0) {
            const QStringList names = QFontDatabase::applicationFontFamilies(id);
            if (!names.isEmpty())
                family = names.front();
        }
    });
    return family;
}

} // namespace

// qobject_cast tells a GUI application apart from a plain QCoreApplication or no application at
// all.
bool G2dTextAvailable() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

QFont G2dFont(double points, int pixelsPerInch, int style)
{
    QFont font(LabelFamily());
    // Pixel sizes from the picture's own resolution: the same text is the same millimetres tall
    // on the screen, a picture and a printed page.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * pixelsPerInch / 72.0))));
    font.setBold((style & g2dBold) != 0);
    font.setItalic((style & g2dItalic) != 0);
    font.setUnderline((style & g2dUnderline) != 0);
    font.setStrikeOut((style & g2dStrikeOut) != 0);
    // No font merging keeps missing glyphs from being taken from other fonts.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
