// The real corvanta-cli binary: import-edf, export-edf and info on EDF files.
#include "foundation/json.h"
#include "tests/files/edf_test_util.h"
#include "tests/foundation/test_files.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Uses EXPECT, because ASSERT cannot be used in a function that returns a value. A failure is
// recorded, and a default-constructed JsonValue is returned.
JsonValue Json(const RunResult &r)
{
    JsonValue doc;
    std::string error;
    EXPECT_TRUE(JsonParse(r.out, doc, error)) << error << "\n" << r.out;
    return doc;
}

// An EDF+C file from EDFlib: II and III in microvolts at 500 Hz for 20 s.
std::string MakeEdf(const TempDir &dir)
{
    const std::string path = dir.File("lib.edf");
    // wave(f) gives a generator of digital sample values: 20000 · sin(i · f) at sample i, which
    // stays inside the 16-bit digital range.
    auto wave = [](double f) {
        return [f](int64_t i) { return static_cast<int>(20000 * std::sin(static_cast<double>(i) * f)); };
    };
    // The physical range of ±3000 µV is mapped onto the whole 16-bit digital range. Both leads run
    // at 500 Hz.
    const std::vector<EdfTestSignal> signals = {
        {"II", "uV", -3000, 3000, -32768, 32767, 500, wave(0.05)},
        {"III", "uV", -3000, 3000, -32768, 32767, 500, wave(0.03)},
    };
    // Uses EXPECT, so a failed write still returns the path and the caller's own checks fail after
    // it.
    EXPECT_TRUE(WriteEdfWithEdflib(path, signals, 20, "Ivanov", 2024, 2, 29));
    return path;
}

TEST(EdfCliTest, ImportThenExportThenInfo)
{
    TempDir dir;
    const std::string edf = MakeEdf(dir);

    // info reads the EDF file directly, before any import.
    const RunResult info = RunCli(dir, {"info", edf, "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    JsonValue doc = Json(info);
    EXPECT_NE(doc.Find("patient")->AsString().find("Ivanov"), std::string::npos);
    EXPECT_EQ(doc.Find("start")->AsString(), "2024-02-29T10:20:30");
    EXPECT_DOUBLE_EQ(doc.Find("duration")->AsReal(), 20);
    // Three signals, though two were written: an EDF+ file carries an annotation signal as well.
    // Index 1 is III.
    ASSERT_EQ(doc.Find("signals")->Items().size(), 3u);
    EXPECT_EQ(doc.Find("signals")->Items()[1].Find("label")->AsString(), "III");
    EXPECT_EQ(doc.Find("signals")->Items()[1].Find("dimension")->AsString(), "uV");
    EXPECT_DOUBLE_EQ(doc.Find("signals")->Items()[1].Find("rate")->AsReal(), 500);

    const RunResult imported = RunCli(dir, {"import-edf", edf});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // import-edf writes FILE.cardio beside the source file and prints its path.
    EXPECT_EQ(imported.out, edf + ".cardio\n");
    ASSERT_TRUE(std::filesystem::exists(edf + ".cardio"));

    const std::string out = dir.File("out.edf");
    // Seconds 2 to 12, resampled to 250 Hz: 10 s in 10 data records, so each record holds one
    // second.
    const RunResult exported =
        RunCli(dir, {"export-edf", edf + ".cardio", out, "--from", "2", "--to", "12", "--rate", "250", "--leads",
                     "I,II,aVF", "--json"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    doc = Json(exported);
    EXPECT_EQ(doc.Find("data_records")->AsInteger(), 10);
    // The reported order differs from the request: II comes first.
    EXPECT_EQ(doc.Find("leads")->AsString(), "II,I,aVF");

    edf_hdr_struct hdr{};
    // The file is opened with EDFlib itself, independently of the program's reader. On failure
    // hdr.filetype holds EDFlib's error code.
    ASSERT_EQ(edfopen_file_readonly(out.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0) << hdr.filetype;
    EXPECT_EQ(hdr.edfsignals, 3);
    EXPECT_EQ(hdr.datarecords_in_file, 10);
    EXPECT_EQ(hdr.starttime_second, 32); // two seconds after the recording's start
    // II came in as microvolts and goes out as millivolts.
    std::vector<double> ii(250);
    // 250 samples: the first second of signal 0, which is II.
    ASSERT_EQ(edfread_physical_samples(hdr.handle, 0, 250, ii.data()), 250);
    // At 500 Hz, 2 s is source sample 1000, whose digital value is 20000 · sin(50).
    const double digital = 20000 * std::sin(1000 * 0.05); // sample 1000 of the source, at 2 s
    // Digital to physical with the source's ranges: (d + 32768) · 6000 / 65535 − 3000 gives µV,
    // and dividing by 1000 gives mV. The 0.02 mV tolerance allows for resampling to 250 Hz.
    EXPECT_NEAR(ii[0], ((digital + 32768) * 6000.0 / 65535 - 3000) / 1000, 0.02);
    edfclose_file(hdr.handle);

    const RunResult outInfo = RunCli(dir, {"info", out});
    ASSERT_EQ(outInfo.exitCode, 0) << outInfo.err;
    // Signal 2 is I, so info numbers the signals from 1.
    EXPECT_NE(outInfo.out.find("signal 2: I [mV] 250.0 Hz"), std::string::npos) << outInfo.out;
    EXPECT_NE(outInfo.out.find("duration: 10.0 s"), std::string::npos) << outInfo.out;
}

TEST(EdfCliTest, FailuresSayWhy)
{
    TempDir dir;
    // 600 bytes of 'x', a file that the info case rejects on its version.
    WriteWholeFile(dir.File("garbage.edf"), std::vector<uint8_t>(600, 'x'));
    // A raw header whose first signal is labelled "Lead II", padded by 40 bytes. Import rejects it
    // and says it needs II and III.
    RawEdfHeader lead;
    lead.list[0].label = "Lead II";
    std::vector<uint8_t> bytes = lead.Bytes();
    bytes.resize(bytes.size() + 40);
    WriteWholeFile(dir.File("lead.edf"), bytes);
    MakeEdf(dir);
    // lib.edf.cardio must exist for the export cases.
    ASSERT_EQ(RunCli(dir, {"import-edf", dir.File("lib.edf")}).exitCode, 0);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char *said;
    } cases[] = {
        {{"import-edf"}, 2, "import-edf FILE"},
        {{"import-edf", dir.File("garbage.edf")}, 1, "Не удалось импортировать данные из EDF файла!"},
        {{"import-edf", dir.File("lead.edf")}, 1, "II and III"},
        {{"import-edf", dir.File("none.edf")}, 1, "cannot be opened"},
        {{"info", dir.File("garbage.edf")}, 1, "version"},
        {{"export-edf", dir.File("lib.edf.cardio")}, 2, "export-edf FILE"},
        {{"export-edf", dir.File("lib.edf.cardio"), dir.File("o.edf"), "--leads", "I,X"}, 2, "unknown lead"},
        {{"export-edf", dir.File("lib.edf.cardio"), dir.File("o.edf"), "--rate", "fast"}, 2, "whole numbers"},
        {{"export-edf", dir.File("lib.edf.cardio"), dir.File("o.edf"), "--from", "30"}, 1, "Нечего экспортировать"},
        {{"export-edf", dir.File("lib.edf"), dir.File("o.edf")}, 1, "import-edf first"},
        {{"export-edf", dir.File("lib.edf.cardio"), dir.File("no/dir/o.edf")}, 1, "Не удается создать"},
    };
    for (const auto &c : cases) {
        const RunResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // A failed import leaves no .cardio file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("garbage.edf.cardio")));
}

} // namespace
