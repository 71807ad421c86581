// The delivered English language file against the program's own texts: every Russian text written
// in the program's sources and every entry of the Russian file has an English translation, and the
// translations keep what the program glues them to (the spaces at either end).
#include "i18n/lang_file.h"
#include "tests/i18n/english_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The built language files are read from the build tree, and the program's sources from the source
// tree.
const fs::path kLangFolder = fs::path(CORVANTA_BIN_DIR) / "data" / "lang";
const fs::path kSources = fs::path(CORVANTA_SOURCE_DIR) / "src";

// A failed load is reported as a test failure, but the function still returns whatever entries
// were read. When a key appears twice, the later entry replaces the earlier one in the map.
std::map<std::string, LangEntry> Entries(const char *file)
{
    LangContent content;
    MString why;
    const MString path = MString::FromUtf8((kLangFolder / file).string());
    EXPECT_EQ(langfile::Load(path, content, false, why), langfile::ReadResult::Ok) << file << ": " << why.ToUtf8();
    std::map<std::string, LangEntry> entries;
    for (LangEntry &entry : content.Entries)
        entries[entry.Key.ToUtf8()] = std::move(entry);
    return entries;
}

// Holds the joined text of a literal and the "file:line" where its first piece starts.
struct Literal {
    std::string text;
    std::string where;
};

// Reads the C++ escapes the program's texts use.
std::string Unescape(const std::string &body)
{
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        // A backslash at the very end of the body is kept as it is.
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char e = body[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += e; break; // \\ \" \'
        }
    }
    return out;
}

// The string literals of one C++ source, adjacent ones joined as the compiler joins them; comments
// and character literals are skipped.
std::vector<Literal> StringLiterals(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string s = buffer.str();
    std::vector<Literal> literals;
    // When this is true, a literal found next is appended to the previous one.
    bool joining = false; // only blanks and comments since the last literal ended
    int line = 1;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n')
            ++line;
        // The scan jumps to the newline without counting it. The next pass then sees the newline
        // and counts the line.
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            i = s.find('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            // Newlines inside the comment are counted so that later literals get the right line.
            // An unterminated comment ends the scan.
            const size_t end = s.find("*/", i + 2);
            for (size_t k = i; k < std::min(end, s.size()); ++k)
                line += s[k] == '\n';
            i = end == std::string::npos ? s.size() : end + 2;
            continue;
        }
        if (c == '\'') { // a character literal, or a digit separator inside a number
            // A quote preceded by a letter or digit is taken as a digit separator, as in 1'000,
            // and only that quote is skipped.
            const bool digits = i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1]));
            ++i;
            if (!digits) {
                while (i < s.size() && s[i] != '\'')
                    i += s[i] == '\\' ? 2 : 1;
                ++i;
            }
            joining = false;
            continue;
        }
        if (c == '"') {
            // A raw literal is recognised by the R just before the quote. Its closing text is
            // built from the delimiter: for R"x(a)x" it is )x".
            const bool raw = i > 0 && s[i - 1] == 'R';
            std::string body;
            if (raw) {
                const size_t open = s.find('(', i);
                const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
                const size_t end = s.find(close, open);
                body = s.substr(open + 1, end - open - 1);
                i = end + close.size();
            } else {
                size_t k = i + 1;
                // Escaped characters are skipped in pairs, so \" does not end the literal.
                while (k < s.size() && s[k] != '"')
                    k += s[k] == '\\' ? 2 : 1;
                body = Unescape(s.substr(i + 1, k - i - 1));
                i = k + 1;
            }
            // "ab" "cd" is recorded as "abcd", at the location of "ab".
            if (joining && !literals.empty())
                literals.back().text += body;
            else
                literals.push_back({body, file.filename().string() + ":" + std::to_string(line)});
            joining = true;
            continue;
        }
        // Blanks do not break a join, and neither does an encoding prefix (u, U, L, u8, R) right
        // before the next literal's quote. Any other character ends the join.
        if (!std::isspace(static_cast<unsigned char>(c)) &&
            !(joining && (c == 'u' || c == 'U' || c == 'L' || c == '8' || c == 'R') && i + 1 < s.size() &&
              (s[i + 1] == '"' || s[i + 1] == '8' || s[i + 1] == 'R')))
            joining = false;
        ++i;
    }
    return literals;
}

// Returns the run of blanks at the start or at the end of the text. For " abc\n" that is " " or
// "\n". A text made only of blanks is returned whole either way.
std::string Ends(const std::string &text, bool leading)
{
    const std::string blanks = " \t\r\n";
    if (leading)
        return text.substr(0, text.find_first_not_of(blanks) == std::string::npos ? text.size()
                                                                                  : text.find_first_not_of(blanks));
    const size_t last = text.find_last_not_of(blanks);
    return last == std::string::npos ? text : text.substr(last + 1);
}

class EnglishCoverage : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test is skipped when either language file is missing. Otherwise the English entries
        // are loaded afresh for each test.
        if (!fs::exists(kLangFolder / "english.lng") || !fs::exists(kLangFolder / "russian.lng"))
            GTEST_SKIP() << "the language files are not built in " << kLangFolder;
        english_ = Entries("english.lng");
    }

    std::map<std::string, LangEntry> english_;
};

TEST_F(EnglishCoverage, EveryEntryIsEnglishAndKeepsItsSpaces)
{
    std::vector<std::string> faults;
    // An entry fails when its translation is empty or still has Cyrillic. It also fails when its
    // leading or trailing blanks differ from those of the key. All faults are collected so that
    // one run lists them all.
    for (const auto &[key, entry] : english_) {
        const std::string translated = entry.Translated.ToUtf8();
        if (translated.empty() || HasCyrillic(translated))
            faults.push_back("not translated: " + Shown(key));
        else if (Ends(key, true) != Ends(translated, true) || Ends(key, false) != Ends(translated, false))
            faults.push_back("spaces at the ends differ: \"" + Shown(key) + "\" -> \"" + Shown(translated) + "\"");
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string &f : faults)
            all += "\n  " + f;
        return all;
    }();
}

TEST_F(EnglishCoverage, EveryRussianEntryHasAnEnglishOne)
{
    std::vector<std::string> missing;
    // Only the keys are compared here; what the translations say is checked in the test above.
    for (const auto &[key, entry] : Entries("russian.lng")) {
        if (!english_.count(key))
            missing.push_back(Shown(key));
    }
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const std::string &m : missing)
            all += "\n  " + m;
        return all;
    }();
}

// A Russian text written in the program is shown or logged through the translator; the English
// file must know it. Found by reading the sources, so texts on paths no test walks count too.
TEST_F(EnglishCoverage, EveryRussianTextOfTheProgramHasAnEnglishEntry)
{
    if (!fs::exists(kSources))
        GTEST_SKIP() << "the sources are not at " << kSources;
    std::vector<std::string> missing;
    // Only .cpp and .h files are read. A literal is looked up only when it has Cyrillic, and it
    // must match an English key exactly, whole joined text included.
    for (const auto &item : fs::recursive_directory_iterator(kSources)) {
        const fs::path &path = item.path();
        if (!item.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
            continue;
        for (const Literal &literal : StringLiterals(path)) {
            if (HasCyrillic(literal.text) && !english_.count(literal.text))
                missing.push_back(literal.where + ": \"" + Shown(literal.text) + "\"");
        }
    }
    EXPECT_TRUE(missing.empty()) << "add these to data/lang/english.json:" << [&] {
        std::string all;
        for (const std::string &m : missing)
            all += "\n  " + m;
        return all;
    }();
}

} // namespace
