/*
 * Parses a line-based rule text into the array DiagnoseManager assesses. "rule: NAME" opens a
 * rule, "des: TEXT" sets its description and "when: PARAMETER | MIN | MAX" adds a condition; blank
 * lines and lines starting with '#' are skipped. Each rule is keyed by its number and holds
 * "Name", "Des" and "Lim". On any error the rules are emptied and `why` names the line or rule.
 */
#include "hrv/hrv_rule_source.h"

#include "hrv/diagnose_manager.h"

#include <charconv>
#include <cmath>

namespace {

// Trimming '\r' lets text with CRLF line ends parse.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Exact, case-sensitive match; on a miss the line is left unchanged so the next prefix can be
// tried.
bool TakePrefix(std::string_view &line, std::string_view prefix)
{
    if (line.substr(0, prefix.size()) != prefix)
        return false;
    line = Trim(line.substr(prefix.size()));
    return true;
}

// Empty text: no bound (the variant stays empty).
bool ParseBound(std::string_view text, MVariant &bound)
{
    text = Trim(text);
    if (text.empty())
        return true;
    const char *begin = text.data(), *end = begin + text.size();
    // Without '.', 'e' or 'E' the bound is a 32-bit integer: "150" gives an int, "0.5" or "1e2" a
    // double. from_chars rejects trailing text, overflow and a leading '+'.
    if (text.find_first_of(".eE") == std::string_view::npos) {
        int32_t value = 0;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc() || ptr != end)
            return false;
        bound = MVariant(value);
        return true;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return false;
    bound = MVariant(value);
    return true;
}

} // namespace

bool ParseHrvRuleSource(std::string_view text, MVarArray &rules, std::string &why)
{
    rules.Clear();
    // Constructed only for its catalogue, which the constructor fills.
    const DiagnoseManager catalogue;
    MVarArray *rule = nullptr;
    int count = 0;
    size_t lineNo = 0;
    const auto fail = [&](const std::string &what) {
        why = "line " + std::to_string(lineNo) + ": " + what;
        rules.Clear();
        return false;
    };
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Counted for blank and comment lines too, so messages number lines from 1 as they stand
        // in the text.
        ++lineNo;
        if (line.empty() || line.front() == '#')
            continue;
        if (TakePrefix(line, "rule:")) {
            if (line.empty())
                return fail("a rule needs a name");
            // Rules are keyed 1, 2, ... in order of appearance; "Lim" is created empty so the
            // final check catches a rule with no condition.
            rule = &rules.Item(MVariant(++count));
            rule->Item(MVariant("Name")).Value = MVariant(MString::FromUtf8(std::string(line)));
            rule->Item(MVariant("Lim"));
            continue;
        }
        if (!rule)
            return fail("text before the first rule");
        if (TakePrefix(line, "des:")) {
            rule->Item(MVariant("Des")).Value = MVariant(MString::FromUtf8(std::string(line)));
        } else if (TakePrefix(line, "when:")) {
            const size_t bar1 = line.find('|');
            // Exactly two bars are needed: "PARAMETER | 150 |" gives MIN 150 and no MAX, while one
            // bar or a third bar fails.
            const size_t bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
            if (bar2 == std::string_view::npos || line.find('|', bar2 + 1) != std::string_view::npos)
                return fail("a condition is PARAMETER | MIN | MAX");
            const MString name = MString::FromUtf8(std::string(Trim(line.substr(0, bar1))));
            if (!catalogue.Catalogue().Find(MVariant(name)))
                return fail("unknown parameter \"" + name.ToUtf8() + "\"");
            MVariant min, max;
            if (!ParseBound(line.substr(bar1 + 1, bar2 - bar1 - 1), min) || !ParseBound(line.substr(bar2 + 1), max))
                return fail("a bound is not a number");
            if (min.IsEmpty() && max.IsEmpty())
                return fail("a condition needs a bound");
            // Naming a parameter twice in one rule adds to the same condition, a later bound
            // replacing the earlier.
            MVarArray &condition = rule->Item(MVariant("Lim")).Item(MVariant(name));
            if (!min.IsEmpty())
                condition.Item(MVariant("Min")).Value = min;
            if (!max.IsEmpty())
                condition.Item(MVariant("Max")).Value = max;
        } else {
            return fail("expected rule:, des: or when:");
        }
    }
    // Each rule also needs a description and a condition; its name is always set by its rule:
    // line.
    for (int i = 0; i < rules.ChildCount(); ++i) {
        const MVarArray &r = *rules.Child(i);
        const MVarArray *lim = r.Find(MVariant("Lim"));
        if (!lim || lim->ChildCount() == 0 || !r.Find(MVariant("Des"))) {
            why = "rule \"" + r.Find(MVariant("Name"))->Value.AsString().ToUtf8() + "\" needs des: and when:";
            rules.Clear();
            return false;
        }
    }
    return true;
}
