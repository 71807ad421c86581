// The real corvanta-cli binary: export-txt of a simulated recording, and its refusals.
#include "tests/foundation/test_files.h"
#include "tests/hrv/sim_recording.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>


namespace {

// The whole file as bytes, with no newline conversion, so the CRLF checks see the file exactly as
// written.
std::string ReadText(const std::string &path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class ExportTxtCli : public testing::Test {
protected:
    // Each test gets a fresh 25 s recording with user inputs, in its own directory.
    void SetUp() override
    {
        SimRecordingPlan plan;
        plan.seconds = 25;
        plan.inputs = true;
        ASSERT_TRUE(WriteSimRecording(dir_.File("rec.cardio"), plan));
    }
    TempDir dir_;
};

TEST_F(ExportTxtCli, TenSecondsAt2000Hz)
{
    // Seconds 1 to 11 at 2000 Hz: 10 s × 2000 = 20000 samples per lead.
    const RunResult r = RunCli(dir_, {"export-txt", dir_.File("rec.cardio"), dir_.File("out.txt"), "--from", "1",
                                      "--to", "11", "--rate", "2000", "--delimiter", ";"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("20000 samples per lead in 5 pieces"), std::string::npos) << r.out;
    const std::string text = ReadText(dir_.File("out.txt"));
    // The file must begin with the header, in CRLF lines, followed by the first lead's column
    // title.
    EXPECT_EQ(text.rfind("Частота дискретизации (Гц):\r\n2000\r\nДлительность фрагмента (сек):\r\n10\r\n"
                         "Количество экспортированных сэмплов по каждому отведению:\r\n20000\r\n#I[uV]\r\n",
                         0),
              0u);
    // The user inputs follow the leads; the interval section closes the file.
    const size_t ai1 = text.find("\r\n#AI1[mV]\r\n"), di2 = text.find("\r\n#DI2[0|1]\r\n");
    ASSERT_NE(ai1, std::string::npos);
    ASSERT_NE(di2, std::string::npos);
    // The last standard lead comes before the first user input.
    EXPECT_LT(text.find("\r\n#avF[uV]\r\n"), ai1);
    EXPECT_EQ(text.find("#V[uV]"), std::string::npos);
    // The interval section begins after a blank line.
    const size_t section = text.find("\r\n\r\nКоличество экспортированных кардиоинтервалов:\r\n");
    ASSERT_NE(section, std::string::npos);
    // Every beat of the ten seconds after the first closes an interval: enough for the indices.
    const std::string countLine = "кардиоинтервалов:\r\n";
    // The count is on the line after its label, searched for from the start of the section.
    const size_t count = text.find(countLine, section) + countLine.size();
    EXPECT_GE(std::stoi(text.substr(count)), 11);
    EXPECT_NE(text.find("\r\nMo, мс = ", section), std::string::npos);
    // The file ends with a blank line.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(ExportTxtCli, OptionsAndRefusals)
{
    // With --no-signals only the interval section is written, so it opens the file.
    const RunResult onlyIntervals = RunCli(
        dir_, {"export-txt", dir_.File("rec.cardio"), dir_.File("i.txt"), "--no-signals", "--delimiter", "n"});
    ASSERT_EQ(onlyIntervals.exitCode, 0) << onlyIntervals.err;
    const std::string text = ReadText(dir_.File("i.txt"));
    EXPECT_EQ(text.rfind("Количество экспортированных кардиоинтервалов:\r\n", 0), 0u);
    // One interval a line, then the indices of the whole record, one a line.
    const size_t first = text.find("в миллисекундах:\r\n") + std::string("в миллисекундах:\r\n").size();
    // The first interval has three digits, about 800 ms, and is followed directly by CRLF: one
    // value per line.
    EXPECT_NEAR(std::stoi(text.substr(first, 3)), 800, 5);
    EXPECT_EQ(text.compare(first + 3, 2, "\r\n"), 0);
    // The mode of the whole record, about 800 ms.
    const size_t mo = text.find("\r\nMo, мс = ");
    ASSERT_NE(mo, std::string::npos);
    EXPECT_NEAR(std::stoi(text.substr(mo + std::string("\r\nMo, мс = ").size())), 800, 5);
    EXPECT_NE(text.find("\r\nСКО(SDNN), мс = "), std::string::npos);

    // --from equal to --to leaves nothing to export. A rate of 5000 and a five-letter delimiter
    // are usage errors, with exit code 2.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"export-txt", dir_.File("rec.cardio"), dir_.File("o.txt"), "--from", "6", "--to", "6"}, 1, "Нечего"},
        {{"export-txt", dir_.File("rec.cardio"), dir_.File("no/o.txt")}, 1, "Не удается создать"},
        {{"export-txt", dir_.File("none.cardio"), dir_.File("o.txt")}, 1, "does not exist"},
        {{"export-txt", dir_.File("rec.cardio"), dir_.File("o.txt"), "--rate", "5000"}, 2, "export-txt FILE"},
        {{"export-txt", dir_.File("rec.cardio"), dir_.File("o.txt"), "--delimiter", "abcde"}, 2, "export-txt FILE"},
        {{"export-txt", dir_.File("rec.cardio")}, 2, "export-txt FILE"},
    };
    for (const Case &c : cases) {
        const RunResult r = RunCli(dir_, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
