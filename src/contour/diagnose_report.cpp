/*
 * Builds the contour-analysis report in two parts. The first is an RTF template filled by word
 * substitutions. ReportSubstitutions derives the word/value pairs from the ContourState, the
 * rule-base result and the chest-lead data. FillReportTemplate applies them in one left-to-right
 * pass, and MakeReportRtf loads DiagnoseTpl.rtf from the help folder and joins the two steps. The
 * second part, the additional information block, is built separately as formatted runs. The
 * report's own texts pass through Tr, which translates them only when a host is given.
 */
#include "contour/diagnose_report.h"

#include "contour/number_text.h"
#include "contour/rtf_text.h"
#include "contour/text_file.h"
#include "signal/signalhost.h"

#include <algorithm>

namespace {
// The RTF control word for a line break inside a paragraph; it separates the entries.
constexpr const char *kLineBreak = "\\line ";

std::string JoinEntries(const std::vector<DiagnoseEntry> &entries)
{
    std::string out;
    for (const DiagnoseEntry &e : entries) {
        if (!out.empty())
            out += kLineBreak;
        // Each entry becomes its text followed by its number in brackets, for example "Text(3)",
        // escaped as a whole.
        out += RtfEscapeText(e.text + MString(u"(") + MString(e.number) + MString(u")"));
    }
    return out;
}

// Words and measured numbers are passed as UTF-8 bytes without RTF escaping.
std::string Ascii(const MString &text) { return text.ToUtf8(); }

// Empty text skips translation.
MString Tr(const MString &text, const SignalHost *host) { return host && !text.IsEmpty() ? host->Translate(text) : text; }

struct LeadPrefix {
    char prefix;
    int channel;
};
// Each lead's character starts its marker placeholders: for example 'R' gives "Rcap_" +
// MarkerName(k).
constexpr LeadPrefix kLeadPrefixes[] = {{'0', wcIAt0}, {'1', wcI},   {'2', wcII}, {'3', wcIII},
                                        {'R', wcAVR},  {'L', wcAVL}, {'F', wcAVF}};

// The measured values in the order their words are replaced, with their vector index.
constexpr int kValueOrder[] = {piHeartRate, piRR,       piHeartRateDev, piAxis,      piQT,
                               piQTc,       piST,       piPWave,        piPQ,        piPQSegment,
                               piRPeakTime, piQRS,      piSTSegment,    piTWave};
} // namespace

std::vector<ReportSubstitution> ReportSubstitutions(const ReportInput &input)
{
    const ContourState &state = input.state;
    const bool valid = MarkersValid(state);
    const ParameterVector v = FormParameterVector(state);
    const auto &descs = CAParamDescs();

    const auto tr = [&](const char16_t *text) { return Tr(MString(text), input.host); };

    std::string diseases = JoinEntries(input.result.diseases);
    // With markers not valid, the two warning lines replace whatever diagnoses matched.
    if (!valid) {
        diseases = RtfEscapeText(tr(u"Слишком сложная для автоматического анализа форма ЭКГ!")) + kLineBreak +
                   RtfEscapeText(tr(u"Попробуйте выбрать другой фрагмент, либо обратитесь к кардиологу."));
    } else if (diseases.empty()) {
        diseases = RtfEscapeText(tr(u"контурным анализом не выявлены"));
    }
    // A wave that was not found is named, so the empty parameters it leaves are understood.
    if (valid) {
        for (const auto &[wave, text] : {std::pair{waveP, u"Зубец P не найден"}, std::pair{waveT, u"Зубец T не найден"}}) {
            if (state.absent[static_cast<size_t>(wave)])
                diseases += kLineBreak + RtfEscapeText(tr(text));
        }
    }
    std::string explanations = JoinEntries(input.result.explanations);
    if (explanations.empty())
        explanations = RtfEscapeText(tr(u"подробности не доступны"));

    std::vector<ReportSubstitution> subs;
    subs.reserve(2 + 25 + 14 + 77 + 12);
    subs.push_back({"diagnosis", diseases});
    subs.push_back({"description", explanations});
    for (const tCAPAramDesc &d : descs)
        subs.push_back({Ascii(d.key), RtfEscapeText(Tr(d.caption, input.host))});
    // A value left unmeasured by an absent wave reads "-"; with markers not valid every value reads 0.
    for (int index : kValueOrder) {
        const bool shown = !valid || ParameterMeasured(state, index);
        // A parameter's caption replaces its key word, and its value replaces "v" + that key.
        subs.push_back({"v" + Ascii(descs[static_cast<size_t>(index)].key),
                        shown ? Ascii(NumberText(v[static_cast<size_t>(index)])) : std::string("-")});
    }

    // Checks run in order: markers not valid give "0", an absent marker gives "-", and otherwise
    // the amplitude on the channel at that marker's sample.
    auto markerValue = [&](int channel, int marker) {
        if (!valid)
            return std::string("0");
        if (MarkerAbsent(state, marker))
            return std::string("-");
        return Ascii(NumberText(WindowValue(state, channel, state.markerIndex[static_cast<size_t>(marker)])));
    };
    for (const LeadPrefix &lead : kLeadPrefixes) {
        for (int k = 0; k < kMarkerCount; ++k)
            subs.push_back({std::string(1, lead.prefix) + "cap_" + Ascii(MarkerName(k)), markerValue(lead.channel, k)});
    }
    for (int k = 0; k < kMarkerCount; ++k)
        subs.push_back({"Vcap_" + Ascii(MarkerName(k)), input.hasChestLead ? markerValue(wcV, k) : std::string("-")});
    subs.push_back({"V_desc", input.hasChestLead
                                  ? RtfEscapeText(tr(u"метка грудного отведения: ") + input.chestLabel)
                                  : RtfEscapeText(tr(u"данные для грудного отведения отсутствуют."))});
    return subs;
}

std::string FillReportTemplate(const std::string &templateRtf, const std::vector<ReportSubstitution> &substitutions)
{
    struct Hit {
        size_t at;     // position of the leading space
        size_t length; // " " + word + "\"
        const std::string *value;
    };
    std::vector<Hit> hits;
    for (const ReportSubstitution &s : substitutions) {
        // An empty word would search for " \" alone, which could match any space before a control
        // word, so it is skipped.
        if (s.word.empty())
            continue;
        const std::string pattern = " " + s.word + "\\";
        // Every search runs on the untouched template, and only the first occurrence is taken.
        const size_t at = templateRtf.find(pattern);
        if (at == std::string::npos)
            continue;
        // A word repeated in the list keeps its first replacement, as a second search would find
        // only the already replaced text.
        const bool taken = std::any_of(hits.begin(), hits.end(), [&](const Hit &h) { return h.at == at; });
        if (!taken)
            hits.push_back({at, pattern.size(), &s.value});
    }
    // Placeholders hold neither blanks nor backslashes, so two matches never overlap.
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.at < b.at; });

    std::string out;
    out.reserve(templateRtf.size() + 4096);
    size_t from = 0;
    for (const Hit &h : hits) {
        // Example: for "a foo\b" with a hit at 1 of length 5 and value "X", the copy gives "a",
        // then " X\", then "b", so "a X\b".
        out.append(templateRtf, from, h.at - from);
        out += ' ';
        out += *h.value;
        out += '\\';
        from = h.at + h.length;
    }
    out.append(templateRtf, from, std::string::npos);
    return out;
}

bool LoadReportTemplate(const MString &path, std::string &rtf, MString &error)
{
    return ReadSmallFile(path, kMaxTemplateBytes, rtf, error);
}

bool MakeReportRtf(const MString &helpFolder, const ReportInput &input, std::string &rtf, MString &error)
{
    // The output is cleared first, so a false result leaves it empty.
    rtf.clear();
    if (helpFolder.IsEmpty()) {
        error = MString(u"the help folder is not known");
        return false;
    }
    std::string source;
    if (!LoadReportTemplate(helpFolder + MString(u"DiagnoseTpl.rtf"), source, error))
        return false;
    rtf = FillReportTemplate(source, input);
    return true;
}

MString LowPassPresetName(int preset, const SignalHost *host)
{
    static const char16_t *const names[] = {u"Ультра", u"35 Гц", u"75 Гц", u"Стандарт", u"Выключен"};
    // Presets outside 0–4, including the default -1, read as the unknown filter.
    if (preset >= 0 && preset < 5)
        return Tr(MString(names[preset]), host);
    return Tr(MString(u"Неизвестный ФНЧ"), host);
}

std::vector<ReportRun> ReportAdditionalRuns(const ReportAdditionalInfo &info, const SignalHost *host)
{
    const auto tr = [&](const char16_t *text) { return Tr(MString(text), host); };
    const MString underline(u"___________________");
    std::vector<ReportRun> runs;
    // Every run is black (colour 0). The size is 9 points except for the closing line, which is 7.
    auto add = [&](const MString &text, bool newLine, bool bold, ReportRun::Alignment align = ReportRun::Left,
                   int size = 9) { runs.push_back({text, newLine, size, 0, bold, align}); };
    // An empty first run starts the block on a new line.
    add(MString(), true, false);
    add(tr(u"Дополнительные сведения"), true, true, ReportRun::Center);
    // Labels are bold and start a new line; each value continues the same line in plain text.
    add(tr(u"Имя: "), true, true);
    add(info.patientName, false, false);
    add(tr(u"Дата записи кардиограммы: "), true, true);
    add(info.recordDate, false, false);
    add(tr(u"Фильтр НЧ при записи: "), true, true);
    add(LowPassPresetName(info.lowPassPreset, host), false, false);
    add(tr(u"Текущая дата: "), true, true);
    add(info.currentDateTime, false, false);
    add(underline, true, false);
    add(tr(u"Примечания: "), true, true);
    add(info.notes, false, false);
    add(underline, true, false);
    add(tr(u"Отчет создан программой ") + info.versionText + tr(u". Подробности на ") + info.webAddress,
        true, false, ReportRun::Left, 7);
    return runs;
}
