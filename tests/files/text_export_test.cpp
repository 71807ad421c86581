// Text export of simulated recordings read back from .cardio files.
#include "files/cardio_open.h"
#include "files/text_export.h"
#include "hrv/var_analyzer.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "tests/foundation/test_files.h"
#include "tests/hrv/sim_recording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Reads the file as raw bytes, so UTF-8 headings compare byte for byte with the literals below.
std::string ReadText(const std::string &path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Splits only on CRLF, so text ending in a line break gives a final empty string: "a\r\nb\r\n"
// yields "a", "b", "".
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

// A trailing separator adds no empty last value ("1 2 " gives two values), but two separators in a
// row give an empty one.
std::vector<std::string> SplitValues(const std::string &line, char separator)
{
    std::vector<std::string> values;
    std::string value;
    std::istringstream in(line);
    while (std::getline(in, value, separator))
        values.push_back(value);
    return values;
}

class TextExportTest : public testing::Test {
protected:
    // A 13 s recording; opened for reading as the dialog's record buffer.
    void Record(const SimRecordingPlan &plan)
    {
        ASSERT_TRUE(WriteSimRecording(dir_.File("rec.cardio"), plan));
        MString why;
        ASSERT_TRUE(OpenCardioForReading(MString::FromUtf8(dir_.File("rec.cardio")), buffer_, opened_, why))
            << why.ToUtf8();
        // Built after the file is open; the chest flag from the file's header decides whether the
        // V column gets values.
        exporter_ = std::make_unique<TextExport>(buffer_, contour_, hrv_, opened_.HasChest);
    }
    // Only the length is set, and the chest and input flags keep their defaults unless a test
    // turns them on.
    static SimRecordingPlan Plan()
    {
        SimRecordingPlan plan;
        plan.seconds = 13;
        return plan;
    }

    TempDir dir_;
    FileBuffer buffer_;
    CardioOpenResult opened_;
    ContourAnalyzer contour_;
    VarAnalyzer hrv_;
    std::unique_ptr<TextExport> exporter_;
};

// Seconds 1 to 11 at 2000 Hz give 20000 samples per column, and progress is reported once at the
// start and then after each of the five pieces.
TEST_F(TextExportTest, TenSecondsAt2000HzInFivePieces)
{
    SimRecordingPlan plan = Plan();
    plan.chest = plan.chestRecords = plan.inputs = true;
    Record(plan);
    TextExportOptions options;
    options.rate = 2000;
    std::vector<int> progress;
    const std::string out = dir_.File("out.txt");
    ASSERT_EQ(exporter_->Export(MString::FromUtf8(out), 1, 11, options, [&](int p) { progress.push_back(p); }),
              TextExport::Result::Ok);
    EXPECT_EQ(exporter_->ExportedPieces(), 5);
    EXPECT_EQ(progress, (std::vector<int>{0, 20, 40, 60, 80, 100}));

    const std::vector<std::string> lines = SplitLines(ReadText(out));
    // Three caption-value pairs, with the values 2000, 10 and 20000.
    const std::vector<std::string> head = {"Частота дискретизации (Гц):", "2000", "Длительность фрагмента (сек):", "10",
                                           "Количество экспортированных сэмплов по каждому отведению:", "20000"};
    // Six heading lines plus a header and a value line for each of the 11 columns put the first
    // blank line at index 28.
    ASSERT_GT(lines.size(), head.size() + 22);
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(lines[i], head[i]);
    const char *headers[] = {"#I[uV]",   "#II[uV]",  "#III[uV]", "#avR[uV]",  "#avL[uV]", "#avF[uV]",
                             "#V[uV]",   "#AI1[mV]", "#AI2[mV]", "#DI1[0|1]", "#DI2[0|1]"};
    std::vector<std::vector<std::string>> columns;
    for (size_t c = 0; c < std::size(headers); ++c) {
        EXPECT_EQ(lines[6 + 2 * c], headers[c]);
        const std::string &values = lines[7 + 2 * c];
        ASSERT_EQ(values.back(), ' ') << headers[c]; // every value is followed by the separator
        columns.push_back(SplitValues(values, ' '));
        EXPECT_EQ(columns.back().size(), 20000u) << headers[c];
    }
    EXPECT_EQ(lines[28], "");
    // I = II - III at every sample, to the truncation of each column.
    for (size_t k = 0; k < 20000; k += 997)
        EXPECT_NEAR(std::stoi(columns[0][k]), std::stoi(columns[1][k]) - std::stoi(columns[2][k]), 2) << k;
    // Column 9 is the first digital input, which holds only 0 or 1.
    for (const std::string &v : columns[9])
        ASSERT_TRUE(v == "0" || v == "1");

    // The interval section: 75 per minute gives 800 ms intervals, then the indices.
    ASSERT_EQ(lines[29], "Количество экспортированных кардиоинтервалов:");
    // The interval count is read from the file, then checked against the exporter's own count.
    const int count = std::stoi(lines[30]);
    EXPECT_EQ(count, exporter_->ExportedIntervals());
    EXPECT_GE(count, 8);
    EXPECT_EQ(lines[31], "Длительности кардиоинтервалов выражены в миллисекундах:");
    const std::vector<std::string> intervals = SplitValues(lines[32], ' ');
    ASSERT_EQ(intervals.size(), static_cast<size_t>(count));
    for (const std::string &ms : intervals)
        EXPECT_NEAR(std::stoi(ms), 800, 5);
    EXPECT_EQ(lines[33], "");
    EXPECT_EQ(lines.back(), "");
}

TEST_F(TextExportTest, SeparatorsAndTheirEditForm)
{
    struct Case {
        const char *edit;
        const char *stored;
        const char *afterValue; // what follows each value in the file
    } cases[] = {{"n", "\r\n", "\r\n"}, {";n", ";\r\n", ";\r\n"}, {"", " ", " "}, {"\t", "\t", "\t"}};
    Record(Plan());
    for (const Case &c : cases) {
        const MString stored = SeparatorFromEdit(MString::FromUtf8(c.edit));
        EXPECT_EQ(stored.ToUtf8(), c.stored) << c.edit;
        // An empty edit is stored as a space, and the space converts back to " ", not to "".
        EXPECT_EQ(SeparatorToEdit(stored).ToUtf8(), *c.edit ? c.edit : " ");
        TextExportOptions options;
        options.separator = stored;
        options.intervals = false;
        // 10 Hz over seconds 2 to 4 gives the 20 values the loop below walks.
        options.rate = 10;
        const std::string out = dir_.File("sep.txt");
        ASSERT_EQ(exporter_->Export(MString::FromUtf8(out), 2, 4, options), TextExport::Result::Ok);
        const std::string text = ReadText(out);
        // The first column: header, then 20 values each followed by the separator, then a line break.
        const size_t start = text.find("#I[uV]\r\n") + 8;
        size_t at = start;
        for (int i = 0; i < 20; ++i) {
            // Values are written as integers, so skipping digits and minus signs reaches the
            // separator.
            while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '-'))
                ++at;
            ASSERT_EQ(text.compare(at, std::strlen(c.afterValue), c.afterValue), 0) << c.edit << " value " << i;
            at += std::strlen(c.afterValue);
        }
        // After the last separator the column ends with a line break, and the next header starts
        // right away.
        EXPECT_EQ(text.compare(at, 8, "\r\n#II[uV"), 0) << c.edit;
    }
}

TEST_F(TextExportTest, ChestColumnIsHeaderAloneWithoutTheElectrode)
{
    SimRecordingPlan plan = Plan();
    plan.chestRecords = true; // channel 6 holds records, but the header says no electrode
    Record(plan);
    // Lead V is still listed without the electrode; only its values are left out.
    EXPECT_EQ(exporter_->ExportedLeads(),
              (std::vector<int>{LeadI, LeadII, LeadIII, LeadAVR, LeadAVL, LeadAVF, LeadV}));
    TextExportOptions options;
    options.intervals = false;
    ASSERT_EQ(exporter_->Export(MString::FromUtf8(dir_.File("v.txt")), 2, 4, options), TextExport::Result::Ok);
    // The header is followed by an empty value line and then the blank line that ends the column.
    EXPECT_NE(ReadText(dir_.File("v.txt")).find("#V[uV]\r\n\r\n\r\n"), std::string::npos);
}

TEST_F(TextExportTest, SizeEstimateIsCloseToTheWrittenFile)
{
    SimRecordingPlan plan = Plan();
    plan.chest = plan.chestRecords = plan.inputs = true;
    Record(plan);
    const struct {
        double rate;
        const char16_t *separator;
        bool leadSignals, intervals;
    } cases[] = {{100, u" ", true, true}, {1000, u";\r\n", true, false}, {2000, u"\t", true, true},
                 {10, u", ", true, true}};
    for (const auto &c : cases) {
        TextExportOptions options;
        options.rate = c.rate;
        options.separator = c.separator;
        options.leadSignals = c.leadSignals;
        options.intervals = c.intervals;
        const double estimate = exporter_->EstimateSize(1, 11, options);
        const std::string out = dir_.File("size.txt");
        ASSERT_EQ(exporter_->Export(MString::FromUtf8(out), 1, 11, options), TextExport::Result::Ok);
        const double written = static_cast<double>(std::filesystem::file_size(out));
        // The estimate must be within 5% of the written size for each rate, separator and section
        // choice.
        EXPECT_NEAR(estimate / written, 1.0, 0.05) << c.rate << " Hz: estimate " << estimate << ", written " << written;
    }
    // 28052 bytes shows as "28 kB", while 1024-byte units would give 27, so a kB here is 1000
    // bytes.
    EXPECT_EQ(ExportSizeText(28052).ToUtf8(), "28 kB");
    EXPECT_FALSE(ExportSizeIsLarge(1'000'000));
    // A size counts as large only above one million bytes, not at it.
    EXPECT_TRUE(ExportSizeIsLarge(1'000'001));
}

TEST_F(TextExportTest, NothingChosenEstimatesAndWritesAnEmptyFile)
{
    Record(Plan());
    TextExportOptions options;
    options.leadSignals = options.intervals = false;
    EXPECT_EQ(ExportSizeText(exporter_->EstimateSize(1, 11, options)).ToUtf8(), "0 kB");
    const std::string out = dir_.File("empty.txt");
    // Even with nothing to write, the export succeeds and creates the file.
    ASSERT_EQ(exporter_->Export(MString::FromUtf8(out), 1, 11, options), TextExport::Result::Ok);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

TEST_F(TextExportTest, AStopRequestEndsTheExportAfterAPiece)
{
    Record(Plan());
    TextExportOptions options;
    options.rate = 2000;
    int asked = 0;
    // The stop callback is asked after each piece and returns true on its second call, so two
    // pieces are written before Cancelled. A null progress callback is accepted.
    EXPECT_EQ(exporter_->Export(MString::FromUtf8(dir_.File("stopped.txt")), 1, 11, options, nullptr,
                                [&asked] { return ++asked == 2; }),
              TextExport::Result::Cancelled);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(exporter_->ExportedPieces(), 2);
}

TEST_F(TextExportTest, RefusalsSayWhy)
{
    Record(Plan());
    TextExportOptions options;
    // Equal start and end give NothingToExport, and no file is created.
    EXPECT_EQ(exporter_->Export(MString::FromUtf8(dir_.File("a.txt")), 5, 5, options),
              TextExport::Result::NothingToExport);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("a.txt")));
    // A target inside a directory that does not exist gives CannotCreate.
    EXPECT_EQ(exporter_->Export(MString::FromUtf8(dir_.File("missing/a.txt")), 1, 5, options),
              TextExport::Result::CannotCreate);
}

// A stretch too short to analyse must not export the intervals of an earlier, longer analysis.
TEST_F(TextExportTest, ShortStretchExportsNoStaleIntervals)
{
    Record(Plan());
    // This analysis fills the same VarAnalyzer the exporter holds, leaving intervals that the
    // shorter export must not reuse.
    hrv_.Analyze(buffer_, 0, 12, true);
    ASSERT_GT(hrv_.Core().IntervalCount(), 0);
    TextExportOptions options;
    options.leadSignals = false;
    ASSERT_EQ(exporter_->Export(MString::FromUtf8(dir_.File("short.txt")), 2, 5, options), TextExport::Result::Ok);
    EXPECT_EQ(ReadText(dir_.File("short.txt")), "");
    EXPECT_EQ(exporter_->ExportedIntervals(), 0);
}

} // namespace
