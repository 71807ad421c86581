// The EDF export as the dialog and the command line run it, checked by EDFlib reading the result.
#include "files/edf_export.h"
#include "files/edf_import.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/leads.h"
#include "tests/files/edf_test_util.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kRate = 500;       // samples per second of the made recording
constexpr double kOffset = 0.0007;  // keeps sample times off the export's grid

// The recording's channels at sample j; every step leaves the dead band, so every sample is kept.
double II(int64_t j) { return -3 + std::fmod(j * 0.037, 6.0); }
double III(int64_t j) { return 2 - std::fmod(j * 0.023, 3.5); }
double ChestRaw(int64_t j) { return std::fmod(j * 0.051, 2.0); }
double AI1(int64_t j) { return std::fmod(j * 0.013, 1.2); }
// A 0 or 1 signal that flips every 300 samples, 0.6 s at 500 samples per second.
double DI1(int64_t j) { return static_cast<double>(j / 300 % 2); }

// What the record holds at time t: the sample at or before it (the first one before the record).
int64_t SampleAt(double t) { return std::max<int64_t>(0, static_cast<int64_t>(std::floor((t - kOffset) * kRate))); }

// Expected values are rounded to float before any lead is derived from them.
double Stored(double v) { return static_cast<double>(static_cast<float>(v)); }

// The program's own value of `lead` at time t.
double LeadValue(int lead, double t)
{
    // Example: t = 0.004 gives (0.004 - 0.0007) * 500 = 1.65, so sample 1 (stored at 0.0027 s).
    // Any t before the first sample maps to sample 0.
    const int64_t j = SampleAt(t);
    const double ii = Stored(II(j)), iii = Stored(III(j));
    const LimbLeads limb = DeriveLimbLeads(ii, iii);
    switch (lead) {
    case LeadII: return ii;
    case LeadIII: return iii;
    case LeadAI1: return Stored(AI1(j));
    case LeadDI1: return Stored(DI1(j));
    // The chest lead is derived from II, III and the raw chest electrode, not taken as stored.
    case LeadV: return DeriveChestLead(ii, iii, Stored(ChestRaw(j)));
    case LeadI: return limb.I;
    case LeadAVR: return limb.aVR;
    case LeadAVL: return limb.aVL;
    case LeadAVF: return limb.aVF;
    default: return NAN;
    }
}

struct ExportFixture : ::testing::Test {
    TempDir dir;
    FileBuffer buffer;
    ContourAnalyzer analyzer;
    EdfExporter exporter{buffer, analyzer};

    // A recording of `seconds` on II, III, AI1, DI1 and the chest electrode; III may end sooner.
    void Record(double seconds, double iiiSeconds = -1)
    {
        const std::string path = dir.File("rec.cardio");
        // The last argument is true while the samples are written here, and false at the reopen
        // below, before the exporter reads.
        ASSERT_TRUE(buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), true));
        const int64_t n = static_cast<int64_t>(seconds * kRate);
        // With iiiSeconds set, III stops storing after that many seconds while the other channels
        // continue.
        const int64_t nIII = iiiSeconds < 0 ? n : static_cast<int64_t>(iiiSeconds * kRate);
        const struct {
            int channel;
            double (*value)(int64_t);
            int64_t count;
        } channels[] = {{LeadII, II, n}, {LeadIII, III, nIII}, {LeadAI1, AI1, n}, {LeadDI1, DI1, n}, {LeadV, ChestRaw, n}};
        // The record starts kOffset before the samples, every channel at its first value.
        const double zero = 0;
        // One sample at time 0 on each channel starts the record kOffset before the regular
        // samples.
        for (const auto &c : channels) {
            const double first = c.value(0);
            ASSERT_TRUE(buffer.Store(&first, &zero, 1, c.channel));
        }
        std::vector<double> v, t;
        // Batches of 500 samples (1 s) go to each channel in turn, so the channels advance
        // together; a channel past its count stores nothing more.
        for (int64_t from = 0; from < n; from += 500) {
            for (const auto &c : channels) {
                v.clear();
                t.clear();
                for (int64_t j = from; j < std::min(from + 500, c.count); ++j) {
                    v.push_back(c.value(j));
                    t.push_back(static_cast<double>(j) / kRate + kOffset);
                }
                if (!v.empty()) {
                    ASSERT_TRUE(buffer.Store(v.data(), t.data(), static_cast<int>(v.size()), c.channel));
                }
            }
        }
        buffer.Close();
        ASSERT_TRUE(buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), false));
    }

    EdfExportSettings Settings(int from, int to, int rate, uint32_t mask = EdfExporter::kAllLeadsMask)
    {
        EdfExportSettings s;
        s.StartSecond = from;
        s.EndSecond = to;
        s.Rate = rate;
        s.LeadsMask = mask;
        s.PatientName = u"Щука Ёлка";
        s.RecordStartDate = 45000.5; // 2023-03-15 12:00:00
        return s;
    }
};

TEST_F(ExportFixture, AStopRequestEndsTheExportAfterADataRecord)
{
    Record(12);
    int asked = 0;
    // The stop callback is asked once per data record; it answers true on its third call, so
    // exactly three records are written.
    const EdfExportResult result = exporter.Export(MString::FromUtf8(dir.File("stopped.edf")), Settings(0, 10, 250), {},
                                                   [&asked] { return ++asked == 3; });
    EXPECT_EQ(result.Status, EdfExportStatus::Cancelled);
    EXPECT_EQ(result.DataRecords, 3);
    EXPECT_EQ(asked, 3);
}

TEST_F(ExportFixture, EdflibReadsTheHeaderAsTabledAndEveryValue)
{
    Record(12);
    std::vector<int> progress;
    const EdfExportResult result = exporter.Export(MString::FromUtf8(dir.File("out.edf")), Settings(0, 10, 250),
                                                   [&progress](int p) { progress.push_back(p); });
    ASSERT_EQ(result.Status, EdfExportStatus::Done) << result.Message.ToUtf8();
    EXPECT_EQ(result.DataRecords, 10);
    ASSERT_FALSE(progress.empty());
    // Ten records report 10% after the first and 100% after the last.
    EXPECT_EQ(progress.front(), 10);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // AI2 and DI2 have no samples and are left out.
    const std::vector<int> leads = {LeadII, LeadIII, LeadAI1, LeadDI1, LeadV, LeadI, LeadAVR, LeadAVL, LeadAVF};
    const size_t ns = leads.size();
    const std::vector<uint8_t> bytes = ReadWholeFile(dir.File("out.edf"));
    // The header is 256 bytes plus 256 per signal, then 10 records of 9 signals × 250 samples × 2
    // bytes: 2560 + 45000 = 47560 bytes.
    ASSERT_EQ(bytes.size(), 256 * (ns + 1) + 10 * ns * 250 * 2);
    const std::string head(bytes.begin(), bytes.begin() + 256);
    // Fixed-width header fields: version at 0, patient at 8, recording at 88, start date and time
    // at 168, header size at 184, format at 192, then record count, duration and signal count at
    // 236. The Cyrillic name is written in ASCII, with one letter appearing as a dot.
    EXPECT_EQ(head.substr(0, 8), "0       ");
    EXPECT_EQ(head.substr(8, 11), "SHyka .lka ");
    EXPECT_EQ(head.substr(88, 39), "Startdate 15-MAR-2023 HOME USER Vitrel ");
    EXPECT_EQ(head.substr(168, 16), "15.03.2312.00.00");
    EXPECT_EQ(head.substr(184, 8), std::to_string(256 * (ns + 1)) + "    ");
    EXPECT_EQ(head.substr(192, 4), "EDF ");
    EXPECT_EQ(head.substr(236, 20), "10      1.0     9   ");

    edf_hdr_struct hdr{};
    const std::string path = dir.File("out.edf");
    ASSERT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0) << hdr.filetype;
    EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDF);
    ASSERT_EQ(hdr.edfsignals, static_cast<int>(ns));
    EXPECT_EQ(hdr.datarecords_in_file, 10);
    // EDFlib gives the record duration in units of 100 ns, so 10000000 is 1 s.
    EXPECT_EQ(hdr.datarecord_duration, 10000000);
    EXPECT_EQ(std::string(hdr.patient).substr(0, 10), "SHyka .lka");
    for (size_t s = 0; s < ns; ++s) {
        const edf_param_struct &p = hdr.signalparam[s];
        const int lead = leads[s];
        const bool electrode = !IsUserInputLead(lead);
        EXPECT_EQ(MString::FromUtf8(p.label).Trim(), MString(LeadShortNameText(lead)));
        EXPECT_EQ(p.smp_in_datarecord, 250);
        EXPECT_EQ(std::string(p.transducer).substr(0, 13), electrode ? "ECG Electrode" : "User input   ");
        EXPECT_EQ(MString::FromUtf8(p.physdimension).Trim(),
                  electrode ? u"mV" : lead == LeadAI1 ? u"V" : u"0|1");
        EXPECT_EQ(MString::FromUtf8(p.prefilter).Trim(), electrode ? u"Digital FFT" : u"None");
        // Electrodes span up to 4 mV in 20000 digital steps, AI1 spans 1.1 V in 11000, and DI1 is
        // 1 in 1.
        EXPECT_DOUBLE_EQ(p.phys_max, electrode ? 4 : lead == LeadAI1 ? 1.1 : 1);
        EXPECT_EQ(p.dig_max, electrode ? 20000 : lead == LeadAI1 ? 11000 : 1);

        std::vector<double> physical(2500);
        ASSERT_EQ(edfread_physical_samples(hdr.handle, static_cast<int>(s), 2500, physical.data()), 2500);
        // One digital unit in physical units, the rounding the file can add. If the minima mirror
        // the maxima, this is 8 / 40000 = 0.0002 mV for electrodes.
        const double digitalStep = (p.phys_max - p.phys_min) / (p.dig_max - p.dig_min);
        for (int i = 0; i < 2500; ++i) {
            // Sample i of the export lies at i / 250 s. The program's value there, clamped into
            // the signal's physical range, is what the file must hold.
            const double t = i / 250.0;
            double expected = LeadValue(lead, t);
            expected = std::clamp(expected, p.phys_min, p.phys_max);
            ASSERT_NEAR(physical[static_cast<size_t>(i)], expected, digitalStep + 1e-9)
                << "lead " << lead << " at " << t;
        }
    }
    edfclose_file(hdr.handle);
}

TEST_F(ExportFixture, AnExportImportsBackToTheSameLeads)
{
    Record(12);
    const MString path = MString::FromUtf8(dir.File("round.edf"));
    // Exports seconds 2 to 8, with only II and III, at 250 per second.
    ASSERT_EQ(exporter.Export(path, Settings(2, 8, 250, LeadMaskBit(LeadII) | LeadMaskBit(LeadIII))).Status,
              EdfExportStatus::Done);
    FileBuffer view;
    EdfImportResult imported;
    ASSERT_TRUE(ImportEdf(path, view, imported)) << imported.Why.ToUtf8();
    EXPECT_EQ(imported.DataRecords, 6);
    ASSERT_TRUE(view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, imported.CardioPath, false));
    std::vector<double> values(1500), times(1500);
    // The copy's time base starts at the export's start (its first sample starts the clock); read
    // halfway between its samples, each holds the exported sample before it.
    ASSERT_EQ(view.ReadChannel(LeadII, 0.006, 5.994, 1500 - 2, values.data(), times.data()), 1500 - 2);
    for (int i = 0; i < 1500 - 2; ++i) {
        const double t = times[static_cast<size_t>(i)];
        const double exported = std::floor(t * 250) / 250;
        // The tolerance is one electrode digital step, plus slack for rounding.
        ASSERT_NEAR(values[static_cast<size_t>(i)], LeadValue(LeadII, 2 + exported), 0.0002 + 1e-6) << t;
    }
}

TEST_F(ExportFixture, ARecordThatRunsOutLeavesAConsistentShorterFile)
{
    Record(12, 6.5);
    const EdfExportResult result =
        exporter.Export(MString::FromUtf8(dir.File("short.edf")), Settings(1, 11, 100, LeadMaskBit(LeadI)));
    ASSERT_EQ(result.Status, EdfExportStatus::StoppedEarly);
    EXPECT_EQ(result.DataRecords, 5);

    edf_hdr_struct hdr{};
    const std::string path = dir.File("short.edf");
    ASSERT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0) << hdr.filetype;
    EXPECT_EQ(hdr.datarecords_in_file, 5);
    edfclose_file(hdr.handle);
}

TEST_F(ExportFixture, RangeRateAndSelectionAreKeptWithinTheRecord)
{
    Record(12);
    EXPECT_EQ(exporter.FirstSecond(), 1);
    EXPECT_EQ(exporter.LastSecond(), 10);
    // 0x7FF covers 11 lead bits; AI2 and DI2 never had samples, so their bits are cleared.
    EXPECT_EQ(exporter.AvailableMask(), 0x7FFu & ~(LeadMaskBit(LeadAI2) | LeadMaskBit(LeadDI2)));

    const struct {
        const char *what;
        EdfExportSettings settings;
        EdfExportStatus status;
        int from, to, rate;
    } cases[] = {
        {"slow rate", Settings(2, 4, 3), EdfExportStatus::Done, 2, 4, 10},
        {"fast rate", Settings(2, 3, 50000), EdfExportStatus::Done, 2, 3, 10000},
        {"past the end", Settings(10, 40, 100), EdfExportStatus::Done, 10, 11, 100},
        {"start after end", Settings(5, 5, 100), EdfExportStatus::NothingToExport, 5, 5, 100},
        {"nothing selected", Settings(2, 4, 100, 0), EdfExportStatus::NothingToExport, 2, 4, 100},
        {"only absent inputs", Settings(2, 4, 100, LeadMaskBit(LeadAI2) | LeadMaskBit(LeadDI2)),
         EdfExportStatus::NothingToExport, 2, 4, 100},
    };
    for (const auto &c : cases) {
        const EdfExportResult r = exporter.Export(MString::FromUtf8(dir.File("x.edf")), c.settings);
        EXPECT_EQ(r.Status, c.status) << c.what;
        EXPECT_EQ(r.StartSecond, c.from) << c.what;
        EXPECT_EQ(r.EndSecond, c.to) << c.what;
        EXPECT_EQ(r.Rate, c.rate) << c.what;
        if (c.status == EdfExportStatus::NothingToExport) {
            EXPECT_EQ(r.Message, u"Ошибка! Нечего экспортировать!") << c.what;
        }
    }

    const EdfExportResult unwritable =
        exporter.Export(MString::FromUtf8(dir.File("no/such/folder/x.edf")), Settings(2, 4, 100));
    EXPECT_EQ(unwritable.Status, EdfExportStatus::CannotCreate);
    EXPECT_EQ(unwritable.Message, u"Ошибка! Не удается создать указанный файл!");
}

TEST(EdfExportDialogRulesTest, EndFollowsAStartThatPassesIt)
{
    // A start before the end keeps the end, a start that passes it moves the end to start + 5, and
    // the third argument caps the result (18 + 5 becomes 20).
    EXPECT_EQ(EdfExporter::EndForStart(3, 10, 20), 10);
    EXPECT_EQ(EdfExporter::EndForStart(12, 10, 20), 17);
    EXPECT_EQ(EdfExporter::EndForStart(18, 10, 20), 20);
    EXPECT_EQ(EdfExporter::ProgressText(42), u"Выполнено 42%");
}

TEST(EdfExportDialogRulesTest, AnEmptyBufferHasNothingToExport)
{
    TempDir dir;
    FileBuffer buffer;
    // Opened with an empty path and no samples stored, so no lead is available, and even a
    // 10-second range has nothing to export.
    buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString(), true);
    ContourAnalyzer analyzer;
    EdfExporter exporter(buffer, analyzer);
    EXPECT_EQ(exporter.AvailableMask(), 0u);
    EdfExportSettings s;
    s.EndSecond = 10;
    EXPECT_EQ(exporter.Export(MString::FromUtf8(dir.File("e.edf")), s).Status, EdfExportStatus::NothingToExport);
}

} // namespace
