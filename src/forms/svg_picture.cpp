/*
 * Renders an SVG from the data folder's pictures into a transparent image fitted to a box.
 */
#include "forms/svg_picture.h"

#include "forms/qt_text.h"

#include <QPainter>
#include <QSvgRenderer>

QImage SvgPicture(const Application &app, const MString &name, QSize box)
{
    QSvgRenderer renderer(ToQString(app.Locations().DataFolder + u"pictures/" + name));
    if (!renderer.isValid() || box.isEmpty())
        return QImage();
    // The aspect ratio is kept: for example, a 200x100 drawing in a 50x50 box becomes 50x25.
    const QSize size = renderer.defaultSize().scaled(box, Qt::KeepAspectRatio);
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}
