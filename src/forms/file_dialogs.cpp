/*
 * Turns the program's pipe-separated filter strings into Qt's form and runs a save dialog over a
 * FileDialogRequest, copying the chosen path back.
 */
#include "forms/file_dialogs.h"

#include "forms/qt_text.h"

#include <QFileDialog>
#include <QStringList>

// Works on caption/pattern pairs; a trailing caption without a pattern is dropped. Example:
// "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*)". An empty filter yields one part
// and thus an empty string.
QString QtFilter(const MString &filter)
{
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Only a pattern of exactly "*.*" becomes "*", so files without an extension are offered
        // too.
        if (patterns == QStringLiteral("*.*"))
            patterns = QStringLiteral("*");
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

bool AskSaveFile(QWidget *parent, const char *name, const FileDialogRequest &request, MString &path)
{
    QFileDialog dialog(parent, ToQString(request.title), ToQString(request.folder), QtFilter(request.filter));
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.defaultExtension.IsEmpty())
        dialog.setDefaultSuffix(ToQString(request.defaultExtension).mid(1));
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.fileName.IsEmpty())
        dialog.selectFile(ToQString(request.fileName));
    // selectedFiles is checked as well, so that front() is never called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = FromQString(dialog.selectedFiles().front());
    return true;
}
