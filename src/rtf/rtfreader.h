#pragma once
// A small RTF reader for the help texts and the contour report: groups, font and colour tables,
// paragraphs and line breaks, bold/italic/underline, sizes and colours, alignment, indents and spacing,
// \uN with its fallback, \'hh in the document's code page and simple tables. Everything else is
// skipped. Bad input never crashes or hangs it: depth, size and paragraph counts are bounded.

#include <QByteArray>
#include <QString>

class QTextDocument;

struct RtfReadResult {
    bool ok = false;  // false: nothing was read (the document is left empty)
    QString message;  // why it failed, or what was wrong with a document that was still read
};

class RtfReader {
public:
    static constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxParagraphs = 100'000;
    static constexpr int kMaxColumns = 64;
    static constexpr int kMaxTableCells = 20'000;

    // Replaces the document's content by the RTF's.
    static RtfReadResult Read(const QByteArray &rtf, QTextDocument &document);
    // Whether the bytes start like an RTF document ("{\rtf" after optional blanks).
    static bool LooksLikeRtf(const QByteArray &bytes);
};
