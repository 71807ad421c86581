/*
 * Reads an RTF byte stream into a QTextDocument in two passes. Parser::Run scans the bytes once,
 * keeping a stack of group states for character, paragraph and destination settings, and builds a
 * model of blocks, each either a paragraph of formatted runs or a table of rows and cells. Text
 * bytes are held back and decoded together with the active font's or the document's code page.
 * Font and colour tables fill lookups that Render consults when it writes the model out. Limits on
 * depth, paragraphs, columns and cells trim or stop the read, and what was read up to then is
 * still rendered.
 */
#include "rtf/rtfreader.h"

#include "platform/codepage.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableCell>
#include <QTextTableFormat>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Twips per layout unit: the document lays out at 96 units per inch, RTF measures 1440 per inch.
constexpr double kTwipsPerUnit = 15.0;
constexpr int kMaxTwips = 31680; // 22 inches, the largest page RTF writers produce
constexpr int kDefaultCodePage = 1252;

// Keeps a \ansicpg value only when it is in the list below; anything else, 0 and negatives
// included, becomes 1252.
int CodePageOrDefault(int cp)
{
    static constexpr int known[] = {437,  850,  866,  874,  932,  936,  949,  950,  1250,  1251,
                                    1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000, 65001};
    return std::find(std::begin(known), std::end(known), cp) != std::end(known) ? cp : kDefaultCodePage;
}

// \fcharset to code page; 0 when the font follows the document's code page.
int CharsetCodePage(int charset)
{
    // Unlisted charsets, and the -1 of an entry without \fcharset, land in the default case.
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

// Where text read in the current group goes: into the body, nowhere, or into the font or colour
// table being collected.
enum class Dest { Text, Skip, FontTable, ColorTable };

// Character settings of a group, compared whole to decide whether text joins the previous run and
// whether pending bytes must be decoded first.
struct CharFormat {
    int font = -1;
    int halfPoints = 24;
    int colour = 0; // colour table index; an entry without components is the automatic colour
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const CharFormat &) const = default;
};

// Paragraph settings, in twips until BlockFormatFor converts them; inTable sends a finished
// paragraph into the current cell instead of a block of its own.
struct ParaFormat {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;  // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0; // twips
    int spaceAfter = 0;
    bool inTable = false;
};

// Saved whole on each '{' and restored on the matching '}', so every setting made inside a group
// ends with it.
struct GroupState {
    CharFormat chr;
    ParaFormat para;
    Dest dest = Dest::Text;
    int unicodeSkip = 1; // \ucN: fallback characters after each \uN
};

struct Run {
    QString text;
    CharFormat format;
};

struct Paragraph {
    std::vector<Run> runs;
    ParaFormat format;
    bool Empty() const { return runs.empty(); }
};

struct Cell {
    std::vector<Paragraph> paragraphs;
};

struct Row {
    std::vector<Cell> cells;
    std::vector<int> rightEdges; // twips, from \cellx
};

// One entry of the output order: a body paragraph, or with isTable a run of consecutive rows.
struct Block {
    bool isTable = false;
    Paragraph paragraph;
    std::vector<Row> rows;
};

struct Font {
    QString name;
    int codePage = 0;
};

struct FontEntry {
    int number = -1;
    std::string nameBytes;
    int charset = -1;
};

// Narrows a parameter into [lo, hi] without overflow; 10000000000 with the half-int bounds gives
// 1073741823.
int ClampInt(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

// Holds all state for one document; Run is meant to be called once, and the input must outlive the
// parser since only a reference to it is kept.
class Parser {
public:
    explicit Parser(const QByteArray &data) : data_(data) {}

    RtfReadResult Run(QTextDocument &document);

private:
    // Reading
    void HandleControlWord(const std::string &word, bool hasParam, long long param);
    void HandleControlSymbol(char c);
    void HandleByte(unsigned char b);
    void HandleText(const QString &text);
    bool ConsumeFallback();
    void FlushBytes();
    void OpenGroup();
    void CloseGroup();

    // Building
    void EndParagraph();
    void EndCell();
    void EndRow();
    void CloseTable();
    void FinishFontEntry();
    int CurrentCodePage() const;
    bool AtParagraphLimit() const { return paragraphs_ >= RtfReader::kMaxParagraphs; }

    // Output
    void Render(QTextDocument &document) const;
    QTextCharFormat CharFormatFor(const CharFormat &f) const;
    static QTextBlockFormat BlockFormatFor(const ParaFormat &f);
    void WriteParagraphs(QTextCursor &cursor, const std::vector<Paragraph> &paragraphs, bool firstUsesBlock) const;

    const QByteArray &data_;
    qsizetype pos_ = 0;

    GroupState state_;
    std::vector<GroupState> stack_;
    int skippedDepth_ = 0; // groups nested beyond the depth limit, read over without state
    int skipFallback_ = 0;

    int docCodePage_ = kDefaultCodePage;
    int defaultFont_ = -1;
    std::map<int, Font> fonts_;
    FontEntry fontEntry_;
    std::vector<QColor> colours_;
    // Components of the colour entry being read; -1 means not given.
    std::array<int, 3> colourParts_{-1, -1, -1};

    // Text bytes not yet decoded, with the code page and format they arrived under; decoding them
    // together lets a multi-byte character written as several \'hh escapes come out whole.
    std::string pendingBytes_;
    int pendingCodePage_ = kDefaultCodePage;
    CharFormat pendingFormat_;

    Paragraph paragraph_;
    Cell cell_;
    Row row_;
    // Right cell edges from \cellx since the last \trowd, copied into each finished row.
    std::vector<int> rowDefinition_;
    std::vector<Row> table_;
    std::vector<Block> blocks_;
    int paragraphs_ = 0;
    int tableCells_ = 0;
    bool stopped_ = false;
    QString stopReason_;
};

RtfReadResult Parser::Run(QTextDocument &document)
{
    const qsizetype n = data_.size();
    const char *d = data_.constData();
    while (pos_ < n && !stopped_) {
        const unsigned char c = static_cast<unsigned char>(d[pos_]);
        // skippedDepth_ counts braces from the one that hit the depth limit; a backslash takes the
        // next byte with it so \{ and \} do not count, and reaching 0 ends the skip without
        // touching stack_.
        if (skippedDepth_ > 0) {
            // Too deep to keep state for: read over it, counting braces only.
            if (c == '\\' && pos_ + 1 < n)
                ++pos_;
            else if (c == '{')
                ++skippedDepth_;
            else if (c == '}')
                --skippedDepth_;
            ++pos_;
            continue;
        }
        // Pending bytes are decoded before the group changes, and any fallback still owed ends at
        // the brace.
        if (c == '{') {
            FlushBytes();
            skipFallback_ = 0;
            OpenGroup();
            ++pos_;
        } else if (c == '}') {
            FlushBytes();
            skipFallback_ = 0;
            CloseGroup();
            ++pos_;
        } else if (c == '\\') {
            ++pos_;
            if (pos_ >= n)
                break;
            const unsigned char next = static_cast<unsigned char>(d[pos_]);
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
                std::string word;
                // Only the first 32 letters form the word; a longer word then matches nothing in
                // HandleControlWord.
                while (pos_ < n && word.size() < 32 && std::isalpha(static_cast<unsigned char>(d[pos_])))
                    word += d[pos_++];
                while (pos_ < n && std::isalpha(static_cast<unsigned char>(d[pos_])))
                    ++pos_; // overlong words are not ours to know
                bool hasParam = false, negative = false;
                long long param = 0;
                // A minus counts only when a digit follows, so \li- has no parameter.
                if (pos_ < n && d[pos_] == '-' && pos_ + 1 < n && std::isdigit(static_cast<unsigned char>(d[pos_ + 1]))) {
                    negative = true;
                    ++pos_;
                }
                while (pos_ < n && std::isdigit(static_cast<unsigned char>(d[pos_]))) {
                    hasParam = true;
                    // Digits past 10000000000 are consumed but no longer added, which keeps param
                    // far from overflow before ClampInt narrows it.
                    if (param < 10'000'000'000LL)
                        param = param * 10 + (d[pos_] - '0');
                    ++pos_;
                }
                if (negative)
                    param = -param;
                if (pos_ < n && d[pos_] == ' ')
                    ++pos_;
                if (word != "u" && word != "bin" && ConsumeFallback())
                    continue;
                // Pending text is decoded first so it lands in the paragraph before a \par or
                // \cell this word may end.
                FlushBytes();
                HandleControlWord(word, hasParam, param);
            } else if (next == '\'') {
                ++pos_;
                int value = 0, digits = 0;
                while (digits < 2 && pos_ < n && std::isxdigit(static_cast<unsigned char>(d[pos_]))) {
                    const char h = d[pos_++];
                    // OR with 0x20 lower-cases a hex letter, so \'E9 and \'e9 both give 233.
                    value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (digits < 2)
                    value = -1; // a cut-off escape stands for nothing
                // No flush here: the byte joins the pending bytes, so a double-byte character
                // written as two escapes is decoded as one.
                if (ConsumeFallback() || value < 0)
                    continue;
                HandleByte(static_cast<unsigned char>(value));
            } else {
                ++pos_;
                if (ConsumeFallback())
                    continue;
                FlushBytes();
                HandleControlSymbol(static_cast<char>(next));
            }
        } else {
            ++pos_;
            // Raw line breaks are not text in RTF and do not count as fallback characters.
            if (c == '\r' || c == '\n')
                continue;
            if (ConsumeFallback())
                continue;
            HandleByte(c);
        }
    }
    FlushBytes();

    QString problem;
    if (stopped_)
        problem = stopReason_;
    else if (!stack_.empty() || skippedDepth_ > 0)
        problem = QStringLiteral("the document ends inside %1 open groups").arg(stack_.size() + skippedDepth_);

    // What was read so far is shown, also from a cut-off document.
    if (!paragraph_.Empty() || !cell_.paragraphs.empty() || !row_.cells.empty()) {
        // Open cell or row content means a table was cut off, so it is closed as a row and its
        // text kept; otherwise the last paragraph, which had no \par, becomes a block.
        if (state_.para.inTable || !row_.cells.empty() || !cell_.paragraphs.empty()) {
            EndCell();
            EndRow();
        } else {
            EndParagraph();
        }
    }
    CloseTable();
    Render(document);
    // Success is reported even with a problem, since the document holds what was read.
    return {true, problem};
}

bool Parser::ConsumeFallback()
{
    if (skipFallback_ <= 0)
        return false;
    --skipFallback_;
    return true;
}

void Parser::OpenGroup()
{
    // At the depth limit no state is pushed; Run reads over the group by counting braces instead.
    if (static_cast<int>(stack_.size()) >= RtfReader::kMaxDepth) {
        skippedDepth_ = 1;
        return;
    }
    stack_.push_back(state_);
}

void Parser::CloseGroup()
{
    // A font entry written as its own group without a closing ';' is finished at its '}'.
    if (state_.dest == Dest::FontTable)
        FinishFontEntry();
    if (stack_.empty())
        return; // a stray closing brace changes nothing
    const Dest leaving = state_.dest;
    state_ = stack_.back();
    stack_.pop_back();
    if (leaving == Dest::FontTable && state_.dest != Dest::FontTable)
        fontEntry_ = FontEntry();
}

// The current font's charset decides the code page; fonts without one, and unknown font numbers,
// use the document's.
int Parser::CurrentCodePage() const
{
    const auto it = fonts_.find(state_.chr.font);
    if (it != fonts_.end() && it->second.codePage != 0)
        return it->second.codePage;
    return docCodePage_;
}

void Parser::HandleByte(unsigned char b)
{
    if (state_.dest == Dest::Skip)
        return;
    if (state_.dest == Dest::ColorTable) {
        // A ';' closes an entry: with no component given it becomes an invalid QColor, the
        // automatic colour; missing components count as 0, so \red255; gives (255, 0, 0). Past
        // 4096 entries the parts are still reset.
        if (b == ';') {
            if (colours_.size() < 4096) {
                if (colourParts_[0] < 0 && colourParts_[1] < 0 && colourParts_[2] < 0)
                    colours_.push_back(QColor());
                else
                    colours_.push_back(QColor(std::max(colourParts_[0], 0), std::max(colourParts_[1], 0),
                                              std::max(colourParts_[2], 0)));
            }
            colourParts_ = {-1, -1, -1};
        }
        return;
    }
    if (state_.dest == Dest::FontTable) {
        if (b == ';')
            FinishFontEntry();
        else if (fontEntry_.nameBytes.size() < 256)
            fontEntry_.nameBytes += static_cast<char>(b);
        return;
    }
    // A tab bypasses the byte buffer, so pending text is flushed first to keep the order.
    if (b == '\t') {
        FlushBytes();
        HandleText(QStringLiteral("\t"));
        return;
    }
    if (b < 0x20 || b == 0x7F)
        return;
    const int cp = CurrentCodePage();
    // A change of code page or format since the pending bytes began decodes them first, so each
    // batch has one of each.
    if (!pendingBytes_.empty() && (cp != pendingCodePage_ || !(state_.chr == pendingFormat_)))
        FlushBytes();
    pendingCodePage_ = cp;
    pendingFormat_ = state_.chr;
    pendingBytes_ += static_cast<char>(b);
}

void Parser::FlushBytes()
{
    if (pendingBytes_.empty())
        return;
    std::u16string wide = codepage::toUtf16(pendingBytes_.data(), pendingBytes_.size(),
                                            static_cast<unsigned>(pendingCodePage_));
    // When decoding gives nothing, the bytes are decoded again with code page 1252.
    if (wide.empty())
        wide = codepage::toUtf16(pendingBytes_.data(), pendingBytes_.size(), kDefaultCodePage);
    pendingBytes_.clear();
    const CharFormat current = state_.chr;
    // The pending format is put in place around HandleText, because HandleByte may flush only
    // after the format has changed.
    state_.chr = pendingFormat_;
    HandleText(QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())));
    state_.chr = current;
}

void Parser::HandleText(const QString &text)
{
    if (state_.dest != Dest::Text || text.isEmpty())
        return;
    // Text in the same format as the last run extends it, so a paragraph has no more runs than
    // format changes.
    if (!paragraph_.runs.empty() && paragraph_.runs.back().format == state_.chr)
        paragraph_.runs.back().text += text;
    else
        paragraph_.runs.push_back({text, state_.chr});
}

void Parser::FinishFontEntry()
{
    // Entries with no \f number are dropped and at most 4096 fonts are kept; a repeated number
    // replaces the earlier font.
    if (fontEntry_.number >= 0 && fonts_.size() < 4096) {
        std::string name = fontEntry_.nameBytes;
        while (!name.empty() && (name.back() == ' ' || name.back() == ';'))
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        const int cp = CharsetCodePage(fontEntry_.charset);
        // The name is decoded with its charset's code page, or the document's when the charset
        // maps to 0.
        const std::u16string wide = codepage::toUtf16(name.data(), name.size(),
                                                      static_cast<unsigned>(cp ? cp : docCodePage_));
        fonts_[fontEntry_.number] = {QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())), cp};
    }
    fontEntry_ = FontEntry();
}

void Parser::HandleControlSymbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    // Escaped backslashes and braces go through HandleByte as literal bytes, so they also reach
    // font names and the colour table.
    case '}': HandleByte(static_cast<unsigned char>(c)); break;
    case '~': HandleText(QString(QChar(0x00A0))); break;
    case '_': HandleText(QString(QChar(0x2011))); break;
    case '*': state_.dest = Dest::Skip; break; // destinations we do not know are skipped whole
    case '\r':
    // A backslash before a raw line break ends the paragraph like \par.
    case '\n': HandleControlWord("par", false, 0); break;
    case '\t': HandleText(QStringLiteral("\t")); break;
    default: break; // \- optional hyphen, \: index entries, \| formulas
    }
}

void Parser::HandleControlWord(const std::string &w, bool hasParam, long long param)
{
    // on is true for a bare word or any nonzero value, so \b and \b1 set bold and \b0 clears it.
    const int p = ClampInt(param, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
    const bool on = !hasParam || param != 0;

    // Handled before the destination checks so the bytes are skipped in skipped groups too; \bin-5
    // skips nothing and a count past the end stops at the end.
    if (w == "bin") {
        // Binary data: its bytes are not RTF and must not be read as such.
        const qsizetype left = data_.size() - pos_;
        pos_ += static_cast<qsizetype>(std::clamp<long long>(param, 0, left));
        return;
    }
    if (w == "u") {
        if (!hasParam)
            return; // not a character at all
        const char16_t unit = static_cast<char16_t>(static_cast<uint16_t>(static_cast<int16_t>(p)));
        if (unit == u'\t')
            HandleText(QStringLiteral("\t"));
        else if (unit >= 0x20)
            HandleText(QString(QChar(unit)));
        // Set even when the character is dropped, since its fallback follows regardless.
        skipFallback_ = state_.unicodeSkip;
        return;
    }
    if (w == "uc") {
        state_.unicodeSkip = std::clamp(p, 0, 16);
        return;
    }

    if (state_.dest == Dest::Skip)
        return;
    if (state_.dest == Dest::FontTable) {
        // \f finishes the previous entry before starting a new one, so an entry missing its ';' is
        // still recorded.
        if (w == "f") {
            FinishFontEntry();
            fontEntry_.number = std::max(p, 0);
        } else if (w == "fcharset") {
            fontEntry_.charset = p;
        } else if (w == "falt" || w == "panose" || w == "fname") {
            state_.dest = Dest::Skip;
        }
        return;
    }
    if (w == "fonttbl") {
        state_.dest = Dest::FontTable;
        fontEntry_ = FontEntry();
        return;
    }
    if (state_.dest == Dest::ColorTable) {
        if (w == "red")
            colourParts_[0] = std::clamp(p, 0, 255);
        else if (w == "green")
            colourParts_[1] = std::clamp(p, 0, 255);
        else if (w == "blue")
            colourParts_[2] = std::clamp(p, 0, 255);
        return;
    }
    if (w == "colortbl") {
        state_.dest = Dest::ColorTable;
        // A later colour table replaces the earlier one.
        colours_.clear();
        colourParts_ = {-1, -1, -1};
        return;
    }

    // Destinations whose text is not body text; each makes the rest of its group skipped, as \*
    // does for unknown ones.
    static const char *const skipped[] = {
        "stylesheet", "info",      "pict",       "object",     "header",     "headerl",    "headerr",
        "headerf",    "footer",    "footerl",    "footerr",    "footerf",    "footnote",   "annotation",
        "fldinst",    "themedata", "colorschememapping",       "datastore",  "listtable",  "listoverridetable",
        "rsidtbl",    "generator", "latentstyles", "xmlnstbl", "mmathPr",    "filetbl",    "revtbl",
        "userprops",  "docvar",    "bkmkstart",  "bkmkend",    "shp",        "shpinst",    "nonshppict",
        "xe",         "tc",        "txe",        "atnid",      "atnauthor",  "private",    "objdata",
        "pgdsctbl",   "protusertbl", "wgrffmtfilter", "ftnsep", "ftnsepc",   "ftncn",      "aftnsep",
        "aftnsepc",   "aftncn",    "template",   "listtext",   "pntxta",     "pntxtb",     "blipuid",
        "macpict",    "wmetafile", "dibitmap",   "wbitmap",    "comment",    "title",      "author",
        "operator",   "subject",   "keywords",   "doccomm",    "company"};
    for (const char *s : skipped) {
        if (w == s) {
            state_.dest = Dest::Skip;
            return;
        }
    }

    if (w == "ansicpg") {
        docCodePage_ = CodePageOrDefault(p);
    } else if (w == "deff") {
        defaultFont_ = p;
        state_.chr.font = p;
    } else if (w == "par" || w == "page") {
        EndParagraph();
    } else if (w == "line") {
        HandleText(QString(QChar(QChar::LineSeparator)));
    } else if (w == "tab") {
        HandleText(QStringLiteral("\t"));
    } else if (w == "emdash") {
        HandleText(QString(QChar(0x2014)));
    } else if (w == "endash") {
        HandleText(QString(QChar(0x2013)));
    } else if (w == "bullet") {
        HandleText(QString(QChar(0x2022)));
    } else if (w == "lquote") {
        HandleText(QString(QChar(0x2018)));
    } else if (w == "rquote") {
        HandleText(QString(QChar(0x2019)));
    } else if (w == "ldblquote") {
        HandleText(QString(QChar(0x201C)));
    } else if (w == "rdblquote") {
        HandleText(QString(QChar(0x201D)));
    } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
        HandleText(QStringLiteral(" "));
    } else if (w == "pard") {
        state_.para = ParaFormat();
    } else if (w == "plain") {
        state_.chr = CharFormat();
        state_.chr.font = defaultFont_;
    } else if (w == "b") {
        state_.chr.bold = on;
    } else if (w == "i") {
        state_.chr.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw") {
        state_.chr.underline = on;
    } else if (w == "ulnone") {
        state_.chr.underline = false;
    } else if (w == "fs") {
        // Half-points from 2 through 3276; a bare \fs restores 24, which is 12 points.
        state_.chr.halfPoints = hasParam ? std::clamp(p, 2, 3276) : 24;
    } else if (w == "cf") {
        state_.chr.colour = std::max(p, 0);
    } else if (w == "f") {
        state_.chr.font = p;
    } else if (w == "ql") {
        state_.para.alignment = Qt::AlignLeft;
    } else if (w == "qc") {
        state_.para.alignment = Qt::AlignHCenter;
    } else if (w == "qr") {
        state_.para.alignment = Qt::AlignRight;
    } else if (w == "qj") {
        state_.para.alignment = Qt::AlignJustify;
    } else if (w == "li") {
        state_.para.leftIndent = std::clamp(p, -kMaxTwips, kMaxTwips);
    } else if (w == "ri") {
        state_.para.rightIndent = std::clamp(p, -kMaxTwips, kMaxTwips);
    } else if (w == "fi") {
        state_.para.firstIndent = std::clamp(p, -kMaxTwips, kMaxTwips);
    } else if (w == "sb") {
        state_.para.spaceBefore = std::clamp(p, 0, kMaxTwips);
    } else if (w == "sa") {
        state_.para.spaceAfter = std::clamp(p, 0, kMaxTwips);
    } else if (w == "intbl") {
        state_.para.inTable = true;
    } else if (w == "trowd") {
        rowDefinition_.clear();
    } else if (w == "cellx") {
        if (static_cast<int>(rowDefinition_.size()) < RtfReader::kMaxColumns)
            rowDefinition_.push_back(std::clamp(p, 0, kMaxTwips));
    } else if (w == "cell" || w == "nestcell") {
        EndCell();
    } else if (w == "row" || w == "nestrow") {
        EndRow();
    }
}

void Parser::EndParagraph()
{
    // At the limit nothing more is added and Run stops before its next byte.
    if (AtParagraphLimit()) {
        stopped_ = true;
        stopReason_ = QStringLiteral("more than %1 paragraphs; the rest is left out").arg(RtfReader::kMaxParagraphs);
        return;
    }
    ++paragraphs_;
    paragraph_.format = state_.para;
    // A table paragraph goes into the current cell; any other first closes a table in progress so
    // blocks_ keeps reading order. Empty paragraphs are kept as blank lines.
    if (state_.para.inTable) {
        cell_.paragraphs.push_back(std::move(paragraph_));
    } else {
        CloseTable();
        Block block;
        block.paragraph = std::move(paragraph_);
        blocks_.push_back(std::move(block));
    }
    paragraph_ = Paragraph();
}

void Parser::EndCell()
{
    // The paragraph is added unless it is empty and the cell already has some, so \par\cell adds
    // nothing while an empty cell still gets one empty paragraph.
    if (!paragraph_.Empty() || cell_.paragraphs.empty()) {
        paragraph_.format = state_.para;
        cell_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = Paragraph();
        ++paragraphs_;
    }
    if (static_cast<int>(row_.cells.size()) < RtfReader::kMaxColumns) {
        row_.cells.push_back(std::move(cell_));
    } else {
        // Beyond the widest table we lay out, the text joins the last cell.
        auto &last = row_.cells.back().paragraphs;
        for (Paragraph &p : cell_.paragraphs)
            last.push_back(std::move(p));
    }
    cell_ = Cell();
    // Cells count across all tables; passing kMaxTableCells or the paragraph limit stops the read
    // after this cell.
    if (++tableCells_ > RtfReader::kMaxTableCells || AtParagraphLimit()) {
        stopped_ = true;
        stopReason_ = QStringLiteral("the tables are too large; the rest is left out");
    }
}

void Parser::EndRow()
{
    // Text after the last \cell becomes one more cell.
    if (!paragraph_.Empty() || !cell_.paragraphs.empty())
        EndCell();
    if (row_.cells.empty())
        return;
    row_.rightEdges = rowDefinition_;
    table_.push_back(std::move(row_));
    row_ = Row();
}

void Parser::CloseTable()
{
    // A row never ended by \row is kept, with the current edges.
    if (!row_.cells.empty()) {
        row_.rightEdges = rowDefinition_;
        table_.push_back(std::move(row_));
        row_ = Row();
    }
    if (table_.empty())
        return;
    Block block;
    block.isTable = true;
    block.rows = std::move(table_);
    table_.clear();
    blocks_.push_back(std::move(block));
}

QTextCharFormat Parser::CharFormatFor(const CharFormat &f) const
{
    QTextCharFormat fmt;
    const auto font = fonts_.find(f.font);
    if (font != fonts_.end() && !font->second.name.isEmpty())
        fmt.setFontFamilies({font->second.name});
    // Half-points to points: 24 gives 12.
    fmt.setFontPointSize(f.halfPoints / 2.0);
    fmt.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    fmt.setFontItalic(f.italic);
    fmt.setFontUnderline(f.underline);
    // Colour is set only for an index inside the table whose entry is valid; the automatic colour
    // and unknown indexes keep the default.
    if (f.colour >= 0 && static_cast<size_t>(f.colour) < colours_.size() && colours_[static_cast<size_t>(f.colour)].isValid())
        fmt.setForeground(colours_[static_cast<size_t>(f.colour)]);
    return fmt;
}

QTextBlockFormat Parser::BlockFormatFor(const ParaFormat &f)
{
    QTextBlockFormat fmt;
    fmt.setAlignment(f.alignment);
    // Twips to layout units: \li720 gives 48, half an inch at 96 per inch.
    fmt.setLeftMargin(f.leftIndent / kTwipsPerUnit);
    fmt.setRightMargin(f.rightIndent / kTwipsPerUnit);
    fmt.setTextIndent(f.firstIndent / kTwipsPerUnit);
    fmt.setTopMargin(f.spaceBefore / kTwipsPerUnit);
    fmt.setBottomMargin(f.spaceAfter / kTwipsPerUnit);
    return fmt;
}

void Parser::WriteParagraphs(QTextCursor &cursor, const std::vector<Paragraph> &paragraphs, bool firstUsesBlock) const
{
    // The first paragraph may take over the empty block the cursor stands in, at the document
    // start or in a new cell; each further one adds a block.
    bool useBlock = firstUsesBlock;
    for (const Paragraph &p : paragraphs) {
        if (useBlock)
            cursor.setBlockFormat(BlockFormatFor(p.format));
        else
            cursor.insertBlock(BlockFormatFor(p.format));
        useBlock = false;
        for (const auto &run : p.runs)
            cursor.insertText(run.text, CharFormatFor(run.format));
    }
}

void Parser::Render(QTextDocument &document) const
{
    document.clear();
    QTextCursor cursor(&document);
    bool atEmptyBlock = true; // the document's first block, and the block after each table
    for (const Block &block : blocks_) {
        if (!block.isTable) {
            WriteParagraphs(cursor, {block.paragraph}, atEmptyBlock);
            atEmptyBlock = false;
            continue;
        }
        // The table is as wide as its widest row, at least one column; shorter rows leave their
        // last cells empty.
        int columns = 1;
        for (const Row &r : block.rows)
            columns = std::max(columns, static_cast<int>(r.cells.size()));
        QTextTableFormat tableFormat;
        tableFormat.setBorder(1);
        tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tableFormat.setCellPadding(2);
        tableFormat.setCellSpacing(0);
        const std::vector<int> &edges = block.rows.front().rightEdges;
        // Fixed widths come from the first row's edges only when their count matches the columns;
        // each is the gap to the previous edge, so edges 1440 and 2880 give 96 units each, and an
        // edge left of the one before gives 0.
        if (static_cast<int>(edges.size()) == columns) {
            QList<QTextLength> widths;
            int left = 0;
            for (int edge : edges) {
                widths.append(QTextLength(QTextLength::FixedLength, std::max(edge - left, 0) / kTwipsPerUnit));
                left = std::max(edge, left);
            }
            tableFormat.setColumnWidthConstraints(widths);
        }
        if (!atEmptyBlock)
            cursor.insertBlock();
        QTextTable *table = cursor.insertTable(static_cast<int>(block.rows.size()), columns, tableFormat);
        for (int r = 0; r < static_cast<int>(block.rows.size()); ++r) {
            const Row &row = block.rows[static_cast<size_t>(r)];
            for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
                QTextCursor cellCursor = table->cellAt(r, c).firstCursorPosition();
                WriteParagraphs(cellCursor, row.cells[static_cast<size_t>(c)].paragraphs, true);
            }
        }
        // The block after the table is empty, so the next paragraph or table starts in it without
        // adding a block.
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        atEmptyBlock = true;
    }
}

} // namespace

// Accepts input whose first non-blank bytes are {\rtf; only space, tab, CR and LF count as blank.
bool RtfReader::LooksLikeRtf(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

// The document is cleared first, so refused input, too large or not RTF, leaves it empty.
RtfReadResult RtfReader::Read(const QByteArray &rtf, QTextDocument &document)
{
    document.clear();
    if (rtf.size() > kMaxInputBytes)
        return {false, QStringLiteral("the document is larger than %1 bytes").arg(kMaxInputBytes)};
    if (!LooksLikeRtf(rtf))
        return {false, QStringLiteral("not an RTF document")};
    Parser parser(rtf);
    return parser.Run(document);
}
