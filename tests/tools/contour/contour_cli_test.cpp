// The real corvanta-cli binary: contour on recordings of the simulated attachment, its JSON, its
// report as an independent word processor and our own RTF reader see it, and bad input.
#include "foundation/json.h"
#include "rtf/rtfreader.h"
#include "tests/app/simulated_recording.h"
#include "tests/foundation/test_files.h"
#include "tests/tools/cli_runner.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Seventy per minute at an axis of 60 degrees, 20 s.
class ContourCli : public testing::Test {
protected:
    // Runs once for the whole suite, before its first test. The recording is written a single
    // time, and every test reads it through Recording(), so no test may change or remove
    // sim.cardio.
    static void SetUpTestSuite()
    {
        // The directory is made here and held by a static raw pointer. That way it and the file in
        // it live from the first test to TearDownTestSuite, and are not built at static
        // initialisation.
        dir_ = new TempDir;
        vitrelsim::EcgOptions o;
        o.heartRate = 70;
        // The tests compare against a fixed rate of 70, so no spread between beats is set: a heart
        // rate within 1 of 70 and cap_RR within 0.01 of 60 / 70 ≈ 0.857 s.
        o.hrvSd = 0;
        // The recording is 20 s long. That covers the 4 to 12 s window most tests analyse, and
        // leaves the 100 to 110 s window of RefusesWhatItCannotAnalyse wholly past the end.
        ASSERT_TRUE(WriteSimulatedCardio(dir_->File("sim.cardio"), o, 20));
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared after the delete so the static never points at a freed directory.
        delete dir_;
        dir_ = nullptr;
    }
    // Returns only a path. The file exists only between SetUpTestSuite and TearDownTestSuite.
    static std::string Recording() { return dir_->File("sim.cardio"); }
    // corvanta-cli with the interface language of `locale` (as LANG, with no other locale variable
    // and no settings of a user's to decide it).
    static RunResult RunIn(const TempDir &dir, const std::string &locale, const std::vector<std::string> &args,
                           std::vector<std::string> env = {})
    {
        // The caller's variables come first and these four after them. Each test passes its own
        // TempDir, so the appdata folder starts empty for every run.
        env.insert(env.end(), {"LANG=" + locale, "LC_ALL=", "LC_MESSAGES=", "CORVANTA_APPDATA=" + dir.File("appdata")});
        return RunCli(dir, args, env);
    }
    // Tests run with this locale look for Russian texts on stdout, in the report and on the
    // printout.
    static inline const std::string kRussian = "ru_RU.UTF-8";
    // Shared by every test of the suite. It is non-null only from SetUpTestSuite to
    // TearDownTestSuite.
    static TempDir *dir_;
};
// The static member is defined out of line because it is neither inline nor constexpr.
TempDir *ContourCli::dir_ = nullptr;

// Checks the order of the JSON keys as well as their presence, so reordering the writer's output
// breaks this test.
TEST_F(ContourCli, JsonHasEveryFieldInItsPlace)
{
    TempDir dir;
    // Analyses seconds 4 to 12 of the 20 s recording. With --json, stdout holds only the JSON
    // document parsed below.
    const RunResult r = RunCli(dir, {"contour", Recording(), "--from", "4", "--to", "12", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    JsonValue v;
    std::string error;
    // JsonParse fills v and returns false, with a message in error, when stdout is not a JSON
    // value.
    ASSERT_TRUE(JsonParse(r.out, v, error)) << error;

    // Members() keeps the document's order. Comparing the whole key list as a vector therefore
    // checks the order and also rules out extra keys.
    std::vector<std::string> keys;
    for (const auto &m : v.Members())
        keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"heart_rate", "min_heart_rate", "max_heart_rate", "axis", "averaged",
                                               "valid", "absent", "markers", "parameters", "diseases",
                                               "explanations"}));
    EXPECT_EQ(v.Find("absent")->Size(), 0u) << "a normal beat has its P and T";
    // The rate must be within 1 of the simulated 70 per minute, and the axis within 10 of the
    // simulated 60 degrees.
    EXPECT_NEAR(v.Find("heart_rate")->AsReal(), 70, 1);
    EXPECT_NEAR(v.Find("axis")->AsReal(), 60, 10);
    EXPECT_TRUE(v.Find("averaged")->AsBool());
    EXPECT_TRUE(v.Find("valid")->AsBool()) << "a normal beat is measured";

    const JsonValue &markers = *v.Find("markers");
    // Exactly eleven markers, named and ordered as in names. Their order is checked member by
    // member.
    ASSERT_EQ(markers.Size(), 11u);
    const char *names[] = {"P0", "P", "P1", "Q0", "Q", "R", "S", "J", "T0", "T", "T1"};
    for (size_t k = 0; k < 11; ++k) {
        EXPECT_EQ(markers.Members()[k].first, names[k]);
        const JsonValue &m = markers.Members()[k].second;
        // index must be stored as a JSON integer, not as a real such as 12.0. time only has to be
        // some number.
        EXPECT_EQ(m.Find("index")->GetType(), JsonValue::Type::Integer);
        EXPECT_TRUE(m.Find("time")->IsNumber());
    }
    // A check on the marking: in the averaged beat, T lies at a later sample than R.
    EXPECT_GT(markers.Find("T")->Find("index")->AsInteger(), markers.Find("R")->Find("index")->AsInteger());

    const JsonValue &parameters = *v.Find("parameters");
    // Exactly 25 parameters. Only the first (cap_hb) and the last (cap_T1) are pinned by name.
    ASSERT_EQ(parameters.Size(), 25u);
    EXPECT_EQ(parameters.Members().front().first, "cap_hb");
    EXPECT_EQ(parameters.Members().back().first, "cap_T1");
    // cap_RR is in seconds: 60 / 70 ≈ 0.857, with 0.01 allowed either way.
    EXPECT_NEAR(parameters.Find("cap_RR")->AsReal(), 60.0 / 70, 0.01);
    EXPECT_EQ(v.Find("diseases")->Size(), 0u) << r.out;
    // The list of explanations may be empty. When it is not, each entry has a positive number and
    // some text.
    for (const JsonValue &e : v.Find("explanations")->Items()) {
        EXPECT_GT(e.Find("number")->AsInteger(), 0);
        EXPECT_FALSE(e.Find("text")->AsString().empty());
    }
}

TEST_F(ContourCli, TextOutputAndMarkingLead)
{
    TempDir dir;
    // Russian interface with lead 0 as the marking lead. The text output then names that lead II.
    RunResult r = RunIn(dir, kRussian, {"contour", Recording(), "--from", "4", "--to", "12", "--marking-lead", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The rate is shown truncated, so a mean a hair under 70 reads 69.
    const size_t rate = r.out.find("ЧСС: ");
    ASSERT_NE(rate, std::string::npos) << r.out;
    EXPECT_NEAR(std::stoi(r.out.substr(rate + std::string("ЧСС: ").size())), 69.5, 0.5) << r.out;
    // The rate's unit is followed by its minimum in brackets.
    EXPECT_NE(r.out.find(" уд/мин (min:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("marking lead: II"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Интервал RR, c:"), std::string::npos) << r.out;

    // V without a chest electrode is not offered: "I @ 0°" takes its place.
    r = RunCli(dir, {"contour", Recording(), "--marking-lead", "6"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no chest electrode"), std::string::npos) << r.err;
}

// A wave that is truly missing is reported absent and leaves only its own parameters unmeasured; the
// report, which the page shows too, names it.
TEST_F(ContourCli, AbsentWaveIsNamedAndTheOtherParametersStayMeasured)
{
    // Each case gives the heights fed to the simulation, the one wave expected in absent, and the
    // parameter keys that must come out zero or non-zero.
    struct Case {
        const char *what;
        double pWave, tWave; // heights relative to a normal beat
        const char *absent;
        std::vector<std::string> unmeasured, measured; // parameter keys
    };
    // In the first case P has zero height and T is normal; in the second it is the other way
    // round. Each case lists the parameters tied to the missing wave as unmeasured, and a few
    // others as still measured.
    const Case cases[] = {
        {"no P (atrial fibrillation)", 0, 1, "P", {"cap_Q0_P0", "cap_P1_P0", "cap_Q0_P1", "cap_P"},
         {"cap_T1_Q0", "cap_J_Q0", "cap_T1_T0", "cap_R", "cap_T"}},
        {"a flat T", 1, 0, "T", {"cap_T1_Q0", "cap_QTc", "cap_T1_J", "cap_T0_J", "cap_T1_T0", "cap_T"},
         {"cap_Q0_P0", "cap_J_Q0", "cap_P1_P0", "cap_R", "cap_P"}},
    };
    for (const Case &c : cases) {
        // Each case gets its own directory and recording, apart from the suite's shared one.
        TempDir dir;
        vitrelsim::EcgOptions o;
        o.heartRate = 70;
        o.hrvSd = 0;
        o.pWave = c.pWave;
        o.tWave = c.tWave;
        ASSERT_TRUE(WriteSimulatedCardio(dir.File("sim.cardio"), o, 20)) << c.what;
        const std::string report = dir.File("report.rtf");
        // A single run writes the JSON to stdout and the RTF report, so both describe the same
        // analysis.
        RunResult r = RunIn(dir, kRussian, {"contour", dir.File("sim.cardio"), "--from", "4", "--to", "12", "--json",
                                            "--report", report});
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        JsonValue v;
        std::string error;
        ASSERT_TRUE(JsonParse(r.out, v, error)) << error;
        EXPECT_TRUE(v.Find("valid")->AsBool()) << c.what << ": " << r.out;
        // Exactly one wave must be reported absent, and it must be the one whose height was set to
        // zero.
        ASSERT_EQ(v.Find("absent")->Size(), 1u) << c.what << ": " << r.out;
        EXPECT_EQ(v.Find("absent")->Items()[0].AsString(), c.absent) << c.what;
        const JsonValue &parameters = *v.Find("parameters");
        // Unmeasured parameters must come out as exactly 0. Each listed key must be present,
        // because Find's result is dereferenced without a check.
        for (const std::string &key : c.unmeasured)
            EXPECT_EQ(parameters.Find(key)->AsReal(), 0) << c.what << " " << key;
        for (const std::string &key : c.measured)
            EXPECT_NE(parameters.Find(key)->AsReal(), 0) << c.what << " " << key;

        QTextDocument shown;
        // The report is read back with the project's own RTF reader, and its plain text is
        // searched.
        ASSERT_TRUE(RtfReader::Read(QByteArray::fromStdString(FileText(report)), shown).ok) << c.what;
        const std::string text = shown.toPlainText().toStdString();
        // For the first case this is the sentence "Зубец P не найден".
        EXPECT_NE(text.find(std::string("Зубец ") + c.absent + " не найден"), std::string::npos) << c.what << "\n"
                                                                                               << text;

        // A second run, without --json and without a locale. Its text output lists the missing
        // waves after "waves not found: ".
        r = RunCli(dir, {"contour", dir.File("sim.cardio"), "--from", "4", "--to", "12"});
        EXPECT_NE(r.out.find(std::string("waves not found: ") + c.absent), std::string::npos) << c.what << r.out;
    }
}

TEST_F(ContourCli, RefusesWhatItCannotAnalyse)
{
    TempDir dir;
    // 100 bytes, all 0xFF, under a .cardio name: a file the command cannot read as a recording.
    WriteWholeFile(dir.File("garbage.cardio"), std::vector<uint8_t>(100, 0xFF));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 2 is for a command line that does not parse: no file, an unusable lead, or a time
    // that is not a number. Exit code 1 is for arguments that parse but name an empty or
    // impossible window, or a file that is missing or unreadable.
    const Case cases[] = {
        {{"contour"}, 2},
        {{"contour", Recording(), "--marking-lead", "5"}, 2}, // a digital input is no marking lead
        {{"contour", Recording(), "--from", "four"}, 2},
        {{"contour", Recording(), "--from", "4", "--to", "3"}, 1},
        {{"contour", Recording(), "--from", "100", "--to", "110"}, 1}, // after the end of the recording
        {{"contour", Recording(), "--from", "4", "--to", "4.3"}, 1},   // too short for a complex
        {{"contour", dir.File("missing.cardio")}, 1},
        {{"contour", dir.File("garbage.cardio")}, 1},
        {{"contour", Recording(), "--db", dir.File("missing.data")}, 1},
    };
    for (const Case &c : cases) {
        const RunResult r = RunCli(dir, c.args);
        // The last argument names the case in the failure message.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
        // Only the cases that exit with 1 are required to explain themselves on stderr; the usage
        // errors are checked by exit code alone.
        if (c.exitCode == 1) {
            EXPECT_FALSE(r.err.empty()) << c.args.back();
        }
    }
}

// Words of a text, spaces and the table's cell borders taken away.
std::multiset<std::string> Words(const std::string &text)
{
    // Tabs, carriage returns, newlines and '|' become spaces. Words then split the same way
    // whatever line ends and cell borders each converter writes.
    std::string spaced = text;
    for (char &c : spaced)
        if (c == '\t' || c == '\r' || c == '\n' || c == '|')
            c = ' ';
    // operator>> splits on any run of whitespace. The multiset keeps repeated words, so two texts
    // match when they hold the same words the same number of times, in any order.
    std::istringstream in(spaced);
    std::multiset<std::string> words;
    for (std::string w; in >> w;)
        words.insert(w);
    return words;
}

TEST_F(ContourCli, ReportOpensInAWordProcessorAndInOurReader)
{
    TempDir dir;
    const std::string report = dir.File("report.rtf");
    // The Russian interface makes the report use its Russian template, whose phrases are looked
    // for below.
    const RunResult r = RunIn(dir, kRussian, {"contour", Recording(), "--from", "4", "--to", "12", "--report", report});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string rtf = FileText(report);
    // rfind with position 0 succeeds only when the file starts with the RTF header.
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);

    QTextDocument ours;
    const RtfReadResult read = RtfReader::Read(QByteArray::fromStdString(rtf), ours);
    // read.message explains why a read failed.
    ASSERT_TRUE(read.ok) << read.message.toStdString();
    const std::string ourText = ours.toPlainText().toStdString();
    // Phrases from the template, plus the note about the chest lead, because this recording has no
    // chest electrode.
    for (const char *w : {"Результат контурного анализа ЭКГ", "<ЧСС>, уд./минуту", "Интервал RR, c", "Потенциал T1,мВ",
                          "данные для грудного отведения отсутствуют."})
        EXPECT_NE(ourText.find(w), std::string::npos) << w;

    // command -v exits non-zero when soffice is not on PATH. The test is then skipped, but only
    // after our own reader has been checked.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no soffice here to open the report independently";
    // A profile of its own, so a word processor someone has open cannot interfere.
    const RunResult converted =
        RunProgram(dir, {"soffice", "-env:UserInstallation=file://" + dir.File("profile"), "--headless",
                         "--convert-to", "txt:Text (encoded):UTF8", "--outdir", dir.Path().string(), report});
    // soffice names its output after its input, so report.rtf becomes report.txt in --outdir.
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    std::string theirs = FileText(dir.File("report.txt"));
    // When the text starts with these three bytes they are dropped, so they do not stick to the
    // first word and spoil the word comparison.
    if (theirs.rfind("\xEF\xBB\xBF", 0) == 0)
        theirs.erase(0, 3);
    // An empty conversion is reported here with soffice's own output, instead of showing up only
    // as a word mismatch.
    ASSERT_FALSE(theirs.empty()) << converted.out << converted.err;
    // Both texts are compared as multisets of words: the same words the same number of times,
    // whatever the layout or order.
    EXPECT_EQ(Words(theirs), Words(ourText)) << "--- word processor:\n" << theirs << "\n--- ours:\n" << ourText;
}

// pdfinfo's "Page    N size: W x H pts" lines, as (width, height) in points.
std::vector<std::pair<double, double>> PageSizes(const std::string &info)
{
    std::vector<std::pair<double, double>> sizes;
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        double w = 0, h = 0;
        int page = 0;
        // Lines that do not yield all three fields, such as pdfinfo's other lines, are skipped.
        // The page number is read but not kept, so the result follows the order pdfinfo printed.
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3)
            sizes.emplace_back(w, h);
    }
    return sizes;
}

TEST_F(ContourCli, PrintWritesTheGraphsLandscapeAndThenTheReportPortrait)
{
    // Both poppler tools are needed. Without them the test is skipped before the command runs.
    if (std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
    TempDir dir;
    const std::string pdf = dir.File("analysis.pdf");
    // The offscreen Qt platform lets the command paint the PDF without a display.
    const RunResult r = RunIn(dir, kRussian, {"contour", Recording(), "--from", "4", "--to", "12", "--print", pdf},
                              {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // stdout names the written PDF, followed by ": ".
    EXPECT_NE(r.out.find(pdf + ": "), std::string::npos) << r.out;

    // With -f and -l, pdfinfo prints one size line per page in the range. 20 is an upper bound,
    // not the expected page count.
    const RunResult info = RunProgram(dir, {"pdfinfo", "-f", "1", "-l", "20", pdf});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const auto sizes = PageSizes(info.out);
    // There must be at least the graph page and one report page.
    ASSERT_GE(sizes.size(), 2u) << info.out;
    // Width greater than height: the first page is landscape.
    EXPECT_GT(sizes[0].first, sizes[0].second) << "the graphs on a landscape page";
    // Every later page must be portrait, with its width below its height.
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_LT(sizes[i].first, sizes[i].second) << "report page " << i + 1 << " portrait";

    // The first page holds the four graphs (drawn as pictures, so no text), the next ones the
    // report and its additions.
    const RunResult first = RunProgram(dir, {"pdftotext", "-f", "1", "-l", "1", pdf, "-"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The report's title must not appear on the first page, which holds only graphs.
    EXPECT_EQ(first.out.find("Результат контурного анализа"), std::string::npos) << first.out;
    // pdfimages is optional; without it the number of pictures is not checked.
    if (std::system("command -v pdfimages >/dev/null 2>&1") == 0) {
        const RunResult images = RunProgram(dir, {"pdfimages", "-list", "-f", "1", "-l", "1", pdf});
        ASSERT_EQ(images.exitCode, 0) << images.err;
        // A header of two lines, then a line per picture: the two lead panels, the complex, the strip.
        EXPECT_GE(std::count(images.out.begin(), images.out.end(), '\n'), 2 + 4) << images.out;
    }
    // -f 2 with no -l reads from page 2 to the end.
    const RunResult rest = RunProgram(dir, {"pdftotext", "-f", "2", pdf, "-"});
    ASSERT_EQ(rest.exitCode, 0) << rest.err;
    // The report's title and a row, then texts from the additions that follow the report.
    for (const char *w : {"Результат контурного анализа ЭКГ", "Интервал RR", "Дополнительные сведения",
                          "Фильтр НЧ при записи", "Отчет создан программой"})
        EXPECT_NE(rest.out.find(w), std::string::npos) << w << "\n" << rest.out;
}

// The interface language chooses the report's template, the rule texts and every text the command
// writes, in the report, on the printout and on stdout.
TEST_F(ContourCli, ReportPrintoutAndTextFollowTheInterfaceLanguage)
{
    // Decides whether the PDF part of each case runs. Without pdftotext the report and stdout are
    // still checked.
    const bool pdfTools = std::system("command -v pdftotext >/dev/null 2>&1") == 0;
    struct Case {
        std::string locale;
        std::vector<std::string> report, printout, text;
        std::string foreign; // the other language's title, found nowhere
    };
    // Each case's foreign text is the other case's title. Finding it would mean a wrong template
    // or mixed languages.
    const Case cases[] = {
        {"en_US.UTF-8",
         {"ECG contour analysis result", "RR interval, s", "there are no data for the chest lead."},
         {"Additional information", "Low-pass filter when recorded"},
         {"HR: ", "RR interval, s: "},
         "Результат контурного анализа"},
        {kRussian,
         {"Результат контурного анализа ЭКГ", "Интервал RR, c", "данные для грудного отведения отсутствуют."},
         {"Дополнительные сведения", "Фильтр НЧ при записи"},
         {"ЧСС: ", "Интервал RR, c: "},
         "ECG contour analysis result"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string report = dir.File("report.rtf"), pdf = dir.File("analysis.pdf");
        std::vector<std::string> args{"contour", Recording(), "--from", "4", "--to", "12", "--report", report};
        // --print is added only when its text can be read back.
        if (pdfTools)
            args.insert(args.end(), {"--print", pdf});
        // The locale comes from the case, with the offscreen platform as in the print test.
        const RunResult r = RunIn(dir, c.locale, args, {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_EQ(r.exitCode, 0) << c.locale << ": " << r.err;
        // The stdout labels must be in the case's language.
        for (const std::string &w : c.text)
            EXPECT_NE(r.out.find(w), std::string::npos) << c.locale << ": " << w << "\n" << r.out;

        QTextDocument shown;
        ASSERT_TRUE(RtfReader::Read(QByteArray::fromStdString(FileText(report)), shown).ok) << c.locale;
        const std::string text = shown.toPlainText().toStdString();
        for (const std::string &w : c.report)
            EXPECT_NE(text.find(w), std::string::npos) << c.locale << ": " << w << "\n" << text;
        // The other language's title must be absent from the report.
        EXPECT_EQ(text.find(c.foreign), std::string::npos) << c.locale << "\n" << text;

        if (!pdfTools)
            continue;
        // Reads from page 2 to the end, the report pages, because page 1 holds only graphs.
        const RunResult printed = RunProgram(dir, {"pdftotext", "-f", "2", pdf, "-"});
        ASSERT_EQ(printed.exitCode, 0) << printed.err;
        // The printout's text may hold ligatures ("ﬁ"); the words checked are compared without them.
        std::string out = printed.out;
        // The loop searches again from the start after each replacement and stops only when no
        // ligature is left.
        for (size_t at; (at = out.find("\xEF\xAC\x81")) != std::string::npos;)
            out.replace(at, 3, "fi");
        for (const std::string &w : c.printout)
            EXPECT_NE(out.find(w), std::string::npos) << c.locale << ": " << w << "\n" << out;
        // The other language's title must be absent from the printout too.
        EXPECT_EQ(out.find(c.foreign), std::string::npos) << c.locale << "\n" << out;
    }
}

TEST_F(ContourCli, PrintRefusesAnUnwritableTarget)
{
    TempDir dir;
    // no/such/folder does not exist in dir, so the PDF cannot be created there.
    const RunResult r = RunCli(dir, {"contour", Recording(), "--print", dir.File("no/such/folder/a.pdf")},
                               {"QT_QPA_PLATFORM=offscreen"});
    // The command fails with exit code 1, and stderr names the target file.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("a.pdf"), std::string::npos) << r.err;
}

} // namespace
