/*
 * Moves a cursor to the document's end, optionally opens a new paragraph, aligns that paragraph
 * and inserts the text in one character format.
 */
#include "rtf/documentrun.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

void AppendRun(QTextDocument &document, const QString &text, bool newLine, int size, const QColor &colour, bool bold,
               Qt::Alignment alignment)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    // A size of zero or below falls back to 9 points.
    format.setFontPointSize(size > 0 ? size : 9);
    format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    if (newLine)
        cursor.insertBlock();
    QTextBlockFormat block = cursor.blockFormat();
    block.setAlignment(alignment);
    cursor.setBlockFormat(block);
    cursor.insertText(text, format);
}
