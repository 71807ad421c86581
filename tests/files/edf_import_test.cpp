// Opening an EDF file converts it into a .cardio file beside it; files written by EDFlib import
// with their values, bad files are refused with the message and leave nothing behind.
#include "files/cardio_file.h"
#include "files/edf_import.h"
#include "files/recent_files.h"
#include "tests/files/edf_test_util.h"
#include "tests/files/recording_fields.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

constexpr const char16_t *kImportFailed = u"Не удалось импортировать данные из EDF файла!";

// Each test gets its own temporary directory, so a .cardio copy written by one import cannot reach
// another. CardioFile is built over the fixture's buffers, which is why results are read back
// through buffers.view.
struct ImportFixture : ::testing::Test {
    TempDir dir;
    BufProxy buffers;
    CardioFile cardio{buffers};

    // Path gives the importer's string form of a file in the temporary directory. Exists checks
    // the disk, which is how the refusal tests show that no .cardio copy was left behind.
    MString Path(const std::string &name) { return MString::FromUtf8(dir.File(name)); }
    bool Exists(const std::string &name) { return std::filesystem::exists(dir.File(name)); }
};

// A sine in millivolts, as digital values of a signal scaled to +-5 mV over +-30000.
int SineDigital(int64_t i, int rate, double scale)
{
    // Amplitude 2 mV around a 0.3 mV offset at 3 Hz. Since i / rate is the time in seconds, each
    // signal's own rate keeps the waveform the same in time.
    const double mv = 2.0 * std::sin(2 * M_PI * 3.0 * static_cast<double>(i) / rate) + 0.3;
    // The digital value is mV / scale * 6000, so 2.3 mV at scale 1 gives 13800, which lies inside
    // the +-30000 digital range.
    return static_cast<int>(std::lround(mv / scale * 30000.0 / 5.0));
}

struct UnitCase {
    const char *name;
    const char *dimension;
    // For example 1000 for uV and 0.001 for V.
    double perMillivolt; // physical units of the signal per millivolt
    // When set, the test blanks the reserved field so the file is read as plain EDF instead of
    // EDF+.
    bool plainEdf;
};

void PrintTo(const UnitCase &c, std::ostream *os) { *os << c.name; }

class EdfImportUnits : public ImportFixture, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(EdfImportUnits, ValuesArriveInMillivolts)
{
    const UnitCase c = GetParam();
    const int rate = 250, records = 4;
    // The physical range is always +-5 mV, expressed in the case's own unit: 5000 for uV and 0.005
    // for V. Every case therefore maps the same digital values to the same millivolts.
    const double physMax = 5 * c.perMillivolt;
    // III is negated II; III at half the rate shows each signal keeps its own clock.
    std::vector<EdfTestSignal> signals = {
        {"ECG", c.dimension, -physMax, physMax, -30000, 30000, 10, [](int64_t) { return 0; }},
        {"II  ", c.dimension, -physMax, physMax, -30000, 30000, rate,
         [rate](int64_t i) { return SineDigital(i, rate, 1); }},
        {"III   ", c.dimension, -physMax, physMax, -30000, 30000, rate / 2,
         [rate](int64_t i) { return -SineDigital(i, rate / 2, 1); }},
    };
    const std::string edf = dir.File("rec.edf");
    // Four records are written; the converted view is later expected to end near time 4, one
    // second per record.
    ASSERT_TRUE(WriteEdfWithEdflib(edf, signals, records, "Sidorov"));
    if (c.plainEdf) {
        // The same file with an empty reserved field is plain EDF.
        std::vector<uint8_t> bytes = ReadWholeFile(edf);
        // Bytes 192 to 235 are the 44-byte reserved field of the EDF header, where EDFlib writes
        // its EDF+C marker.
        std::fill(bytes.begin() + 192, bytes.begin() + 236, ' ');
        WriteWholeFile(edf, bytes);
    }

    // OpenRecord converts the EDF file and then opens the converted copy. On failure the last log
    // entry is printed to explain why.
    const CardioOpenOutcome read = cardio.OpenRecord(Path("rec.edf"));
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened) << (read.log.empty() ? "" : read.log.back().Text().ToUtf8());
    EXPECT_TRUE(read.message.IsEmpty());
    // The converted copy is named by appending .cardio to the source name in the same directory.
    EXPECT_EQ(read.fileName, Path("rec.edf.cardio"));
    EXPECT_EQ(cardio.Header().Version, u"Cardio file v2.0");
    EXPECT_NE(read.name.Find(MString(u"Sidorov")), -1);
    // Date counts days, with the time of day as a fraction: 10:20:30 is 37230 s, and 37230 / 86400
    // is about 0.4309 of a day added to the day number.
    EXPECT_DOUBLE_EQ(cardio.Header().Date, 45429 + (10 * 3600 + 20 * 60 + 30) / 86400.0); // 2024-05-17 10:20:30
    EXPECT_FALSE(read.hasChestLead);

    // OpenRecord left the converted data in the view buffer; it is reopened for each channel
    // below.
    FileBuffer &view = buffers.view;
    EXPECT_NEAR(view.LastTime(), records, 0.01);
    const struct {
        int channel;
        int rate;
        double sign;
    } leads[] = {{0, rate, 1}, {1, rate / 2, -1}};
    for (const auto &lead : leads) {
        // Each channel's search starts from the top of the file.
        ASSERT_TRUE(view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, read.fileName, false));
        CBData record;
        int stored = 0;
        while (view.NextRecordOfChannel(lead.channel, record)) {
            // Each record's time multiplied by the channel rate must land on a whole sample index
            // within 1e-6, which shows the channel kept its own clock. That index then regenerates
            // the expected sample.
            const double at = record.time * lead.rate;
            const int64_t i = std::llround(at);
            ASSERT_NEAR(at, static_cast<double>(i), 1e-6);
            // This converts back to millivolts as digital * 5 / 30000, so 13800 becomes 2.3 mV.
            // The sign undoes III's negation.
            const double expected = lead.sign * SineDigital(i, lead.rate, 1) * 5.0 / 30000.0;
            ASSERT_NEAR(record.value, expected, 1e-5) << "channel " << lead.channel << " sample " << i;
            ++stored;
        }
        // The dead band thins the flat tops of the sine, never more than that.
        EXPECT_GT(stored, records * lead.rate / 2) << lead.channel;
    }
}

// Each case is named by its name field, so a failure shows which unit broke.
INSTANTIATE_TEST_SUITE_P(Units, EdfImportUnits,
                         ::testing::Values(UnitCase{"microvolts", "uV", 1000, false},
                                           UnitCase{"millivolts", "mV", 1, false},
                                           UnitCase{"volts", "V", 0.001, true},
                                           UnitCase{"plain_edf_microvolts", "uV", 1000, true}),
                         [](const ::testing::TestParamInfo<UnitCase> &info) { return std::string(info.param.name); });

// Describes one refused input: name becomes the test name, and bytes builds the file content only
// when the test runs.
struct BadFile {
    const char *name;
    std::function<std::vector<uint8_t>()> bytes;
};

std::vector<uint8_t> WithRecords(const RawEdfHeader &h, int records)
{
    std::vector<uint8_t> bytes = h.Bytes();
    // Appends zeroed data records of 40 bytes each, the record size for the default header. A cut
    // file of 5 records works out to exactly this size.
    bytes.resize(bytes.size() + static_cast<size_t>(records) * 40, 0);
    return bytes;
}

RawEdfHeader Spoiled(const std::function<void(RawEdfHeader &)> &spoil)
{
    // Starts from the default header, which imports, so each case breaks exactly one thing.
    RawEdfHeader h;
    spoil(h);
    return h;
}

void PrintTo(const BadFile &c, std::ostream *os) { *os << c.name; }

class EdfImportRefusal : public ImportFixture, public ::testing::WithParamInterface<BadFile> {};

TEST_P(EdfImportRefusal, ShowsTheMessageAndLeavesNothingBehind)
{
    WriteWholeFile(dir.File("bad.edf"), GetParam().bytes());
    const CardioOpenOutcome bad = cardio.OpenRecord(Path("bad.edf"));
    EXPECT_EQ(bad.status, CardioOpenOutcome::Refused);
    EXPECT_TRUE(Says(bad.message, kImportFailed));
    ASSERT_FALSE(bad.log.empty());
    // The last log entry must name the refused file.
    EXPECT_TRUE(Says(bad.log.back(), u"bad.edf")) << bad.log.back().Text().ToUtf8();
    // A refused import must leave no .cardio copy beside the source.
    EXPECT_FALSE(Exists("bad.edf.cardio"));

    // The program goes on: a good file opens afterwards.
    RawEdfHeader good;
    // The header declares 3 records and exactly 3 follow, so nothing in this file is spoiled.
    good.dataRecords = "3";
    WriteWholeFile(dir.File("good.edf"), WithRecords(good, 3));
    const CardioOpenOutcome read = cardio.OpenRecord(Path("good.edf"));
    EXPECT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_TRUE(read.message.IsEmpty());
    EXPECT_TRUE(Exists("good.edf.cardio"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, EdfImportRefusal,
    ::testing::Values(
        BadFile{"label_lead_ii", [] { return WithRecords(Spoiled([](RawEdfHeader &h) { h.list[0].label = "Lead II"; }), 2); }},
        BadFile{"no_iii", [] { return WithRecords(Spoiled([](RawEdfHeader &h) { h.list[1].label = "V1"; }), 2); }},
        BadFile{"signals_21",
                [] {
                    return WithRecords(Spoiled([](RawEdfHeader &h) {
                                           // The 19 added signals plus the two default ones make
                                           // 21.
                                           for (int i = 0; i < 19; ++i)
                                               h.list.push_back(RawEdfHeader::Signal("X" + std::to_string(i)));
                                       }),
                                       1);
                }},
        BadFile{"duration_0_0005", [] { return WithRecords(Spoiled([](RawEdfHeader &h) { h.duration = "0.0005"; }), 2); }},
        BadFile{"bad_date", [] { return WithRecords(Spoiled([](RawEdfHeader &h) { h.date = "31.04.23"; }), 2); }},
        BadFile{"header_cut", [] {
                    // 500 bytes is less than the 768-byte header of two signals.
                    auto b = RawEdfHeader{}.Bytes();
                    b.resize(500);
                    return b;
                }},
        BadFile{"no_data_record", [] { return RawEdfHeader{}.Bytes(); }},
        BadFile{"garbage", [] {
                    // The bytes are deterministic, so a failure repeats on every run.
                    std::vector<uint8_t> b(3000);
                    for (size_t i = 0; i < b.size(); ++i)
                        b[i] = static_cast<uint8_t>(i * 151 + 3);
                    return b;
                }},
        BadFile{"empty", [] { return std::vector<uint8_t>{}; }}),
    [](const ::testing::TestParamInfo<BadFile> &info) { return std::string(info.param.name); });

TEST_F(ImportFixture, AFileCutShortKeepsItsWholeRecordsAndSaysSo)
{
    RawEdfHeader h;
    h.dataRecords = "5";
    // 5 records of 40 bytes make 200 data bytes. Removing 60 leaves 140, which is 3 * 40 + 20.
    std::vector<uint8_t> bytes = WithRecords(h, 5);
    bytes.resize(bytes.size() - 60); // three whole records and half of the fourth
    WriteWholeFile(dir.File("cut.edf"), bytes);
    EdfImportResult result;
    FileBuffer view;
    // Calls ImportEdf directly with a standalone FileBuffer, to inspect the result's record count
    // and its note.
    ASSERT_TRUE(ImportEdf(Path("cut.edf"), view, result)) << result.Why.ToUtf8();
    // The half record is dropped, not padded.
    EXPECT_EQ(result.DataRecords, 3);
    EXPECT_NE(result.Note.Find(MString(u"3 of its 5")), -1) << result.Note.ToUtf8();
}

TEST_F(ImportFixture, ADiscontinuousFileKeepsItsGaps)
{
    RawEdfHeader h;
    // EDF+D marks records as not contiguous, so each record's time comes from the onset in its
    // annotation signal.
    h.reserved = "EDF+D";
    h.dataRecords = "3";
    h.list.push_back(RawEdfHeader::Signal("EDF Annotations"));
    h.list[2].dimension = "";
    // 8 samples of 2 bytes give a 16-byte annotation slot in each record.
    h.list[2].samples = "8";
    std::vector<uint8_t> bytes = h.Bytes();
    const int onsets[] = {0, 10, 12};
    for (int k = 0; k < 3; ++k) {
        // 20 values fill the 10 samples of each default signal, stored as little-endian 16-bit
        // values as EDF requires.
        for (int s = 0; s < 20; ++s) {
            const int16_t v = static_cast<int16_t>((s % 10) * 1000 * (s % 2 ? 1 : -1));
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
        // A timekeeping annotation: '+', the onset in seconds, then two 0x14 bytes. Zero bytes pad
        // it to the 16-byte slot.
        std::string tal = "+" + std::to_string(onsets[k]) + "\x14\x14";
        tal.resize(16, '\0');
        bytes.insert(bytes.end(), tal.begin(), tal.end());
    }
    WriteWholeFile(dir.File("gaps.edf"), bytes);
    EdfImportResult result;
    ASSERT_TRUE(ImportEdf(Path("gaps.edf"), buffers.view, result)) << result.Why.ToUtf8();
    ASSERT_TRUE(buffers.view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, result.CardioPath, false));
    // The last record starts at 12 s. At 10 samples per one-second record, its last sample falls
    // 0.9 s later.
    EXPECT_NEAR(buffers.view.LastTime(), 12.9, 1e-9);
    CBData record;
    std::vector<double> times;
    while (buffers.view.NextRecordOfChannel(0, record))
        times.push_back(static_cast<double>(record.time)); // a copy: the packed field is not aligned
    ASSERT_FALSE(times.empty());
    // Onsets jump from 0 to 10, so no sample may lie between the end of the first record and 10 s.
    EXPECT_EQ(std::count_if(times.begin(), times.end(), [](double t) { return t > 1 && t < 10; }), 0);
    // The record starting at 10 s must be present. More than 5 of its 10 samples are required,
    // since thinning may drop some.
    EXPECT_GT(std::count_if(times.begin(), times.end(), [](double t) { return t >= 10 && t < 11; }), 5);
}

TEST_F(ImportFixture, TheRecentListNamesTheConvertedCopy)
{
    RawEdfHeader h;
    h.dataRecords = "2";
    WriteWholeFile(dir.File("list.edf"), WithRecords(h, 2));
    // The import must succeed first so the .cardio copy exists when the list is rebuilt.
    ASSERT_EQ(cardio.OpenRecord(Path("list.edf")).status, CardioOpenOutcome::Opened);
    MVarArray settings;
    RecentList recent(settings, u"Files", false);
    // The source EDF path is added, and Rebuild is expected to report its converted copy instead.
    recent.Add(Path("list.edf"));
    const auto listed = recent.Rebuild();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].File, Path("list.edf.cardio"));
}

TEST_F(ImportFixture, TheReferenceGeneratorFileHasNoLeadsToImport)
{
    // The reference data directory is fixed at build time. The test is skipped when the file is
    // not there.
    const std::string path = std::string(CORVANTA_TESTDATA_DIR) + "/edf/test_generator.edf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "reference EDF files not found: " << path;
    // The file is copied into the temporary directory so any output lands there and not beside the
    // reference data.
    std::filesystem::copy_file(path, dir.File("gen.edf"));
    const CardioOpenOutcome refused = cardio.OpenRecord(Path("gen.edf"));
    EXPECT_EQ(refused.status, CardioOpenOutcome::Refused);
    EXPECT_TRUE(Says(refused.message, kImportFailed));
    EXPECT_FALSE(Exists("gen.edf.cardio"));
}

TEST(EdfUnitFactorTest, KnownUnits)
{
    // The factors convert to millivolts: 1 uV is 0.001 mV and 1 V is 1000 mV. The lookup ignores
    // case, and an unrelated unit such as bpm passes through at 1.
    EXPECT_DOUBLE_EQ(EdfUnitFactor(u"uV"), 0.001);
    EXPECT_DOUBLE_EQ(EdfUnitFactor(u"UV"), 0.001);
    EXPECT_DOUBLE_EQ(EdfUnitFactor(u"mV"), 1);
    EXPECT_DOUBLE_EQ(EdfUnitFactor(u"V"), 1000);
    EXPECT_DOUBLE_EQ(EdfUnitFactor(u"bpm"), 1);
}

} // namespace
