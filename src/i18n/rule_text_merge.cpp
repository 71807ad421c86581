/*
 * Merges a translated texts file into a copy of the Russian rule source. ParseTexts first reads
 * the texts file into a map keyed by item number and prefix, where each entry holds the Russian
 * text it was made for, its translation and its line. MergeRuleTexts then walks the source line by
 * line, counting items as lines with an item prefix appear. On each translatable line it swaps the
 * text for the entry's translation, keeping the line's indentation and prefix. A mismatched,
 * missing, repeated or unused entry stops the merge with a message in `why`.
 */
#include "i18n/rule_text_merge.h"

#include <charconv>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// '\r' counts as a blank, so a CRLF line's trailing '\r' is trimmed away and compares like an LF
// line.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot miss here because `first` found a non-blank; e.g. "  ab " gives
    // first 2 and last 3, so substr(2, 2) is "ab".
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t pos = 0;
    // The `<=` keeps a final empty line after a trailing '\n', so "a\n" gives "a" and "", and
    // joining the lines with '\n' rebuilds the text exactly; an empty text gives one empty line.
    while (pos <= text.size()) {
        const size_t eol = text.find('\n', pos);
        lines.push_back(text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos));
        if (eol == std::string_view::npos)
            break;
        pos = eol + 1;
    }
    return lines;
}

std::vector<std::string> Words(std::string_view s)
{
    std::vector<std::string> words;
    // Each pass trims, takes the run up to the next blank and keeps the rest; e.g. " a: b: " gives
    // "a:" and "b:".
    while (!(s = Trim(s)).empty()) {
        const size_t end = s.find_first_of(kBlanks);
        words.emplace_back(s.substr(0, end));
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    return words;
}

// The prefix of `prefixes` that `line` starts with, or empty.
std::string_view PrefixOf(std::string_view line, const std::vector<std::string> &prefixes)
{
    // The first match in list order wins, so a prefix listed before a longer one that begins with
    // it hides the longer one.
    for (const std::string &p : prefixes)
        if (line.substr(0, p.size()) == p)
            return p;
    return {};
}

// Identifies a translated line by item number and prefix; ordered by item, then prefix, for
// std::map and std::set.
struct Key {
    int item;
    std::string prefix;
    bool operator<(const Key &o) const { return item != o.item ? item < o.item : prefix < o.prefix; }
};

std::string Name(const Key &key) { return "item " + std::to_string(key.item) + " \"" + key.prefix + "\""; }

struct Entry {
    std::string russian;
    std::string translation;
    // 1-based texts file line of the Russian text, quoted in messages.
    int line = 0;
};

struct Texts {
    std::vector<std::string> textPrefixes;
    std::vector<std::string> itemPrefixes;
    std::map<Key, Entry> entries;
};

bool ParseTexts(std::string_view text, Texts &out, std::string &why)
{
    // A leading three-byte marker is dropped so that it does not stick to the first line's text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::vector<std::string_view> lines = Lines(text);
    const auto fail = [&](size_t index, const std::string &what) {
        why = "texts line " + std::to_string(index + 1) + ": " + what;
        return false;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == '#')
            continue;
        // A later "texts:" or "items:" line replaces the earlier list, and each entry is checked
        // against the "texts:" list in force at its own line.
        if (line.substr(0, 6) == "texts:" || line.substr(0, 6) == "items:") {
            std::vector<std::string> &list = line[0] == 't' ? out.textPrefixes : out.itemPrefixes;
            list = Words(line.substr(6));
            // Each prefix needs a character before its final ':'; "name:" passes, ":" and "name"
            // fail.
            for (const std::string &p : list)
                if (p.size() < 2 || p.back() != ':')
                    return fail(i, "a prefix ends with ':' (\"" + p + "\")");
            continue;
        }
        // "N prefix: Russian text"
        int item = -1;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), item);
        // The number must be followed by a blank, so "3x explanation:", a bare "3" and negative
        // numbers all fail.
        if (ec != std::errc() || item < 0 || end == line.data() + line.size() || (*end != ' ' && *end != '\t'))
            return fail(i, "expected \"texts:\", \"items:\" or an item number, a prefix and the Russian text");
        const std::string_view rest = Trim(line.substr(static_cast<size_t>(end - line.data())));
        const std::string_view prefix = PrefixOf(rest, out.textPrefixes);
        if (prefix.empty())
            return fail(i, "the text after the number must begin with one of the \"texts:\" prefixes");
        Entry entry;
        // Stored trimmed, the same way the merge trims the source line before comparing.
        entry.russian = std::string(Trim(rest.substr(prefix.size())));
        entry.line = static_cast<int>(i + 1);
        // The translation follows on the next line that is not blank or a comment.
        size_t k = i + 1;
        while (k < lines.size() && (Trim(lines[k]).empty() || Trim(lines[k]).front() == '#'))
            ++k;
        // The first line that is neither blank nor a comment must start with '='; otherwise the
        // entry fails here rather than that line being read as a new entry.
        if (k == lines.size() || Trim(lines[k]).front() != '=')
            return fail(i, "the Russian text needs its translation on a following \"= \" line");
        // The '=' and the blanks around the translation are dropped: "=  Fever " gives "Fever".
        entry.translation = std::string(Trim(Trim(lines[k]).substr(1)));
        if (entry.translation.empty())
            return fail(k, "the translation is empty");
        Key key{item, std::string(prefix)};
        if (out.entries.count(key))
            return fail(i, Name(key) + " is given twice");
        out.entries.emplace(std::move(key), std::move(entry));
        // Resumes after the '=' line so it is not parsed as an entry.
        i = k;
    }
    // Without a text prefix no source line could be translated, so a file that names none fails
    // even with no entries.
    if (out.textPrefixes.empty()) {
        why = "the texts file names no prefixes (\"texts:\")";
        return false;
    }
    return true;
}

} // namespace

bool MergeRuleTexts(const std::string &russianSource, const std::string &texts, std::string &merged, std::string &why)
{
    merged.clear();
    Texts parsed;
    if (!ParseTexts(texts, parsed, why))
        return false;

    std::set<Key> used;
    std::string out;
    out.reserve(russianSource.size() + russianSource.size() / 2);
    // Item 0 holds lines before the first item prefix; a line with an item prefix raises the count
    // before it is looked at, so it belongs to the item it starts.
    int item = 0;
    const std::vector<std::string_view> lines = Lines(russianSource);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Newlines go only between lines, mirroring Lines(), so untouched lines and a trailing
        // newline come out as they were.
        if (i > 0)
            out += '\n';
        const std::string_view raw = lines[i];
        const std::string_view line = Trim(raw);
        if (!PrefixOf(line, parsed.itemPrefixes).empty())
            ++item;
        // Blank and '#' lines are copied as they are, even when a text prefix follows the '#'.
        const std::string_view prefix = line.empty() || line.front() == '#' ? std::string_view()
                                                                             : PrefixOf(line, parsed.textPrefixes);
        if (prefix.empty()) {
            out += raw;
            continue;
        }
        const std::string where = "Russian source line " + std::to_string(i + 1) + ": ";
        Key key{item, std::string(prefix)};
        const auto found = parsed.entries.find(key);
        const std::string russian(Trim(line.substr(prefix.size())));
        if (found == parsed.entries.end()) {
            why = where + Name(key) + " (\"" + russian + "\") has no translation";
            return false;
        }
        // The entry must have been made for exactly this trimmed text; any rewording of the
        // Russian line makes its translation stale.
        if (found->second.russian != russian) {
            why = where + Name(key) + " reads \"" + russian + "\", but the translation (texts line " +
                  std::to_string(found->second.line) + ") was made for \"" + found->second.russian +
                  "\"; translate the new text";
            return false;
        }
        // A key seen before means one item has two lines with the same prefix, and one entry
        // cannot translate both.
        if (!used.insert(key).second) {
            why = where + Name(key) + " occurs twice in the Russian source";
            return false;
        }
        // Keeps the leading blanks, then writes prefix, one space and translation; e.g. "  name:
        // X" with translation "Fever" becomes "  name: Fever".
        out += raw.substr(0, raw.find_first_not_of(kBlanks));
        out += prefix;
        out += ' ';
        out += found->second.translation;
    }
    // An entry that matched no source line fails too, so shifted numbering cannot leave a
    // translation silently unused.
    for (const auto &[key, entry] : parsed.entries) {
        if (!used.count(key)) {
            why = "texts line " + std::to_string(entry.line) + ": " + Name(key) + " (\"" + entry.russian +
                  "\") is not in the Russian source";
            return false;
        }
    }
    merged = std::move(out);
    return true;
}
