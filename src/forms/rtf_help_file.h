#pragma once
// A help file (rich text) read into a text view.

#include "foundation/mstring.h"

#include <QString>

class QTextEdit;

// False when the file could not be opened or read; `why` says what was wrong with what was read
// (empty when the file could not be opened).
bool LoadRtfHelpFile(QTextEdit &view, const MString &path, QString &why);
