// Converting WFDB records into .cardio files: the values of the reference tools on MIT-BIH record
// 100, LUDB's twelve-lead records by their lead names, and records made here that are damaged or
// lack what a lead needs.
#include "files/cardio_file.h"
#include "files/cardio_open.h"
#include "files/wfdb_import.h"
#include "signal/bufproxy.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "tests/files/recording_fields.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kData = CORVANTA_TESTDATA_DIR;

bool Have(const std::string &relative) { return std::filesystem::exists(kData + "/" + relative); }

// An aligned copy of a stored record.
struct Sample {
    double time;
    double value;
};

std::vector<Sample> Channel(const std::string &cardio, int channel)
{
    FileBuffer buffer;
    CardioOpenResult opened;
    MString why;
    std::vector<Sample> out;
    EXPECT_TRUE(OpenCardioForReading(MString::FromUtf8(cardio), buffer, opened, why)) << why.ToUtf8();
    CBData r;
    while (buffer.NextRecordOfChannel(channel, r))
        out.push_back({double{r.time}, double{r.value}});
    return out;
}

// The value a hold-reading gives at `t`: the last record at or before it.
double HeldAt(const std::vector<Sample> &samples, double t)
{
    double value = NAN;
    for (const Sample &s : samples) {
        if (s.time > t + 1e-9)
            break;
        value = s.value;
    }
    return value;
}

bool Import(const std::string &record, const std::string &leads, const std::string &target,
            WfdbImportResult &result)
{
    std::vector<WfdbLeadChoice> choices;
    std::string why;
    if (!leads.empty()) {
        EXPECT_TRUE(ParseWfdbLeads(leads, choices, why)) << why;
    }
    FileBuffer view;
    return ImportWfdb(MString::FromUtf8(record), choices, MString::FromUtf8(target), view, result);
}

TEST(WfdbImport, Record100MatchesTheReferenceTools)
{
    if (!Have("mitdb/100.hea") || !Have("wfdb-100s/expected/rdsamp.out"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    TempDir dir;
    const std::string target = dir.File("100.cardio");
    WfdbImportResult result;
    ASSERT_TRUE(Import(kData + "/mitdb/100", "II=MLII,V=V5", target, result)) << result.Why.ToUtf8();
    EXPECT_EQ(result.Frames, 650000);
    EXPECT_EQ(result.Frequency, 360);
    EXPECT_NE(result.Note.ToUtf8().find("no lead III"), std::string::npos) << result.Note.ToUtf8();

    const std::vector<Sample> mlii = Channel(target, LeadII);
    const std::vector<Sample> v5 = Channel(target, LeadV);
    ASSERT_FALSE(mlii.empty());
    EXPECT_NEAR(mlii.back().time, 649999 / 360.0, 1e-9) << "the record's own rate";
    // rdsamp prints the physical values of seconds 10 to 11 to three decimals.
    std::ifstream expected(kData + "/wfdb-100s/expected/rdsamp.out");
    std::string line;
    int rows = 0;
    while (std::getline(expected, line)) {
        std::istringstream in(line);
        double t, a, b;
        if (!(in >> t >> a >> b))
            continue; // the two heading lines
        ++rows;
        // The printed time is rounded to the millisecond; the sample's own is frame / 360.
        const double exact = std::round(t * 360) / 360;
        EXPECT_NEAR(HeldAt(mlii, exact), a, 0.0005 + 1e-6) << "MLII at " << t;
        EXPECT_NEAR(HeldAt(v5, exact), b, 0.0005 + 1e-6) << "V5 at " << t;
    }
    EXPECT_GT(rows, 300);

    FileBuffer buffer;
    CardioOpenResult opened;
    MString why;
    ASSERT_TRUE(OpenCardioForReading(MString::FromUtf8(target), buffer, opened, why));
    EXPECT_EQ(opened.Header.Name.ToUtf8(), "100");
    EXPECT_EQ(opened.Header.Notes.ToUtf8(), "69 M 1085 1629 x1\r\nAldomet, Inderal");
}

// Every LUDB record has leads named i, ii, iii, ...; ii and iii are taken without being named, in
// millivolts of each signal's own gain and baseline.
TEST(WfdbImport, LudbRecordsBringTheirLeadsTwoAndThree)
{
    if (!Have("ludb/data/1.hea"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    TempDir dir;
    int records = 0;
    for (int n = 1; n <= 200; ++n) {
        const std::string base = kData + "/ludb/data/" + std::to_string(n);
        if (!std::filesystem::exists(base + ".hea"))
            continue;
        ++records;
        const std::string target = dir.File("ludb.cardio");
        WfdbImportResult result;
        ASSERT_TRUE(Import(base, "", target, result)) << n << ": " << result.Why.ToUtf8();
        EXPECT_EQ(result.Frames, 5000) << n;
        ASSERT_EQ(result.Leads.size(), 2u) << n;
        EXPECT_EQ(result.Leads[0].Signal, "ii") << n;
        EXPECT_EQ(result.Leads[1].Signal, "iii") << n;
        EXPECT_TRUE(result.Note.IsEmpty()) << n << ": " << result.Note.ToUtf8();

        // The first frame's samples, read from the signal file here: 12 little-endian 16-bit
        // values a frame, lead ii second and iii third; gain and baseline from the header.
        const std::vector<uint8_t> dat = ReadWholeFile(base + ".dat");
        ASSERT_GE(dat.size(), 24u);
        std::ifstream hea(base + ".hea");
        std::string line;
        std::getline(hea, line);
        for (int signal = 0; signal < 3; ++signal) {
            std::getline(hea, line);
            if (signal == 0)
                continue;
            std::istringstream in(line);
            std::string file, format, gainField;
            in >> file >> format >> gainField;
            const double gain = std::stod(gainField);
            const double baseline = std::stod(gainField.substr(gainField.find('(') + 1));
            const int16_t adc = static_cast<int16_t>(dat[2 * signal] | dat[2 * signal + 1] << 8);
            const std::vector<Sample> stored = Channel(target, signal == 1 ? LeadII : LeadIII);
            ASSERT_FALSE(stored.empty()) << n;
            EXPECT_EQ(stored.front().time, 0) << n;
            EXPECT_NEAR(stored.front().value, (adc - baseline) / gain, 1e-6) << n << " signal " << signal;
        }
    }
    EXPECT_GT(records, 0);
}

// A small record made here: `lines` after the record line, and a format-16 signal file of
// `frames` frames with `signals` samples each.
struct MadeRecord {
    TempDir dir;
    std::string base;
    MadeRecord(const std::string &recordLine, const std::vector<std::string> &lines, int signals, int frames,
               bool writeDat = true)
    {
        base = dir.File("rec");
        std::string header = recordLine + "\n";
        for (const std::string &l : lines)
            header += l + "\n";
        WriteWholeFile(base + ".hea", std::vector<uint8_t>(header.begin(), header.end()));
        if (!writeDat)
            return;
        ByteBuilder bytes;
        for (int f = 0; f < frames; ++f)
            for (int s = 0; s < signals; ++s)
                bytes.u8(static_cast<uint8_t>((f * 10 + s) & 0xFF)).u8(0);
        WriteWholeFile(dir.File("rec.dat"), bytes.bytes);
    }
};

TEST(WfdbImport, RefusesWhatCannotBecomeALeadAndLeavesNoFile)
{
    struct Case {
        const char *what;
        std::vector<std::string> signalLines;
        int signals;
        std::string leads;
        bool writeDat;
        const char *why;
    };
    const Case cases[] = {
        {"no signal a lead can come from", {"rec.dat 16 100/mV 0 0 0 0 0 V1", "rec.dat 16 100/mV 0 0 0 0 0 V2"}, 2, "",
         true, "no signal named II, MLII or III (it has V1, V2)"},
        {"a lead named that the record lacks", {"rec.dat 16 100/mV 0 0 0 0 0 II"}, 1, "III=ML3", true,
         "no signal named ML3 (it has II)"},
        {"a lead that is not a voltage", {"rec.dat 16 100/mmHg 0 0 0 0 0 II"}, 1, "", true, "in mmHg, not a voltage"},
        {"no signal file", {"rec.dat 16 100/mV 0 0 0 0 0 II"}, 1, "", false, "missing"},
    };
    for (const Case &c : cases) {
        MadeRecord record("rec " + std::to_string(c.signals) + " 250 10", c.signalLines, c.signals, 10, c.writeDat);
        const std::string target = record.dir.File("out.cardio");
        WfdbImportResult result;
        EXPECT_FALSE(Import(record.base, c.leads, target, result)) << c.what;
        EXPECT_NE(result.Why.ToUtf8().find(c.why), std::string::npos) << c.what << ": " << result.Why.ToUtf8();
        EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
    }
}

TEST(WfdbImport, KeepsTheRateStartAndEveryValue)
{
    MadeRecord record("rec 2 250 10 12:30:15 02/03/2021",
                      {"rec.dat 16 100(5)/mV 0 0 0 0 0 II", "rec.dat 16 1000/uV 0 0 0 0 0 III"}, 2, 10);
    const std::string target = record.dir.File("out.cardio");
    WfdbImportResult result;
    ASSERT_TRUE(Import(record.base + ".hea", "", target, result)) << result.Why.ToUtf8();
    const std::vector<Sample> ii = Channel(target, LeadII);
    const std::vector<Sample> iii = Channel(target, LeadIII);
    ASSERT_EQ(ii.size(), 10u);
    ASSERT_EQ(iii.size(), 10u);
    for (int f = 0; f < 10; ++f) {
        EXPECT_DOUBLE_EQ(ii[static_cast<size_t>(f)].time, f / 250.0);
        EXPECT_NEAR(ii[static_cast<size_t>(f)].value, (f * 10 - 5) / 100.0, 1e-6);
        // 1000 units a microvolt: a thousandth of a millivolt a unit.
        EXPECT_NEAR(iii[static_cast<size_t>(f)].value, (f * 10 + 1) / 1000.0 / 1000.0, 1e-9);
    }
    FileBuffer buffer;
    CardioOpenResult opened;
    MString why;
    ASSERT_TRUE(OpenCardioForReading(MString::FromUtf8(target), buffer, opened, why));
    // 2 March 2021 12:30:15 in days since 30 December 1899.
    EXPECT_NEAR(opened.Header.Date, 44257 + (12 * 3600 + 30 * 60 + 15) / 86400.0, 1e-6);
}

// Opening a header in the program converts the record beside it and views the new file; a record
// that cannot be converted is said so, and nothing is opened.
TEST(WfdbImport, OpeningAHeaderViewsTheRecord)
{
    // Longer than the shortest record the program views (2 s).
    MadeRecord record("rec 2 250 600", {"rec.dat 16 200/mV 0 0 0 0 0 II", "rec.dat 16 200/mV 0 0 0 0 0 III", "# 60 M"}, 2,
                      600);
    BufProxy buffers;
    CardioFile cardio(buffers);
    const CardioOpenOutcome read = cardio.OpenRecord(MString::FromUtf8(record.base + ".hea"));
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_TRUE(read.message.IsEmpty()) << read.message.Text().ToUtf8();
    EXPECT_EQ(read.fileName.ToUtf8(), record.base + ".hea.cardio");
    EXPECT_EQ(read.name.ToUtf8(), "rec");
    EXPECT_EQ(read.notes.ToUtf8(), "60 M");
    EXPECT_TRUE(buffers.view.ChannelHasRecords(LeadII));
    EXPECT_TRUE(buffers.view.ChannelHasRecords(LeadIII));
    EXPECT_NEAR(buffers.view.LastTime(), 599 / 250.0, 1e-9);

    MadeRecord unusable("rec 1 500 10", {"rec.dat 16 200/mV 0 0 0 0 0 RESP"}, 1, 10);
    BufProxy other;
    CardioFile none(other);
    const CardioOpenOutcome refused = none.OpenRecord(MString::FromUtf8(unusable.base + ".hea"));
    EXPECT_EQ(refused.status, CardioOpenOutcome::Refused);
    // The message says what failed and why.
    const std::string message = refused.message.Text().ToUtf8();
    EXPECT_EQ(message.rfind(MString(kWfdbImportFailedText).ToUtf8(), 0), 0u);
    EXPECT_NE(message.find("no signal named II, MLII or III"), std::string::npos);
    ASSERT_FALSE(refused.log.empty());
    EXPECT_NE(refused.log.back().Text().ToUtf8().find("no signal named II, MLII or III"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(unusable.base + ".hea.cardio"));
}

TEST(WfdbImport, LeadChoicesAreChecked)
{
    struct Case {
        const char *text;
        bool ok;
        size_t count;
    };
    const Case cases[] = {
        {"II=MLII", true, 1},        {"II=MLII,III=ML3,V=V5", true, 3}, {" ii = MLII , v=V5 ", true, 2},
        {"", false, 0},              {"II", false, 0},                  {"II=", false, 0},
        {"aVF=avf", false, 0},       {"II=a,II=b", false, 0},           {"II=a,", false, 0},
    };
    for (const Case &c : cases) {
        std::vector<WfdbLeadChoice> leads;
        std::string why;
        EXPECT_EQ(ParseWfdbLeads(c.text, leads, why), c.ok) << '"' << c.text << "\" " << why;
        if (c.ok)
            EXPECT_EQ(leads.size(), c.count) << c.text;
        else
            EXPECT_FALSE(why.empty()) << c.text;
    }
    EXPECT_TRUE(IsWfdbHeaderPath(u"/data/100.HEA"));
    EXPECT_FALSE(IsWfdbHeaderPath(u"/data/100.dat"));
    EXPECT_FALSE(IsWfdbHeaderPath(u".hea"));
    EXPECT_EQ(WfdbImportTarget(u"/data/100").ToUtf8(), "/data/100.hea.cardio");
}

} // namespace
