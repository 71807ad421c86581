/*
 * Turns the line-based rule source into a CADiagnoseMatrix. Each line is trimmed and skipped when
 * it is blank or starts with '#'. Any other line is read either as a text line ("name:",
 * "disease:", "explanation:") or as a bound of the diagnosis opened last. A small Builder tracks
 * that current diagnosis, whether it has a bound yet, and which side of each parameter it has
 * already set, so a diagnosis without bounds or a bound given twice is refused. The first failure
 * stops parsing and reports the one-based line number, and the matrix keeps whatever was added
 * before it. LoadRuleSource only reads the size-capped file and hands its bytes to the parser.
 */
#include "contour/rule_source.h"

#include "contour/diagnose_editor.h"
#include "contour/text_file.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

std::string_view Trim(std::string_view s)
{
    // '\n' is absent because lines are already split on it; '\r' is stripped so sources with CRLF
    // endings parse the same way.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// '<' and '>' are tokens of their own even without blanks around them, so "-30<cap_haxis<90" gives
// "-30", "<", "cap_haxis", "<", "90", the same as the spaced form.
std::vector<std::string_view> Tokens(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const size_t start = i;
        if (i < s.size() && (s[i] == '<' || s[i] == '>')) {
            ++i;
        } else {
            while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '<' && s[i] != '>')
                ++i;
        }
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool Number(std::string_view s, double &value)
{
    const char *end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    // The whole token must be one finite number: "100x", "inf" and "nan" are refused, and
    // std::from_chars takes no leading '+'.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// lowerSet and upperSet hold one flag per parameter for the current diagnosis and are reset
// whenever a new diagnosis starts.
struct Builder {
    CADiagnoseMatrix &matrix;
    MVarArray *current = nullptr;
    bool hasBound = false;
    std::vector<bool> lowerSet, upperSet;

    // Called before each new diagnosis opens and once at the end, so every diagnosis is checked
    // for at least one bound; before the first diagnosis current is null and the check passes.
    bool Finish(std::string &why)
    {
        if (current && !hasBound) {
            why = "the diagnosis before has no bound and would never apply";
            return false;
        }
        return true;
    }
};

} // namespace

bool ParseRuleSource(std::string_view utf8, CADiagnoseMatrix &matrix, std::string &error)
{
    matrix.Clear();
    Builder b{matrix, nullptr, false, {}, {}};
    int lineNumber = 0;
    auto fail = [&](const std::string &why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };

    size_t pos = 0;
    // "<=" keeps a last line that has no '\n'. When the source ends in '\n', the extra pass sees
    // an empty line and skips it. A find that returns npos is clamped to the size, so pos moves
    // past the size and the loop ends.
    while (pos <= utf8.size()) {
        const size_t eol = std::min(utf8.find('\n', pos), utf8.size());
        std::string_view line = Trim(utf8.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;

        const size_t colon = line.find(':');
        const std::string_view head = colon == std::string_view::npos ? std::string_view() : Trim(line.substr(0, colon));
        // Text lines take everything after the first colon, including any '#', since comments are
        // stripped only from bound lines. A line without a colon has an empty head and is read as
        // a bound.
        if (head == "name" || head == "disease" || head == "explanation") {
            const MString text = MString::FromUtf8(Trim(line.substr(colon + 1)));
            if (text.IsEmpty())
                return fail("the text is empty");
            // "name" may appear anywhere and only replaces the matrix name; it neither closes nor
            // opens a diagnosis and is not held to the text limit.
            if (head == "name") {
                matrix.SetName(text);
                continue;
            }
            std::string why;
            if (!b.Finish(why))
                return fail(why);
            if (text.Length() > kDiagnosisTextLimit)
                return fail("the text is longer than " + std::to_string(kDiagnosisTextLimit) + " characters");
            b.current = matrix.AddDiagnosis();
            if (!b.current)
                return fail("too many diagnoses");
            b.current->Item(MVariant(u"Diag")).Value = MVariant(text);
            b.current->Item(MVariant(u"isDesease")).Value = MVariant(int32_t(head == "disease" ? 1 : 0));
            // A new diagnosis starts with no bound and no side of any parameter set.
            b.hasBound = false;
            b.lowerSet.assign(kParamCount, false);
            b.upperSet.assign(kParamCount, false);
            continue;
        }

        // A bound line, with an optional comment after it.
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos)
            line = Trim(line.substr(0, hash));
        if (!b.current)
            return fail("a bound before the first diagnosis");
        const std::vector<std::string_view> t = Tokens(line);
        double lo = 0, hi = 0;
        std::string_view key;
        if (t.size() == 3 && t[1] == ">" && Number(t[2], lo)) {
            key = t[0];
        } else if (t.size() == 3 && t[1] == "<" && Number(t[2], hi)) {
            key = t[0];
        } else if (t.size() == 5 && t[1] == "<" && t[3] == "<" && Number(t[0], lo) && Number(t[4], hi)) {
            key = t[2];
            if (!(lo < hi))
                return fail("the lower bound is not below the upper one");
        } else {
            return fail("expected 'KEY > NUMBER', 'KEY < NUMBER' or 'NUMBER < KEY < NUMBER'");
        }
        const int param = FindParamKey(MString::FromUtf8(key));
        if (param < 0)
            return fail("unknown parameter '" + std::string(key) + "'");
        const bool twoSided = t.size() == 5;
        const bool setsLower = twoSided || t[1] == ">";
        const bool setsUpper = twoSided || t[1] == "<";
        // Only the sides this line sets are checked, so "KEY < 5" leaves lo at 0 without an error.
        if ((setsLower && lo == 0) || (setsUpper && hi == 0))
            return fail("0 cannot be a bound: it means the bound is not considered");
        const size_t p = static_cast<size_t>(param);
        if ((setsLower && b.lowerSet[p]) || (setsUpper && b.upperSet[p]))
            return fail("a bound of '" + std::string(key) + "' is given twice");
        if (setsLower) {
            CADiagnoseMatrix::SetBound(*b.current, param, false, lo);
            b.lowerSet[p] = true;
        }
        if (setsUpper) {
            CADiagnoseMatrix::SetBound(*b.current, param, true, hi);
            b.upperSet[p] = true;
        }
        // Reading both sides back catches contradictions spread over two lines: "cap_hb > 100"
        // followed by "cap_hb < 50" leaves 100 and 50, so the second line fails. A side that is
        // still 0 is unset and is skipped.
        const double newLo = CADiagnoseMatrix::Bound(*b.current, param, false);
        const double newHi = CADiagnoseMatrix::Bound(*b.current, param, true);
        if (newLo != 0 && newHi != 0 && !(newLo < newHi))
            return fail("the bounds of '" + std::string(key) + "' leave no value between them");
        b.hasBound = true;
    }
    std::string why;
    if (!b.Finish(why)) {
        error = "at the end: " + why;
        return false;
    }
    // An empty or comment-only source ends up here.
    if (matrix.DiagnosisCount() == 0) {
        error = "the source holds no diagnosis";
        return false;
    }
    return true;
}

namespace {
// 4 MiB; ReadSmallFile refuses a larger file before any parsing.
constexpr int64_t kMaxSourceBytes = 4 * 1024 * 1024;
}

bool LoadRuleSource(const MString &path, CADiagnoseMatrix &matrix, std::string &error)
{
    std::string source;
    MString why;
    if (!ReadSmallFile(path, kMaxSourceBytes, source, why)) {
        error = why.ToUtf8();
        return false;
    }
    return ParseRuleSource(source, matrix, error);
}
