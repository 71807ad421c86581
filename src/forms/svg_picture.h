#pragma once
// The program's drawings (SVG files in the data folder's "pictures") as images of a given size.

#include "app/application.h"

#include <QImage>
#include <QSize>

// The picture `name` from the data folder scaled to fit `box`, keeping its proportions; a null
// image when the file is missing or unreadable.
QImage SvgPicture(const Application &app, const MString &name, QSize box);
