// Replaying a stored recording: the attachment sends what the .cardio or EDF file holds on leads
// II, III and V, on its own sample clock, and starts again from the beginning when the file ends.
#include "pty_client.h"

#include "files/cardio_header.h"
#include "files/edf_record.h"
#include "foundation/fileutils.h"
#include "foundation/mfilestream.h"
#include "sim/engine/recording_replay.h"
#include "sim/engine/wire_protocol.h"
#include "signal/filebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

using namespace vitrelsim;
using namespace simtest;

namespace {

// Creates a fresh directory under /tmp for one test and deletes it, with everything inside, when
// the test ends.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/vitrel-replay-test-XXXXXX";
        // mkdtemp replaces the six X characters of pattern in place; if it fails, path_ stays
        // empty and the destructor removes nothing.
        if (mkdtemp(pattern))
            path_ = pattern;
    }
    ~TempDir()
    {
        // The error_code overload of remove_all reports a failure there instead of throwing
        // filesystem_error out of the destructor.
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

constexpr double kStoredRate = 1000.0;
constexpr int kStoredSamples = 501; // 0 to 0.5 s

// The three reference waves, in millivolts as functions of time in seconds; every replayed value
// is compared with them at the time it should stand for.
double leadII(double t) { return std::sin(2.0 * std::numbers::pi * 4.0 * t); }
double leadIII(double t) { return 0.5 * std::cos(2.0 * std::numbers::pi * 3.0 * t); }
// A straight ramp from 0.8 mV down to 0.3 mV at 0.5 s, so any time shift in V shows up as an
// offset.
double leadV(double t) { return 0.8 - t; }

// A recording as the program writes it: header, then the samples of II, III and (if asked) V.
bool WriteRecording(const std::string &path, bool withChest)
{
    FileBuffer buffer;
    if (!buffer.Open(100000, 7, MString::FromUtf8(path), true))
        return false;
    CardioHeader header;
    header.Date = 44001.5;
    header.Version = kCardioVersion21;
    header.Name = u"Replay";
    MStream bytes;
    // The header is serialized into memory first and then handed to the buffer as bytes; if either
    // step fails, the recording counts as not written.
    if (!SerializeCardioHeader(header, bytes) || !buffer.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize())))
        return false;
    std::vector<double> times, ii, iii, v;
    for (int i = 0; i < kStoredSamples; ++i) {
        const double t = i / kStoredRate;
        times.push_back(t);
        ii.push_back(leadII(t));
        iii.push_back(leadIII(t));
        v.push_back(leadV(t));
    }
    // Every lead uses the same time array; the last argument is the program's channel number: 0
    // for II, 1 for III and 6 for the chest lead.
    bool ok = buffer.Store(ii.data(), times.data(), kStoredSamples, 0) &&
              buffer.Store(iii.data(), times.data(), kStoredSamples, 1);
    if (withChest)
        ok = ok && buffer.Store(v.data(), times.data(), kStoredSamples, 6);
    // Closed even when a Store failed; the result reports whether all the stores succeeded.
    buffer.Close();
    return ok;
}

// Undoes the 12-bit converter coding of hardware 3: 2047 counts is 0 mV and each 375 counts is one
// millivolt, so 2422 counts read back as 1.0 mV.
double Millivolts(uint16_t counts) { return (static_cast<int>(counts) - 2047) / 375.0; }

TEST(Replay, SendsTheRecordedLeadsAndStartsAgainAtTheEnd)
{
    TempDir dir;
    const std::string path = dir.file("record.cardio");
    ASSERT_TRUE(WriteRecording(path, true));

    // Where the recording starts and how many samples at 500 Hz it takes before it starts again.
    std::string error;
    // A second replay at the simulator's rate, used only to learn where the recording starts and
    // how long it lasts; the simulator opens its own from sourcePath.
    const auto probe = RecordingReplay::open(path, 500.0, &error);
    ASSERT_TRUE(probe) << error;
    const double start = probe->start();
    // Both ends of the recording are played, hence the + 1: a duration of 0.5 s gives floor(250 +
    // 1e-9) + 1 = 251 samples, and the 1e-9 keeps a product such as 249.99999999 from losing a
    // sample.
    const int period = static_cast<int>(std::floor(probe->duration() * 500.0 + 1e-9)) + 1;
    // More than 240 samples means nearly the whole half second is played, so the loop below really
    // does cross the end twice.
    ASSERT_GT(period, 240);

    SimOptions o;
    o.variant = WireVariant::Command;
    o.hardware = 3;
    o.rate = 500;
    o.sourcePath = path;
    SimOnPty s(o);
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();
    // The first report after the start command is its acknowledgement; samples only follow it.
    ASSERT_TRUE(client.send(commandFrame(code::kStartAdc)));
    Report r;
    ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok);
    ASSERT_EQ(r.code, code::kProcessed);

    // One converter step, the file's dead band, and the interpolation between stored samples.
    constexpr double kTolerance = 0.02;
    int checked = 0;
    // k counts sets of lead samples, not reports, so it advances only at an II report; two full
    // periods plus 20 take the replay through its end twice and 20 samples into a third pass.
    for (int k = 0; k < 2 * period + 20;) {
        ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok) << "sample " << k;
        if (r.code != code::kSampleII)
            continue; // its other channels follow it
        // k % period is the position within the current pass: with a period of 251, k = 251 stands
        // again for the recording's start.
        const double t = start + (k % period) / 500.0;
        const double ii = Millivolts(r.data2);
        Report iiiReport, chestReport;
        ASSERT_EQ(client.readReport(iiiReport), PtyClient::Result::Ok);
        ASSERT_EQ(client.readReport(chestReport), PtyClient::Result::Ok);
        ASSERT_EQ(iiiReport.code, code::kSampleIII);
        ASSERT_EQ(chestReport.code, code::kSampleChest);
        const double iii = Millivolts(iiiReport.data2);
        // The chest channel carries (II + III) / 3 - V, so V is recovered from all three readings;
        // its error adds up the errors of the three, hence three times the tolerance.
        const double v = (ii + iii) / 3.0 - Millivolts(chestReport.data2);
        EXPECT_NEAR(ii, leadII(t), kTolerance) << "sample " << k;
        EXPECT_NEAR(iii, leadIII(t), kTolerance) << "sample " << k;
        EXPECT_NEAR(v, leadV(t), 3 * kTolerance) << "sample " << k;
        ++checked;
        ++k;
    }
    EXPECT_EQ(checked, 2 * period + 20);
}

TEST(Replay, AFileWithoutTheChestLeadPlaysVAsZero)
{
    TempDir dir;
    const std::string path = dir.file("limbs.cardio");
    ASSERT_TRUE(WriteRecording(path, false));
    std::string error;
    // Opened at 1000 Hz, the stored rate, so each next() call steps 1 ms.
    const auto replay = RecordingReplay::open(path, 1000.0, &error);
    ASSERT_TRUE(replay) << error;
    EXPECT_FALSE(replay->hasChest());
    // The last played sample lies at 0.5 s, the time of the last stored one.
    EXPECT_NEAR(replay->start() + replay->duration(), 0.5, 1e-9);
    // Playback may begin slightly after the first stored time, but within two stored samples.
    EXPECT_LT(replay->start(), 0.002);
    // 400 samples stay within the first pass, so no wrap happens here.
    for (int k = 0; k < 400; ++k) {
        const LeadSample s = replay->next();
        const double t = replay->start() + k / 1000.0;
        ASSERT_NEAR(s.ii, leadII(t), 0.02) << k; // the dead band and the interpolation over it
        // With no chest lead, the chest value equals (II + III) / 3, which makes the derived V
        // exactly zero.
        ASSERT_NEAR((s.ii + s.iii) / 3.0 - s.chest, 0.0, 1e-9) << k;
    }
}

// An EDF file with the given labels, 256 Hz in records of one second (times exact in binary); II in
// microvolts, the others in millivolts, as files from elsewhere mix them.
bool WriteEdf(const std::string &path, const std::vector<std::u16string> &labels, int records)
{
    EdfPlusRecord edf;
    edf.Patient = u"X";
    edf.Recording = u"Startdate X";
    edf.Start = EdfCivilSeconds(2024, 5, 17, 8, 9, 10);
    edf.DataRecords = records;
    for (const std::u16string &label : labels) {
        EdfPlusSignal s;
        s.Label = MString(label.c_str());
        const bool micro = label == u"II";
        s.PhysicalDimension = micro ? u"uV" : u"mV";
        // Physical ±4 mV, or ±4000 uV for II, spans digital ±32000, so the same count means the
        // same voltage in either unit.
        s.PhysicalMin = micro ? -4000 : -4;
        s.PhysicalMax = micro ? 4000 : 4;
        s.DigitalMin = -32000;
        s.DigitalMax = 32000;
        s.SamplesPerRecord = 256;
        edf.Signals.push_back(s);
    }
    FileHandle file(OpenForWriting(MString::FromUtf8(path)));
    MFileStream out;
    if (!out.Attach(file.Get(), false) || !edf.WriteHeader(out))
        return false;
    for (int r = 0; r < records; ++r) {
        for (EdfPlusSignal &s : edf.Signals) {
            s.Samples.resize(256);
            for (int i = 0; i < 256; ++i) {
                // The time of sample i in record r; with 256 samples to a one-second record, every
                // time is a multiple of 1/256 and exact in binary.
                const double t = r + i / 256.0;
                // Only the exact labels II and III get their waves; any other label, Lead II
                // included, gets the V ramp.
                const double mv = s.Label == MString(u"II") ? leadII(t) : s.Label == MString(u"III") ? leadIII(t) : leadV(t);
                // mv / 4 * 32000 counts: 1 mV becomes 8000 counts, which a millivolt signal reads
                // as 1 mV and II reads as 8000 / 32000 * 4000 = 1000 uV.
                s.Samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(mv / 4.0 * 32000));
            }
        }
        // Each call writes the current Samples of every signal as one data record, which is why
        // they are refilled before each record.
        if (!edf.WriteDataRecord(out))
            return false;
    }
    return out.Detach();
}

TEST(Replay, PlaysTheLeadsOfAnEdfFileInMillivolts)
{
    TempDir dir;
    const std::string path = dir.file("record.edf");
    ASSERT_TRUE(WriteEdf(path, {u"II", u"III", u"V"}, 2));
    std::string error;
    // At 1024 Hz, each stored 256 Hz sample spans exactly four replayed samples.
    const auto replay = RecordingReplay::open(path, 1024.0, &error);
    ASSERT_TRUE(replay) << error;
    EXPECT_TRUE(replay->hasChest());
    EXPECT_DOUBLE_EQ(replay->start(), 0.0);
    // The duration ends at the last sample, 1/256 s before the end of the second record.
    EXPECT_DOUBLE_EQ(replay->duration(), 2.0 - 1 / 256.0);
    // Two records (0 to 2 - 1/256 s is 2045 samples at 1024 Hz) and once more from the start.
    for (int k = 0; k < 2600; ++k) {
        const LeadSample s = replay->next();
        // (2 - 1/256) * 1024 = 2044, plus the first sample, gives the 2045 samples of a pass; from
        // k = 2045 on, the second pass is playing.
        const double t = (k % 2045) / 1024.0;
        // Interpolated between 256 Hz samples: within the curvature of the waves.
        ASSERT_NEAR(s.ii, leadII(t), 0.005) << k;
        ASSERT_NEAR(s.iii, leadIII(t), 0.005) << k;
        // V is derived as in the first test; passing here also shows that II, stored in
        // microvolts, came back in millivolts, since an unconverted II would be 1000 times too
        // large.
        ASSERT_NEAR((s.ii + s.iii) / 3.0 - s.chest, leadV(t), 0.005) << k;
    }
}

TEST(Replay, RefusesWhatItCannotPlayAndSaysWhy)
{
    TempDir dir;
    // Plain text under the .cardio extension.
    std::ofstream(dir.file("garbage.cardio")) << "not a recording at all";
    // An upper-case extension and a leading 0 padded with spaces, with no valid header after it;
    // it is refused with the same message as the .cardio text.
    std::ofstream(dir.file("garbage.EDF")) << "0       not an EDF header";
    // A valid EDF file whose labels are Lead II and Lead III rather than II and III.
    ASSERT_TRUE(WriteEdf(dir.file("leads.edf"), {u"Lead II", u"Lead III"}, 1));
    const std::string headerOnly = dir.file("empty.cardio");
    {
        FileBuffer buffer;
        ASSERT_TRUE(buffer.Open(100000, 7, MString::FromUtf8(headerOnly), true));
        CardioHeader header;
        header.Version = kCardioVersion21;
        MStream bytes;
        ASSERT_TRUE(SerializeCardioHeader(header, bytes));
        ASSERT_TRUE(buffer.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize())));
        buffer.Close();
    }
    const struct {
        std::string path;
        const char *says;
    } cases[] = {
        {dir.file("missing.cardio"), "does not exist"},
        {dir.file("garbage.cardio"), "cannot replay"},
        {headerOnly, "no signal of leads II and III"},
        {dir.file("garbage.EDF"), "cannot replay"},
        {dir.file("leads.edf"), "no signals labelled II and III"},
    };
    for (const auto &c : cases) {
        std::string error;
        // Each failure must both return nothing and put the named reason into error.
        EXPECT_FALSE(RecordingReplay::open(c.path, 500.0, &error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
    }
}

} // namespace
