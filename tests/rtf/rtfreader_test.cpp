/*
 * Tests RtfReader::Read, which parses RTF bytes into a QTextDocument and returns an RtfReadResult
 * with an ok flag and a message, and AppendRun, which adds text with a given format to a document.
 * Snippets cover plain text, Unicode escapes with fallback characters, code pages chosen by the
 * document or by the font charset, skipped destinations and binary data, malformed and oversized
 * input, character and paragraph formats, and tables. Small helpers turn a document back into
 * plain text, the format at a piece of text, or the contents of a table cell, so each result can
 * be compared.
 */
#include "rtf/documentrun.h"
#include "rtf/rtfreader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the reader on a fresh document and returns its plain text; the reader's result is copied
// out only when result is non-null.
QString PlainText(const char *rtf, RtfReadResult *result = nullptr)
{
    QTextDocument doc;
    const RtfReadResult r = RtfReader::Read(QByteArray(rtf), doc);
    if (result)
        *result = r;
    return doc.toPlainText();
}

// The character format at the first occurrence of `text`.
QTextCharFormat FormatAt(QTextDocument &doc, const QString &text)
{
    QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(&doc);
    // charFormat gives the format of the character before the cursor, so the cursor is placed one
    // past the match start to read the first matched character rather than the text before it.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

TEST(RtfReader, TextOfSnippets)
{
    const struct {
        const char *what;
        const char *rtf;
        const char *text; // UTF-8
    } cases[] = {
        {"paragraphs", "{\\rtf1 Hello\\par World}", "Hello\nWorld"},
        {"line and tab", "{\\rtf1 a\\line b\\tab c}", "a\nb\tc"},
        {"escaped symbols", "{\\rtf1 \\\\ \\{ \\}}", "\\ { }"},
        {"line ends are not text", "{\\rtf1 ab\r\ncd}", "abcd"},
        {"unicode with fallback", "{\\rtf1 \\u1055?\\u1088?ivet}", "Прivet"},
        {"fallback as hex escape", "{\\rtf1 \\u1046\\'3fx}", "Жx"},
        {"two fallback characters", "{\\rtf1 \\uc2\\u1046??x}", "Жx"},
        {"no fallback", "{\\rtf1 \\uc0\\u1046 x}", "Жx"},
        {"fallback ends at a group", "{\\rtf1 {\\uc3\\u1046 a}b}", "Жb"},
        {"unicode without a number or below blank", "{\\rtf1 a\\u b\\u0?c}", "abc"},
        {"negative unicode", "{\\rtf1 \\u-200?}", "\xEF\xBC\xB8"},
        {"cp1251 bytes", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "При"},
        {"cp1252 by default", "{\\rtf1 \\'e9}", "é"},
        {"font charset wins", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1 Courier;}}\\f0 \\'cf\\f1 \\'e9}",
         "Пé"},
        {"unknown code page falls back", "{\\rtf1\\ansicpg99999 \\'e9}", "é"},
        {"nested groups", "{\\rtf1 a{b{c}d}e}", "abcde"},
        {"unknown destination skipped", "{\\rtf1 {\\*\\generator Foo 1.0;}vis{\\*\\made {nested} up}ible}", "visible"},
        {"known destinations skipped", "{\\rtf1 {\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}x}", "x"},
        {"picture data skipped", "{\\rtf1 {\\pict\\pngblip 89504e47}y}", "y"},
        {"binary data skipped", "{\\rtf1 a{\\bin4 }}{\\}b}", "ab"},
        {"binary length beyond the end", "{\\rtf1 a\\bin999999 xyz", "a"},
        {"overlong control word", "{\\rtf1 \\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa x}", "x"},
        {"huge parameter", "{\\rtf1 \\fs99999999999999999999 x\\u99999999999?}", "x\xEF\xBF\xBF"},
        {"stray closing brace", "{\\rtf1 a}}b}", "ab"},
        {"truncated escape", "{\\rtf1 a\\'c", "a"},
        {"special characters", "{\\rtf1 \\emdash\\endash\\bullet\\~}", "—–• "}, // toPlainText shows the no-break space as a space
    };
    // Destinations such as \*\generator, \info, \stylesheet and \pict are dropped with their
    // nested groups. \binN skips N raw bytes even when they are braces, and a length past the end
    // stops the text without failing. An overlong control word, an oversized number, stray closing
    // braces and a cut-off escape all still read.
    for (const auto &c : cases) {
        RtfReadResult r;
        EXPECT_EQ(PlainText(c.rtf, &r).toStdString(), c.text) << c.what;
        // These inputs are odd or damaged but still RTF, so every one of them must give ok.
        EXPECT_TRUE(r.ok) << c.what;
    }
}

TEST(RtfReader, FailuresSayWhy)
{
    // Input that does not start as RTF, empty input and input over kMaxInputBytes fail. A
    // truncated document, or one nested deeper than the reader follows, still succeeds. Every case
    // must carry a message, so a message explains repairs as well as failures.
    const struct {
        const char *what;
        QByteArray rtf;
        bool ok;
    } cases[] = {
        {"plain text", "just text", false},
        {"empty", "", false},
        {"truncated document", "{\\rtf1 abc{\\b def", true},
        {"too deep", QByteArray(5000, '{').prepend("{\\rtf1 x") + QByteArray("y"), true},
        {"too large", QByteArray("{\\rtf1 ") + QByteArray(RtfReader::kMaxInputBytes, 'a'), false},
    };
    for (const auto &c : cases) {
        QTextDocument doc;
        // The document starts non-empty, so a failed read can be seen to clear it rather than
        // leave the old text.
        doc.setPlainText("old");
        const RtfReadResult r = RtfReader::Read(c.rtf, doc);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_FALSE(r.message.isEmpty()) << c.what;
        if (!r.ok) {
            // A failed read must leave nothing behind, neither "old" nor partial text.
            EXPECT_TRUE(doc.isEmpty()) << c.what;
        }
    }
    QTextDocument doc;
    RtfReader::Read("{\\rtf1 abc{\\b def", doc);
    EXPECT_EQ(doc.toPlainText(), "abcdef"); // a cut-off document shows what it holds
    // The same document is reused: the second read replaces the first one's text. Groups nested
    // past the limit and closed again must not lose the y that follows them.
    RtfReader::Read(QByteArray(5000, '{').prepend("{\\rtf1 x") + QByteArray(5000, '}') + "y}", doc);
    EXPECT_EQ(doc.toPlainText(), "xy");
}

TEST(RtfReader, CharacterFormats)
{
    QTextDocument doc;
    // \fs counts half-points, so \fs20 is 10 pt and \fs36 is 18 pt. \cf indexes the colour table,
    // whose entry 0 is the empty default, so \cf1 is red, \cf2 blue and \cf9 lies beyond the
    // table. \b0 switches bold off again.
    const RtfReadResult r = RtfReader::Read(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\f0\\fs20 plain {\\b bold}{\\i italic}{\\ul under}\\ulnone  {\\cf1 red}{\\cf2\\fs36 big}{\\cf9 bad}"
        "{\\f1 mono}{\\b\\b0 off}}",
        doc);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    // Formats are looked up by text, so each word in the snippet occurs only once.
    const QTextCharFormat plain = FormatAt(doc, "plain");
    EXPECT_EQ(plain.fontPointSize(), 10);
    EXPECT_NE(plain.fontWeight(), QFont::Bold);
    EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(FormatAt(doc, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatAt(doc, "italic").fontItalic());
    EXPECT_TRUE(FormatAt(doc, "under").fontUnderline());
    EXPECT_EQ(FormatAt(doc, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatAt(doc, "big").foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(FormatAt(doc, "big").fontPointSize(), 18);
    EXPECT_EQ(FormatAt(doc, "bad").foreground().style(), Qt::NoBrush); // index beyond the table
    EXPECT_EQ(FormatAt(doc, "mono").fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_NE(FormatAt(doc, "off").fontWeight(), QFont::Bold);
}

TEST(RtfReader, ParagraphFormats)
{
    QTextDocument doc;
    // Twips are divided by 15, which is 1440 per inch over 96 per inch, so \li300 becomes 20,
    // \fi-150 becomes -10 and \sb60 becomes 4. \pard resets the paragraph properties between the
    // cases.
    ASSERT_TRUE(RtfReader::Read("{\\rtf1 \\qc centre\\par \\pard\\qr right\\par \\pard\\qj\\li300\\ri150\\fi-150\\sb60\\sa120 just\\par"
                                "\\pard left{\\qc\\par}}",
                                doc)
                    .ok);
    const struct {
        int block;
        Qt::Alignment alignment;
        double left, right, first, before, after;
    } cases[] = {
        {0, Qt::AlignHCenter, 0, 0, 0, 0, 0},
        {1, Qt::AlignRight, 0, 0, 0, 0, 0},
        {2, Qt::AlignJustify, 20, 10, -10, 4, 8},
        {3, Qt::AlignHCenter, 0, 0, 0, 0, 0}, // the paragraph takes the properties in force at its \par
    };
    for (const auto &c : cases) {
        const QTextBlockFormat f = doc.findBlockByNumber(c.block).blockFormat();
        EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, c.alignment) << c.block;
        EXPECT_DOUBLE_EQ(f.leftMargin(), c.left) << c.block;
        EXPECT_DOUBLE_EQ(f.rightMargin(), c.right) << c.block;
        EXPECT_DOUBLE_EQ(f.textIndent(), c.first) << c.block;
        EXPECT_DOUBLE_EQ(f.topMargin(), c.before) << c.block;
        EXPECT_DOUBLE_EQ(f.bottomMargin(), c.after) << c.block;
    }
}

// Returns the first table among the root frame's direct children, or null when there is none;
// tables inside other frames are not found.
QTextTable *FirstTable(QTextDocument &doc)
{
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

// Selects from the cell's first to its last cursor position and turns Qt's paragraph separators
// into newlines, so a cell holding two paragraphs reads as "B1\nB2".
QString CellText(QTextTable *table, int row, int column)
{
    QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText().replace(QChar::ParagraphSeparator, '\n');
}

TEST(RtfReader, SimpleTable)
{
    QTextDocument doc;
    // \cellx gives each cell's right edge in twips, \intbl marks paragraphs inside the table,
    // \cell ends a cell and \row a row. A \par inside a cell starts a second paragraph in that
    // cell, and two \cell in a row leave the second cell empty.
    ASSERT_TRUE(RtfReader::Read("{\\rtf1 before\\par"
                                "\\trowd\\cellx1500\\cellx3000\\pard\\intbl {\\b A}\\cell B1\\par B2\\cell\\row"
                                "\\trowd\\cellx1500\\cellx3000\\pard\\intbl C\\cell\\cell\\row"
                                "\\pard after\\par}",
                                doc)
                    .ok);
    QTextTable *table = FirstTable(doc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(CellText(table, 0, 0), "A");
    EXPECT_EQ(CellText(table, 0, 1), "B1\nB2");
    EXPECT_EQ(CellText(table, 1, 0), "C");
    EXPECT_EQ(CellText(table, 1, 1), "");
    // Text before and after the table must stay outside it and in order.
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.startsWith("before\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("after")) << text.toStdString();
    EXPECT_LT(text.indexOf("before"), text.indexOf("A"));
    EXPECT_LT(text.indexOf("C"), text.indexOf("after"));
}

TEST(RtfReader, RaggedAndUnfinishedTables)
{
    // Tables are built from \cell and \row even without \trowd or \cellx. They take the widest
    // row's column count, keep an unclosed last row whose trailing text forms one more cell, and
    // limit the column count to kMaxColumns.
    const struct {
        const char *what;
        const char *rtf;
        int rows, columns;
    } cases[] = {
        {"rows of different widths", "{\\rtf1\\intbl a\\cell\\row\\intbl b\\cell c\\cell d\\cell\\row}", 2, 3},
        {"no row end", "{\\rtf1\\trowd\\cellx100\\intbl a\\cell b", 1, 2},
        {"cells without a row definition", "{\\rtf1 x\\cell y\\cell\\row}", 1, 2},
        {"too many columns", "{\\rtf1\\intbl \\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell"
                             "\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell"
                             "\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell"
                             "\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\cell"
                             "\\cell\\cell\\cell\\cell\\cell\\cell\\cell\\row}", 1, RtfReader::kMaxColumns},
    };
    for (const auto &c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(RtfReader::Read(c.rtf, doc).ok) << c.what;
        QTextTable *table = FirstTable(doc);
        ASSERT_NE(table, nullptr) << c.what;
        EXPECT_EQ(table->rows(), c.rows) << c.what;
        EXPECT_EQ(table->columns(), c.columns) << c.what;
    }
}

TEST(DocumentRun, AppendsFormattedText)
{
    QTextDocument doc;
    ASSERT_TRUE(RtfReader::Read("{\\rtf1 Report\\par}", doc).ok);
    // Both runs go into the empty last paragraph left after \par and join into one line, each with
    // its own bold flag, size and colour.
    AppendRun(doc, "Name: ", true, 9, Qt::black, true, Qt::AlignHCenter);
    AppendRun(doc, "Ivanov", false, 7, QColor(255, 0, 0), false, Qt::AlignHCenter);
    const QTextBlock last = doc.lastBlock();
    EXPECT_EQ(last.text(), "Name: Ivanov");
    // The paragraph takes the alignment passed with the runs.
    EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(FormatAt(doc, "Name").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(doc, "Ivanov").fontPointSize(), 7);
    EXPECT_EQ(FormatAt(doc, "Ivanov").foreground().color(), QColor(255, 0, 0));
}

} // namespace
