/*
 * Tests how a contour state and a rule result become the report's RTF. ReportSubstitutions turns a
 * ReportInput into an ordered list of placeholder words with RTF-escaped values, and
 * FillReportTemplate replaces each word's first occurrence in the placeholder form. RtfEscapeText
 * and RtfAsciiFromUtf8 produce the ASCII-only RTF text. ValidState supplies marker indices and
 * window samples whose values encode both channel and marker, so each expected number can be
 * traced back. The last test covers low-pass preset names and the additional-information runs.
 */
#include "contour/diagnose_report.h"
#include "contour/rtf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ContourState ValidState()
{
    ContourState s;
    s.heartRate = 72.5;
    s.minHeartRate = 70;
    s.maxHeartRate = 75;
    s.axis = 60;
    // The indices rise strictly and stay inside the 150-sample windows. Marker times are index ×
    // 0.004 s, so Q0 at 40 is 0.16 s, J at 60 is 0.24 s and T1 at 120 is 0.48 s.
    const int32_t idx[kMarkerCount] = {10, 20, 30, 40, 45, 50, 55, 60, 80, 100, 120};
    for (int k = 0; k < kMarkerCount; ++k) {
        s.markerIndex[static_cast<size_t>(k)] = idx[k];
        s.markerTime[static_cast<size_t>(k)] = idx[k] * 0.004;
    }
    for (int c = 0; c < kWindowChannelCount; ++c) {
        s.window[static_cast<size_t>(c)].assign(150, 0.0);
        for (int k = 0; k < kMarkerCount; ++k) // channel c at marker k reads c + k/100
            s.window[static_cast<size_t>(c)][static_cast<size_t>(idx[k])] = c + k / 100.0;
    }
    return s;
}

// When the word is missing it records a failure and returns an empty value, so the test goes on
// and reports every miss.
std::string ValueOf(const std::vector<ReportSubstitution> &subs, const std::string &word)
{
    for (const auto &s : subs) {
        if (s.word == word)
            return s.value;
    }
    ADD_FAILURE() << "no substitution for " << word;
    return {};
}

TEST(ReportSubstitutions, WordsComeInTheirFixedOrder)
{
    ReportInput input;
    input.state = ValidState();
    const auto subs = ReportSubstitutions(input);
    // The size is 2 texts, 25 captions, 14 values, 77 lead words (seven prefixes × 11 markers) and
    // 12 chest words (11 markers plus V_desc), 130 in all. Index 129 is therefore the last.
    ASSERT_EQ(subs.size(), 2u + 25 + 14 + 77 + 12);
    EXPECT_EQ(subs[0].word, "diagnosis");
    EXPECT_EQ(subs[1].word, "description");
    EXPECT_EQ(subs[2].word, "cap_hb");
    EXPECT_EQ(subs[26].word, "cap_T1");
    const char *values[] = {"vcap_hb",    "vcap_RR",    "vcap_hbdev", "vcap_haxis", "vcap_T1_Q0",
                            "vcap_QTc",   "vcap_T1_J",  "vcap_P1_P0", "vcap_Q0_P0", "vcap_Q0_P1",
                            "vcap_R_Q0",  "vcap_J_Q0",  "vcap_T0_J",  "vcap_T1_T0"};
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(subs[27 + i].word, values[i]);
    EXPECT_EQ(subs[41].word, "0cap_P0");
    // Each lead block holds 11 words, one per marker, so prefix 1 starts at 41 + 11.
    EXPECT_EQ(subs[41 + 11].word, "1cap_P0");
    EXPECT_EQ(subs[41 + 76].word, "Fcap_T1");
    EXPECT_EQ(subs[118].word, "Vcap_P0");
    EXPECT_EQ(subs[128].word, "Vcap_T1");
    EXPECT_EQ(subs[129].word, "V_desc");
}

TEST(ReportSubstitutions, ValuesFollowTheState)
{
    ReportInput input;
    input.state = ValidState();
    input.hasChestLead = true;
    input.chestLabel = MString(u"V : V4");
    input.result.diseases = {{3, MString(u"Тахикардия")}, {7, MString(u"AB {x}")}};
    auto subs = ReportSubstitutions(input);
    // Each disease text is escaped and followed by its number in parentheses, and entries are
    // joined with \line. The braces in "AB {x}" come out escaped.
    EXPECT_EQ(ValueOf(subs, "diagnosis"), RtfEscapeText(u"Тахикардия(3)") + "\\line AB \\{x\\}(7)");
    EXPECT_EQ(ValueOf(subs, "description"), RtfEscapeText(u"подробности не доступны"));
    EXPECT_EQ(ValueOf(subs, "cap_RR"), RtfEscapeText(u"Интервал RR, c"));
    // Numbers print without trailing zeros, and the interval J_Q0 is 0.24 - 0.16 = 0.08 s.
    EXPECT_EQ(ValueOf(subs, "vcap_hb"), "72.5");
    EXPECT_EQ(ValueOf(subs, "vcap_haxis"), "60");
    EXPECT_EQ(ValueOf(subs, "vcap_J_Q0"), "0.08");
    // Lead prefixes pick their channels: 0 -> 11, 1 -> 7, 2 -> 0, 3 -> 1, R -> 8, L -> 9, F -> 10, V -> 6.
    EXPECT_EQ(ValueOf(subs, "0cap_R"), "11.05");
    EXPECT_EQ(ValueOf(subs, "1cap_P0"), "7");
    EXPECT_EQ(ValueOf(subs, "2cap_T1"), "0.1");
    EXPECT_EQ(ValueOf(subs, "3cap_Q"), "1.04");
    EXPECT_EQ(ValueOf(subs, "Rcap_S"), "8.06");
    EXPECT_EQ(ValueOf(subs, "Lcap_J"), "9.07");
    EXPECT_EQ(ValueOf(subs, "Fcap_T"), "10.09");
    EXPECT_EQ(ValueOf(subs, "Vcap_T0"), "6.08");
    EXPECT_EQ(ValueOf(subs, "V_desc"), RtfEscapeText(u"метка грудного отведения: V : V4"));

    // With no disease, the diagnosis says none were found and the explanations fill the
    // description.
    input.result = {};
    input.result.explanations = {{1, MString(u"Норма")}};
    subs = ReportSubstitutions(input);
    EXPECT_EQ(ValueOf(subs, "diagnosis"), RtfEscapeText(u"контурным анализом не выявлены"));
    EXPECT_EQ(ValueOf(subs, "description"), RtfEscapeText(u"Норма(1)"));
}

TEST(ReportSubstitutions, InvalidMarkersAndNoChestLead)
{
    ReportInput input;
    input.state = ValidState();
    // A zero R index marks the markers as not found. The diagnosis then becomes the too-complex
    // message even though a disease matched, intervals read 0 and the rate is still printed.
    input.state.markerIndex[mkR] = 0; // a search that found nothing
    input.result.diseases = {{1, MString(u"Тахикардия")}}; // matched on the rate alone
    input.hasChestLead = false;
    const auto subs = ReportSubstitutions(input);
    EXPECT_EQ(ValueOf(subs, "diagnosis"),
              RtfEscapeText(u"Слишком сложная для автоматического анализа форма ЭКГ!") + "\\line " +
                  RtfEscapeText(u"Попробуйте выбрать другой фрагмент, либо обратитесь к кардиологу."));
    EXPECT_EQ(ValueOf(subs, "vcap_T1_Q0"), "0");
    EXPECT_EQ(ValueOf(subs, "vcap_hb"), "72.5");
    // Lead words have one prefix character followed by "cap_". The "v" value words are excluded,
    // and without a chest lead its words read "-" while the limb leads read 0.
    for (const auto &s : subs) {
        const bool leadWord = s.word.size() > 4 && s.word.compare(1, 4, "cap_") == 0 && s.word[0] != 'v';
        if (leadWord) {
            EXPECT_EQ(s.value, s.word[0] == 'V' ? "-" : "0") << s.word;
        }
    }
    EXPECT_EQ(ValueOf(subs, "V_desc"), RtfEscapeText(u"данные для грудного отведения отсутствуют."));
}

TEST(ReportSubstitutions, AbsentWaveIsNamedAndItsValuesAreDashes)
{
    // P is marked absent with its markers collapsed onto Q0, and in the second pass T is too,
    // collapsed onto J. Only values that depend on an absent wave turn into "-": J_Q0 stays 0.08
    // and 2cap_R stays 0.05.
    for (const bool tAbsent : {false, true}) {
        ReportInput input;
        input.state = ValidState();
        input.state.absent = {true, tAbsent};
        for (int k : {mkP0, mkP, mkP1})
            input.state.markerIndex[static_cast<size_t>(k)] = input.state.markerIndex[mkQ0];
        for (int k : {mkT0, mkT, mkT1}) {
            if (tAbsent)
                input.state.markerIndex[static_cast<size_t>(k)] = input.state.markerIndex[mkJ];
        }
        const auto subs = ReportSubstitutions(input);
        const std::string diagnosis = ValueOf(subs, "diagnosis");
        EXPECT_EQ(diagnosis.rfind(RtfEscapeText(u"контурным анализом не выявлены"), 0), 0u) << diagnosis;
        EXPECT_NE(diagnosis.find(RtfEscapeText(u"Зубец P не найден")), std::string::npos) << diagnosis;
        EXPECT_EQ(diagnosis.find(RtfEscapeText(u"Зубец T не найден")) != std::string::npos, tAbsent) << diagnosis;
        EXPECT_EQ(ValueOf(subs, "vcap_Q0_P0"), "-");
        EXPECT_EQ(ValueOf(subs, "vcap_P1_P0"), "-");
        EXPECT_EQ(ValueOf(subs, "2cap_P"), "-");
        EXPECT_EQ(ValueOf(subs, "vcap_J_Q0"), "0.08");
        EXPECT_EQ(ValueOf(subs, "vcap_T1_Q0"), tAbsent ? "-" : "0.32");
        EXPECT_EQ(ValueOf(subs, "2cap_T1"), tAbsent ? "-" : "0.1");
        EXPECT_EQ(ValueOf(subs, "2cap_R"), "0.05");
    }
}

TEST(FillReportTemplate, PlaceholderRules)
{
    // The words overlap (cap_hb inside vcap_hb, cap_P as the start of cap_P0, lead prefixes), so
    // the cases can check that only whole words are replaced.
    const std::vector<ReportSubstitution> subs = {
        {"diagnosis", "D"}, {"cap_hb", "CAP"}, {"vcap_hb", "75"}, {"cap_P", "PP"}, {"cap_P0", "P0"},
        {"0cap_P0", "0.1"}, {"Vcap_P0", "-"},
    };
    // A placeholder is replaced only when a space comes before it and a backslash after it, only
    // at its first occurrence, and only as a whole word. Plain text and a word followed by a brace
    // stay as they are.
    const struct {
        const char *what;
        const char *tpl;
        const char *filled;
    } cases[] = {
        {"simple", "{\\b diagnosis\\b0 }", "{\\b D\\b0 }"},
        {"only the first occurrence", "\\a cap_hb\\b \\c cap_hb\\d", "\\a CAP\\b \\c cap_hb\\d"},
        {"cap_hb not inside vcap_hb", "\\a vcap_hb\\b \\c cap_hb\\d", "\\a 75\\b \\c CAP\\d"},
        {"cap_hb alone does not take vcap_hb", "\\a vcap_hb\\b", "\\a 75\\b"},
        {"cap_P not inside cap_P0", "\\x cap_P0\\y \\x cap_P\\y", "\\x P0\\y \\x PP\\y"},
        {"lead prefixes", "\\x 0cap_P0\\x Vcap_P0\\x cap_P0\\y", "\\x 0.1\\x -\\x P0\\y"},
        {"plain text is not a placeholder", "see cap_hb here", "see cap_hb here"},
        {"no trailing backslash", "\\a cap_hb}", "\\a cap_hb}"},
        {"absent placeholder", "{\\rtf1 nothing}", "{\\rtf1 nothing}"},
        {"at the very end", "x diagnosis\\", "x D\\"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FillReportTemplate(c.tpl, subs), c.filled) << c.what;
}

TEST(FillReportTemplate, InsertedTextIsNeverSearchedAgain)
{
    // A rule text that contains a later placeholder must not capture that placeholder's value.
    ReportInput input;
    input.state = ValidState();
    input.result.diseases = {{1, MString(u"see cap_hb\\ and { text")}};
    const std::string tpl = "{\\rtf1 \\b diagnosis\\b0 \\par \\i cap_hb\\i0 }";
    // The overload taking a ReportInput builds the substitutions itself. The expected output shows
    // the inserted rule text escaped, with the real cap_hb placeholder after it still replaced by
    // its caption.
    const std::string out = FillReportTemplate(tpl, input);
    EXPECT_EQ(out, "{\\rtf1 \\b see cap_hb\\\\ and \\{ text(1)\\b0 \\par \\i " + RtfEscapeText(u"<ЧСС>, уд./минуту") +
                       "\\i0 }");
}

TEST(RtfText, EscapesAndUnicode)
{
    // Backslash and braces are escaped, tab and newline become control words, and other control
    // characters such as \x01 are dropped.
    EXPECT_EQ(RtfEscapeText(u"a\\b{c}\td\ne\x01"), "a\\\\b\\{c\\}\\tab d\\line e");
    EXPECT_EQ(RtfEscapeText(u"Пс°"), "\\u1055?\\u1089?\\u176?");
    // The code unit is written as a signed 16-bit number, so 0xFFFF comes out as -1.
    EXPECT_EQ(RtfEscapeText(u"\uFFFF"), "\\u-1?");
    // RtfAsciiFromUtf8 leaves existing RTF markup alone, converts only non-ASCII characters, and
    // writes "?" for a byte that is not valid UTF-8.
    EXPECT_EQ(RtfAsciiFromUtf8("{\\b Ж}\\par"), "{\\b \\u1046?}\\par");
    EXPECT_EQ(RtfAsciiFromUtf8("a\xFF" "b"), "a?b");
}

TEST(ReportAdditional, PresetNamesAndRuns)
{
    // Presets 0 to 4 have names, and the out-of-range -1 and 5 both give the unknown-filter name.
    const char *names[] = {"Неизвестный ФНЧ", "Ультра", "35 Гц", "75 Гц", "Стандарт", "Выключен", "Неизвестный ФНЧ"};
    for (int preset = -1; preset <= 5; ++preset)
        EXPECT_EQ(LowPassPresetName(preset).ToUtf8(), names[preset + 1]);

    ReportAdditionalInfo info;
    info.patientName = MString(u"Иванов");
    info.lowPassPreset = 3;
    info.versionText = MString(u"4.12");
    info.webAddress = MString(u"https://example.org");
    const auto runs = ReportAdditionalRuns(info);
    // The 15 runs come in a fixed order: the centred bold heading at 1, the patient name at 3 on
    // the same line, the preset name at 7, and the footer at 14 in size 7 joining the version and
    // web address into one sentence.
    ASSERT_EQ(runs.size(), 15u);
    EXPECT_EQ(runs[1].text.ToUtf8(), "Дополнительные сведения");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].alignment, ReportRun::Center);
    EXPECT_EQ(runs[3].text.ToUtf8(), "Иванов");
    EXPECT_FALSE(runs[3].newLine);
    EXPECT_EQ(runs[7].text.ToUtf8(), "Стандарт");
    EXPECT_EQ(runs[14].text.ToUtf8(), "Отчет создан программой 4.12. Подробности на https://example.org");
    EXPECT_EQ(runs[14].size, 7);
}

} // namespace
