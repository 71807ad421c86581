/*
 * Reads a rich-text help file into a text view's document through RtfReader.
 */
#include "forms/rtf_help_file.h"

#include "forms/qt_text.h"
#include "rtf/rtfreader.h"

#include <QFile>
#include <QTextEdit>

bool LoadRtfHelpFile(QTextEdit &view, const MString &path, QString &why)
{
    QFile file(ToQString(path));
    // Oversized or unopenable files fail with why left unchanged.
    if (file.size() > RtfReader::kMaxInputBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const RtfReadResult result = RtfReader::Read(file.readAll(), *view.document());
    if (!result.ok)
        why = result.message;
    return result.ok;
}
