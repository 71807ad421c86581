#pragma once
// Appends a formatted piece of text to a document, as the report's additional block is added
// after the report itself.

#include <QColor>
#include <QString>
#include <Qt>

class QTextDocument;

// With `newLine` the text starts a new paragraph, else it continues the last one. The paragraph
// takes `alignment`; the added characters take the size (points), colour and weight.
void AppendRun(QTextDocument &document, const QString &text, bool newLine, int size, const QColor &colour, bool bold,
               Qt::Alignment alignment);
