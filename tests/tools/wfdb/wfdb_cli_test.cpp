// The real corvanta-cli on PhysioNet records: import-wfdb, and score-beats reproducing the
// reference tools' beat-by-beat comparison, with either side an annotation file or beats' JSON.
#include "foundation/json.h"
#include "tests/foundation/test_files.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

const std::string kData = CORVANTA_TESTDATA_DIR;

bool Have(const std::string &relative) { return std::filesystem::exists(kData + "/" + relative); }

JsonValue Json(const RunResult &run)
{
    JsonValue doc;
    std::string error;
    EXPECT_TRUE(JsonParse(run.out, doc, error)) << error << "\n" << run.out;
    return doc;
}

// The "(TP/TP+FN)" of a line of the reference comparison, e.g. "QRS sensitivity: 100.00% (74/74)".
std::string ReferenceCounts(const std::string &text, const std::string &label)
{
    std::smatch m;
    const std::regex line(label + R"(:\s+[0-9.]+%\s+(\([0-9]+/[0-9]+\)))");
    return std::regex_search(text, m, line) ? m[1].str() : std::string("(not found)");
}

TEST(WfdbCli, ScoreBeatsReproducesTheReferenceComparison)
{
    if (!Have("wfdb-100s/100s.atr") || !Have("wfdb-100s/expected/bxb.out"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    TempDir dir;
    const std::string expected = FileText(kData + "/wfdb-100s/expected/bxb.out");
    // 100s.qrs lies where no header is: --rate gives the rate of the reference, and 100s.qrs says its
    // own time resolution (250 a second) in a note.
    const RunResult run = RunCli(dir, {"score-beats", kData + "/wfdb-100s/100s.atr", kData + "/wfdb-100s/expected/100s.qrs",
                                       "--from", "0", "--rate", "360"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char *label : {"QRS sensitivity", "QRS positive predictivity"})
        EXPECT_EQ(ReferenceCounts(run.out, label), ReferenceCounts(expected, label)) << label << "\n" << run.out;
    EXPECT_EQ(ReferenceCounts(expected, "QRS sensitivity"), "(74/74)") << "the reference itself";
}

// The header beside the annotation file gives the rate; our own detector's JSON is the test side.
// The detector derives its leads from II and III, and record 100 has no III: V5 stands in for it
// here, so this checks the way from a record to a score, not the detector's accuracy.
TEST(WfdbCli, ImportedRecordScoredWithOurDetector)
{
    if (!Have("wfdb-100s/100s.hea"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    TempDir dir;
    const std::string cardio = dir.File("100s.cardio");
    const RunResult imported =
        RunCli(dir, {"import-wfdb", kData + "/wfdb-100s/100s", "--out", cardio, "--leads", "II=MLII,III=V5", "--json"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const JsonValue doc = Json(imported);
    EXPECT_EQ(doc.Find("cardio")->AsString(), cardio);
    EXPECT_EQ(doc.Find("frames")->AsInteger(), 21600);
    EXPECT_EQ(doc.Find("frequency")->AsReal(), 360);
    EXPECT_EQ(doc.Find("leads")->Find("II")->AsString(), "MLII");
    EXPECT_EQ(doc.Find("leads")->Find("III")->AsString(), "V5");

    const RunResult beats = RunCli(dir, {"beats", cardio, "--json"});
    ASSERT_EQ(beats.exitCode, 0) << beats.err;
    const std::string beatsJson = dir.File("beats.json");
    WriteWholeFile(beatsJson, std::vector<uint8_t>(beats.out.begin(), beats.out.end()));

    // No --rate: the reference's sampling rate comes from 100s.hea beside 100s.atr.
    const RunResult scored = RunCli(dir, {"score-beats", kData + "/wfdb-100s/100s.atr", beatsJson, "--from", "0", "--json"});
    ASSERT_EQ(scored.exitCode, 0) << scored.err;
    const JsonValue score = Json(scored);
    const double se = score.Find("sensitivity")->AsReal();
    const double pp = score.Find("positive_predictivity")->AsReal();
    std::printf("[ figure ] record 100s (V5 as III), our detector: Se %.2f %%, +P %.2f %% (%lld matched, %lld missed, %lld extra)\n",
                se, pp, static_cast<long long>(score.Find("matched")->AsInteger()),
                static_cast<long long>(score.Find("missed")->AsInteger()),
                static_cast<long long>(score.Find("extra")->AsInteger()));
    EXPECT_EQ(score.Find("matched")->AsInteger() + score.Find("missed")->AsInteger(), 74);
    EXPECT_GT(se, 90);
    EXPECT_GT(pp, 90);
}

// A record whose header gives no date is imported without one, and the commands show none where
// they would show the date, not the day the file's dates count from (30 December 1899).
TEST(WfdbCli, ARecordWithoutADateShowsNone)
{
    if (!Have("wfdb-100s/100s.hea"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    TempDir dir;
    const std::string cardio = dir.File("100s.cardio");
    ASSERT_EQ(RunCli(dir, {"import-wfdb", kData + "/wfdb-100s/100s", "--out", cardio, "--leads", "II=MLII,III=V5"})
                  .exitCode,
              0);
    const RunResult json = RunCli(dir, {"info", cardio, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(Json(json).Find("date")->IsNull()) << json.out;
    const RunResult text = RunCli(dir, {"info", cardio});
    EXPECT_NE(text.out.find("\ndate: none\n"), std::string::npos) << text.out;

    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string pdf = dir.File("analysis.pdf");
    const RunResult printed = RunCli(dir, {"contour", cardio, "--from", "10", "--to", "20", "--print", pdf},
                                     {"QT_QPA_PLATFORM=offscreen", "CORVANTA_APPDATA=" + dir.File("appdata")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    const RunResult report = RunProgram(dir, {"pdftotext", "-f", "2", pdf, "-"});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(report.out.find("1899"), std::string::npos) << report.out;
}

TEST(WfdbCli, UsageAndDamagedInputs)
{
    TempDir dir;
    const std::string bad = dir.File("bad.hea");
    const std::string text = "rec 2 -360 10\nrec.dat 212 200 11 1024 0 0 0 MLII\n";
    WriteWholeFile(bad, std::vector<uint8_t>(text.begin(), text.end()));
    const std::string json = dir.File("beats.json");
    const std::string beats = R"({"beats": [1, "x"]})";
    WriteWholeFile(json, std::vector<uint8_t>(beats.begin(), beats.end()));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *said;
    };
    const Case cases[] = {
        {{"import-wfdb"}, 2, "usage"},
        {{"import-wfdb", bad, "--leads", "aVR=x"}, 2, "not a lead"},
        {{"import-wfdb", bad}, 1, "Не удалось импортировать запись WFDB!"},
        {{"import-wfdb", dir.File("missing")}, 1, "does not exist"},
        {{"score-beats", json}, 2, "usage"},
        {{"score-beats", json, json, "--window", "0"}, 2, "usage"},
        {{"score-beats", json, json}, 1, "beat 2 is not a time"},
        {{"score-beats", dir.File("none.atr"), json}, 1, "none.atr"},
    };
    for (const Case &c : cases) {
        const RunResult run = RunCli(dir, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.hea.cardio"))) << "no half-made file";
}

} // namespace
