// The signal path on the simulated attachment's ECG, recorded the way a live recording is: the
// filter presets on mains hum and on a passed tone, and the axis and complexes of the detector
// across the frontal plane.
#include "signal/contouranalyzer.h"
#include "tests/foundation/test_files.h"
#include "tests/signal/sim_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace {

double AngleBetween(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// Lead II of a recorded file on the simulator's own sample grid over [from, to) of the record's
// time, each record held until the next as the dead band means it.
std::vector<double> ReadLeadII(const std::string &path, double from, double to, int rate)
{
    FileBuffer b;
    EXPECT_TRUE(b.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), false));
    const long long first = std::llround(from * rate), end = std::llround(to * rate);
    std::vector<double> v(static_cast<size_t>(end - first), std::nan(""));
    double held = 0;
    CBData r;
    while (b.NextRecordOfChannel(LeadII, r)) {
        const double time = r.time;
        const long long at = std::llround(time * rate);
        if (at >= end)
            break;
        if (at < first)
            held = r.value;
        else
            v[static_cast<size_t>(at - first)] = r.value;
    }
    for (double &x : v) {
        if (std::isnan(x))
            x = held;
        else
            held = x;
    }
    return v;
}

// Amplitude of the `hz` component over whole cycles of a signal sampled at `rate`.
double ToneAmplitude(const std::vector<double> &v, double hz, int rate)
{
    const size_t cycles = static_cast<size_t>(static_cast<double>(v.size()) * hz / rate);
    const size_t n = static_cast<size_t>(std::lround(static_cast<double>(cycles) * rate / hz));
    std::complex<double> sum;
    for (size_t i = 0; i < n && i < v.size(); ++i)
        sum += v[i] * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    return 2 * std::abs(sum) / static_cast<double>(n);
}

} // namespace

// The filters are linear: recording the same heart with and without a tone, the difference of the
// two records is what the preset made of the tone.
TEST(SimulatedRecording, PresetsOnMainsHumAndAPassedTone)
{
    struct Case {
        int preset;
        double hz;
        double lowest, highest; // of the tone's amplitude after the path, relative to before
    } cases[] = {
        {FilterStandard, 50, 0.0, 0.05},
        {FilterStandard, 10, 0.98, 1.02},
        {FilterOff, 50, 0.98, 1.02},
    };
    const int rate = 3000;
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << ", " << c.hz << " Hz");
        vitrelsim::EcgOptions clean;
        clean.heartRate = 70;
        vitrelsim::EcgOptions hum = clean;
        hum.mainsHz = c.hz;
        hum.mainsMv = 0.5; // as vitrel-sim --mains 50:0.5
        const SimRecording a = RecordSimulated(clean, 12, c.preset, dir.File("clean.cardio"), {}, rate);
        const SimRecording b = RecordSimulated(hum, 12, c.preset, dir.File("hum.cardio"), {}, rate);
        ASSERT_TRUE(a.ok && b.ok);
        ASSERT_EQ(a.startTime, b.startTime);

        const std::vector<double> x = ReadLeadII(dir.File("clean.cardio"), 2, 10, rate);
        const std::vector<double> y = ReadLeadII(dir.File("hum.cardio"), 2, 10, rate);
        ASSERT_EQ(x.size(), y.size());
        ASSERT_GT(x.size(), 20000u);
        std::vector<double> tone(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            tone[i] = y[i] - x[i];
        const double ratio = ToneAmplitude(tone, c.hz, rate) / 0.5;
        std::printf("preset %d: %g Hz kept at %.4f of its amplitude\n", c.preset, c.hz, ratio);
        EXPECT_GE(ratio, c.lowest);
        EXPECT_LE(ratio, c.highest);
    }
}

TEST(SimulatedRecording, PresetOffStoresTheInputToRounding)
{
    TempDir dir;
    vitrelsim::EcgOptions options;
    options.mainsMv = 0.2;
    const int rate = 3000;
    const SimRecording rec = RecordSimulated(options, 5, FilterOff, dir.File("off.cardio"), {}, rate);
    ASSERT_TRUE(rec.ok);
    FileBuffer b;
    ASSERT_TRUE(b.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(dir.File("off.cardio")),
                       false));
    CBData r;
    int records = 0;
    double worst = 0;
    while (b.NextRecordOfChannel(LeadII, r)) {
        const double time = r.time;
        const double value = r.value;
        const double k = (time + rec.startTime) * rate;
        ASSERT_NEAR(k, std::round(k), 1e-6) << "a record off the input's own times";
        const size_t at = static_cast<size_t>(std::llround(k));
        ASSERT_LT(at, rec.inputII.size());
        worst = std::max(worst, std::fabs(value - rec.inputII[at]));
        ++records;
    }
    EXPECT_GT(records, 5000);
    // The table's tail above 1.5 kHz sees a trace of each block's edges: far below one step of the
    // converter, which is all the input resolves.
    EXPECT_LT(worst, 0.1 / vitrelsim::kAdc12Bit.countsPerMv);
}

TEST(SimulatedRecording, AxisAndEveryComplexAcrossTheFrontalPlane)
{
    TempDir dir;
    for (int axis = -90; axis <= 180; axis += 30) {
        SCOPED_TRACE(testing::Message() << "axis " << axis);
        vitrelsim::EcgOptions options;
        options.axisDegrees = axis;
        options.heartRate = 72;
        options.seed = static_cast<uint64_t>(axis + 100);
        const SimRecording rec = RecordSimulated(options, 14, FilterStandard, dir.File("axis.cardio"), {}, 3000);
        ASSERT_TRUE(rec.ok);
        FileBuffer b;
        ASSERT_TRUE(b.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels,
                           MString::FromUtf8(dir.File("axis.cardio")), false));
        ContourAnalyzer a;
        ASSERT_GT(a.AnalyseRange(2, 12, 0.001, b), 9000);
        EXPECT_LT(AngleBetween(a.Axis(), axis), 10) << "measured " << a.Axis();
        std::printf("axis %d: measured %.1f, %zu complexes\n", axis, a.Axis(), a.Complexes().size());

        std::vector<double> expected, found;
        for (double t : rec.beats)
            if (t > 2.2 && t < 11.8)
                expected.push_back(t);
        for (const QRSData &q : a.Complexes())
            if (q.time > 2.2 && q.time < 11.8)
                found.push_back(q.time);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(found[k], expected[k], 0.05);
    }
}
