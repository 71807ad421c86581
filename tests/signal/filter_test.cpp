/*
 * Tests the radix-2 FFT, the gain-table block filter, the filter presets and the streaming
 * rejection filter that applies them. The helpers in the anonymous namespace build the test data
 * and the yardsticks. DirectDft is a slow reference transform, and Sines makes seeded, optionally
 * jittered sums of tones. RunRejection streams a signal through a preset the way the live path
 * does, and Amplitude measures how much of a tone survives. Most rejection tests follow one path:
 * Sines, then RunRejection or Push/Flush/Pop, then Amplitude or a sample-by-sample comparison.
 */
#include "signal/filterpresets.h"
#include "signal/signalhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Computes X[k] = sum of x[j]·e^(−2πi·kj/n) in O(n²) as the reference for RadixTwoFft. Reducing
// k·j modulo n keeps the angle within one turn; for n = 256, k = j = 255, the product 65025
// reduces to 1, so the phase stays precise.
std::vector<std::complex<double>> DirectDft(const std::vector<std::complex<double>> &x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * std::polar(1.0, -2 * kPi * static_cast<double>(k * j % n) / static_cast<double>(n));
        out[k] = sum;
    }
    return out;
}

// Amplitude of the component at `frequency` by a least-squares fit of sine and cosine.
double Amplitude(const std::vector<double> &v, const std::vector<double> &t, double frequency, double from)
{
    // Least-squares fit of v ≈ a·sin + b·cos at the given frequency through the normal equations.
    // The sums are the entries of the 2×2 system, and samples before `from` are skipped so a
    // filter's start-up does not count.
    double ss = 0, cc = 0, sc = 0, vs = 0, vc = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (t[i] < from)
            continue;
        const double s = std::sin(2 * kPi * frequency * t[i]), c = std::cos(2 * kPi * frequency * t[i]);
        ss += s * s, cc += c * c, sc += s * c, vs += v[i] * s, vc += v[i] * c;
    }
    // The system is solved by Cramer's rule, and hypot makes the result independent of phase. For
    // v = 0.5·sin(2πft) the fit gives a = 0.5 and b = 0, so 0.5.
    const double det = ss * cc - sc * sc;
    const double a = (vs * cc - vc * sc) / det, b = (vc * ss - vs * sc) / det;
    return std::hypot(a, b);
}

// Parallel arrays: index i of values and times is one sample.
struct Signal {
    std::vector<double> values, times;
};

// Runs a signal through a preset's rejection filter in batches of `batch`, as the live path does.
Signal RunRejection(int preset, const Signal &in, int batch)
{
    MRejectionFilter filter;
    EXPECT_TRUE(LoadFilterPreset(filter, preset));
    Signal out;
    // The last batch is cut to what remains. With 6000 samples and a batch of 100 there are
    // exactly 60 pushes.
    for (size_t at = 0; at < in.values.size(); at += static_cast<size_t>(batch)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(batch), in.values.size() - at));
        EXPECT_EQ(filter.Push(in.values.data() + at, in.times.data() + at, n), n);
        // Popping all that is ready after each push empties the output. Samples inside an
        // unfinished block stay in the filter, so `out` can be shorter than the input.
        const int ready = filter.ReadyCount();
        std::vector<double> v(static_cast<size_t>(ready)), t(static_cast<size_t>(ready));
        EXPECT_EQ(filter.Pop(ready, v.data(), t.data()), ready);
        out.values.insert(out.values.end(), v.begin(), v.end());
        out.times.insert(out.times.end(), t.begin(), t.end());
    }
    return out;
}

Signal Sines(double rate, double seconds, std::initializer_list<std::pair<double, double>> components,
             double jitter = 0)
{
    // A fixed seed makes equal arguments give equal signals, so a run can be repeated or cut and
    // compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> wobble(-jitter, jitter);
    Signal s;
    const int n = static_cast<int>(rate * seconds);
    for (int i = 0; i < n; ++i) {
        // Only samples after the first are moved, so every signal starts exactly at 0. Jitter is a
        // fraction of the sample interval: 0.2 at 1000 Hz moves each time by up to ±0.2 ms.
        const double t = i / rate + (i > 0 ? wobble(rng) / rate : 0);
        double v = 0;
        for (auto [f, a] : components)
            v += a * std::sin(2 * kPi * f * t);
        s.times.push_back(t);
        s.values.push_back(v);
    }
    return s;
}

} // namespace

TEST(RadixTwoFft, MatchesDirectTransformAndInverts)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    // Powers of two only, including the trivial size 1, against the direct transform. Then the
    // inverse must restore the input to 1e-12.
    for (size_t n : {1u, 2u, 4u, 8u, 64u, 256u}) {
        std::vector<std::complex<double>> x(n);
        for (auto &c : x)
            c = {u(rng), u(rng)};
        const auto expected = DirectDft(x);
        auto y = x;
        RadixTwoFft fft;
        ASSERT_TRUE(fft.Forward(y.data(), n));
        for (size_t k = 0; k < n; ++k)
            EXPECT_LT(std::abs(y[k] - expected[k]), 1e-9) << "n=" << n << " k=" << k;
        ASSERT_TRUE(fft.Inverse(y.data(), n));
        for (size_t k = 0; k < n; ++k)
            EXPECT_LT(std::abs(y[k] - x[k]), 1e-12) << "n=" << n << " k=" << k;
    }
    std::vector<std::complex<double>> odd(6);
    // Size 6 is not a power of two, so the transform refuses it.
    EXPECT_FALSE(RadixTwoFft().Forward(odd.data(), odd.size()));
}

TEST(RadixTwoFft, RealBlockPutIntoItsRowsGivesTheSameBins)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (size_t n : {2u, 8u, 32u, 1024u, 16384u}) {
        std::vector<double> x(n);
        for (double &v : x)
            v = u(rng);
        // SIZE_MAX asks for every bin; the min below clamps it to n/2, the last bin of a real
        // block.
        for (size_t highest : {size_t{0}, n / 8, n / 2, SIZE_MAX}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " highest=" << highest);
            RadixTwoFft whole, rows;
            // `got` is prefilled with 7+7i so that any bin the row transform leaves unwritten
            // shows up.
            std::vector<std::complex<double>> expected(n / 2 + 1), got(n / 2 + 1, {7.0, 7.0});
            ASSERT_TRUE(whole.ForwardReal(x.data(), expected.data(), n, highest));
            double *even = nullptr, *odd = nullptr;
            // RealRows hands out two buffers of n/2 each, which the caller fills with the even and
            // the odd samples before ForwardRealRows.
            ASSERT_TRUE(rows.RealRows(n, even, odd));
            for (size_t i = 0; i < n / 2; ++i) {
                even[i] = x[2 * i];
                odd[i] = x[2 * i + 1];
            }
            ASSERT_TRUE(rows.ForwardRealRows(got.data(), n, highest));
            // Bins up to `highest` to the bit; those above are left as they were.
            const size_t end = std::min(highest, n / 2);
            for (size_t k = 0; k <= n / 2; ++k) {
                if (k <= end)
                    EXPECT_EQ(std::memcmp(&got[k], &expected[k], sizeof got[k]), 0) << k;
                else
                    EXPECT_EQ(got[k], std::complex<double>(7.0, 7.0)) << k;
            }
        }
    }
    double *even, *odd;
    EXPECT_FALSE(RadixTwoFft().RealRows(6, even, odd));
    std::vector<std::complex<double>> bins(5);
    // Calling ForwardRealRows without first obtaining rows from RealRows is refused.
    EXPECT_FALSE(RadixTwoFft().ForwardRealRows(bins.data(), 8)); // rows never given
}

TEST(MFilterFFT, GainTableInterpolatesAndReplaces)
{
    // With no points the gain is 1 at every frequency.
    MFilterFFT f;
    EXPECT_EQ(f.GainAt(123), 1.0);
    f.AddPoint(30, 1);
    f.AddPoint(20, 0);
    // Adding the same frequency again replaces its point instead of adding a third one.
    f.AddPoint(30, 1);
    EXPECT_EQ(f.Points().size(), 2u);
    f.AddPoint(20, 0.25);
    // The table is kept sorted by frequency: 20 is at the front although 30 was added first.
    EXPECT_EQ(f.Points().front().gain, 0.25);
    EXPECT_FALSE(f.AddPoint(std::nan(""), 1));
    EXPECT_EQ(f.Points().size(), 2u);
    // Outside the table the end gains are held. Between points the gain is linear: at 25 it is
    // 0.25 + 0.5·(1 − 0.25) = 0.625.
    EXPECT_DOUBLE_EQ(f.GainAt(0), 0.25);
    EXPECT_DOUBLE_EQ(f.GainAt(25), 0.625);
    EXPECT_DOUBLE_EQ(f.GainAt(1e6), 1.0);
}

TEST(FilterPresets, GainsAndBlockSizesFollowTheTables)
{
    struct Case {
        int preset;
        double frequency;
        double gain;
    };
    const Case cases[] = {
        {FilterUltra, 10, 0},     {FilterUltra, 25, 0.5},     {FilterUltra, 1000, 1},
        {Filter35Hz, 31, 0},      {Filter35Hz, 33.5, 0.5},    {Filter35Hz, 40, 1},
        {Filter75Hz, 30, 0},      {Filter75Hz, 50, 1},        {Filter75Hz, 57.5, 0.5},
        {Filter75Hz, 65, 0},      {Filter75Hz, 76, 0.5},      {Filter75Hz, 90, 1},
        {FilterStandard, 10, 0},  {FilterStandard, 42.5, 0.5}, {FilterStandard, 50, 1},
        {FilterStandard, 70, 0},  {FilterStandard, 100, 1},   {FilterStandard, 150, 1},
        {FilterStandard, 200, 1}, {FilterStandard, 225, 0},   {FilterStandard, 230, 0.5},
        {FilterStandard, 300, 1}, {FilterOff, 100, 0},        {FilterOff, 1499, 0},
    };
    for (const Case &c : cases) {
        MRejectionFilter f;
        ASSERT_TRUE(LoadFilterPreset(f, c.preset));
        // The expected gains lie on or halfway between table points; 0.5 marks a midpoint on a
        // slope.
        EXPECT_NEAR(f.GainAt(c.frequency), c.gain, 1e-12) << "preset " << c.preset << " at " << c.frequency;
    }

    struct Steps {
        int preset;
        double lowestPass;
        double smallestStep;
    };
    const Steps steps[] = {{FilterUltra, 30, 10},       {Filter35Hz, 35, 3},  {Filter75Hz, 45, 5},
                           {FilterStandard, 45, 5},     {FilterOff, 100000, 1500}};
    for (const Steps &s : steps) {
        MRejectionFilter f;
        LoadFilterPreset(f, s.preset);
        // Each preset's lowest pass frequency and smallest step between table points. FilterOff
        // reports 100000 and 1500.
        EXPECT_EQ(f.LowestPassFrequency(), s.lowestPass) << s.preset;
        EXPECT_EQ(f.SmallestStep(), s.smallestStep) << s.preset;
    }
    MRejectionFilter f;
    // The refused point and the refused preset 5 both leave the table empty.
    EXPECT_FALSE(f.AddPoint(0.05, 1));
    EXPECT_FALSE(LoadFilterPreset(f, 5));
    EXPECT_TRUE(f.Points().empty());
}

TEST(FilterPresets, ApplyLogsAndCopiesIntoEveryLead)
{
    // Captures log lines instead of writing them anywhere, so the test can read what each apply
    // reported.
    struct Log : SignalHost {
        std::vector<MString> lines;
        void AddLogLine(const MString &text) override { lines.push_back(text); }
    } log;
    LeadFilters filters;
    filters.ApplyPreset(FilterUltra, &log);
    // Preset 7 matches no table, yet it is still logged under the unknown-filter name.
    filters.ApplyPreset(7, &log);
    filters.ApplyPreset(FilterStandard, &log);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], u"Установлен ФНЧ: Ультра");
    EXPECT_EQ(log.lines[1], u"Установлен ФНЧ: Неизвестный ФНЧ");
    EXPECT_EQ(log.lines[2], u"Установлен ФНЧ: Стандарт");
    // The last preset applied, the standard one, must reach leads III and V point for point as
    // well as lead II. The step of 5 matches the standard row of the steps table above.
    ASSERT_EQ(filters.iii.Points().size(), filters.ii.Points().size());
    ASSERT_EQ(filters.v.Points().size(), filters.ii.Points().size());
    for (size_t k = 0; k < filters.ii.Points().size(); ++k) {
        EXPECT_EQ(filters.v.Points()[k].frequency, filters.ii.Points()[k].frequency);
        EXPECT_EQ(filters.v.Points()[k].gain, filters.ii.Points()[k].gain);
    }
    EXPECT_EQ(filters.v.SmallestStep(), 5);
}

TEST(MFilterFFT, BlockWithoutTimeSpanOrUsableSizeIsUnchanged)
{
    MFilterFFT f;
    f.AddPoint(1, 0);
    struct Case {
        std::vector<double> times;
        int transformSize;
    };
    // In order: no time span, a single sample, a transform size that is not a power of two, size
    // 0, and times that run backwards. Each must leave both arrays untouched.
    const Case cases[] = {{{2, 2, 2, 2}, 8}, {{5}, 8}, {{0, 1, 2, 3}, 6}, {{0, 1, 2, 3}, 0}, {{3, 2, 1, 0}, 8}};
    for (const Case &c : cases) {
        std::vector<double> v = {1, 2, 3, 4};
        std::vector<double> t = c.times;
        v.resize(t.size());
        const auto v0 = v, t0 = t;
        f.FilterBlock(v.data(), t.data(), c.transformSize, static_cast<int>(t.size()));
        EXPECT_EQ(v, v0);
        EXPECT_EQ(t, t0);
    }
}

TEST(MFilterFFT, BlockKeepsPassedToneRemovesStoppedOneAndEvensTimes)
{
    // 5 Hz passes, 120 Hz is outside the pass band; times are jittered.
    Signal s = Sines(1000, 1.023, {{5, 1.0}, {120, 0.5}}, 0.2);
    MFilterFFT f;
    f.AddPoint(0, 1);
    f.AddPoint(40, 1);
    f.AddPoint(60, 0);
    const int n = static_cast<int>(s.values.size());
    auto v = s.values, t = s.times;
    f.FilterBlock(v.data(), t.data(), 2048, n);
    // The filtered times are respaced evenly from the first time to the last, so sample i sits at
    // first + i·(span / (n − 1)).
    const double step = (s.times.back() - s.times.front()) / (n - 1);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(t[static_cast<size_t>(i)], s.times.front() + i * step, 1e-12);
    // The block is not periodic, so judge it away from its edges.
    const double inner = s.times.front() + 0.15;
    Signal mid;
    for (int i = 0; i < n; ++i) {
        if (t[static_cast<size_t>(i)] > inner && t[static_cast<size_t>(i)] < s.times.back() - 0.15) {
            mid.values.push_back(v[static_cast<size_t>(i)]);
            mid.times.push_back(t[static_cast<size_t>(i)]);
        }
    }
    EXPECT_NEAR(Amplitude(mid.values, mid.times, 5, 0), 1.0, 0.02);
    EXPECT_LT(Amplitude(mid.values, mid.times, 120, 0), 0.01);
    // The spectrum of the block shows the tones where they were, after the gain.
    const double peak = f.SpectrumAt(5);
    // Requires the 5 Hz peak to exceed 120 Hz by more than twentyfold. Frequencies outside the
    // spectrum read 0.
    EXPECT_GT(peak, 20 * f.SpectrumAt(120) + 1);
    EXPECT_EQ(f.SpectrumAt(-1), 0);
    EXPECT_EQ(f.SpectrumAt(1e6), 0);

    // A narrower response on the next block: what it stops reads 0 there, whatever the block before
    // left at those frequencies.
    MFilterFFT wide;
    // Without points the gain is 1 everywhere, so the first block leaves 120 Hz visible in the
    // spectrum.
    auto w = s.values, wt = s.times;
    wide.FilterBlock(w.data(), wt.data(), 2048, n);
    EXPECT_GT(wide.SpectrumAt(120), 10);
    wide.AddPoint(0, 1);
    wide.AddPoint(40, 1);
    wide.AddPoint(60, 0);
    w = s.values;
    wt = s.times;
    wide.FilterBlock(w.data(), wt.data(), 2048, n);
    EXPECT_EQ(wide.SpectrumAt(120), 0);
    EXPECT_EQ(wide.SpectrumAt(5), peak);
    // Once the points are added, this block comes out bit for bit as the filter `f` gave it:
    // nothing from the earlier block carries into the values or the spectrum.
    EXPECT_EQ(w, v);
}

TEST(MRejectionFilter, RefusesWhatItCannotFilter)
{
    MRejectionFilter f;
    const double v[3] = {1, 2, 3}, t[3] = {0, 0.001, 0.002};
    // Push returns −1 with no table, with a count of 0, or when every time is the same.
    EXPECT_EQ(f.Push(v, t, 3), -1) << "no points";
    LoadFilterPreset(f, FilterStandard);
    EXPECT_EQ(f.Push(v, t, 0), -1);
    const double same[3] = {4, 4, 4};
    EXPECT_EQ(f.Push(v, same, 3), -1) << "samples at one instant";
    // The refused batch left nothing behind: all three new samples are taken, and with no full
    // block nothing is ready yet.
    EXPECT_EQ(f.Push(v, t, 3), 3) << "the refused samples were not kept";
    EXPECT_EQ(f.ReadyCount(), 0);
    double out[4];
    // Asking for more than is ready fails with −1, while asking for 0 succeeds.
    EXPECT_EQ(f.Pop(1, out, out + 2), -1);
    EXPECT_EQ(f.Pop(0, out, out + 2), 0);
}

TEST(MRejectionFilter, NothingComesOutBeforeAWholeBlock)
{
    // The standard preset works in blocks of 400 samples at 1 kHz.
    const Signal s = Sines(1000, 1, {{10, 1}});
    MRejectionFilter f;
    LoadFilterPreset(f, FilterStandard);
    EXPECT_EQ(f.Push(s.values.data(), s.times.data(), 399), 399);
    EXPECT_EQ(f.ReadyCount(), 0);
    // The 400th sample completes the first block and releases output.
    EXPECT_EQ(f.Push(s.values.data() + 399, s.times.data() + 399, 1), 1);
    EXPECT_GT(f.ReadyCount(), 0);
    f.Reset();
    EXPECT_EQ(f.ReadyCount(), 0);
    // Reset drops the held samples but keeps the preset's 18 table points.
    EXPECT_EQ(f.Points().size(), 18u);
}

TEST(MRejectionFilter, PresetsRemoveTheirBandsAndPassTheRest)
{
    struct Case {
        int preset;
        double rate;
        double jitter;
        double frequency;
        // The field names are as given: the test checks keptAtMost ≤ measured amplitude ≤
        // keptAtLeast.
        double keptAtMost; // fraction of the amplitude left
        double keptAtLeast;
    };
    const Case cases[] = {
        {FilterStandard, 1000, 0, 50, 0.0, 0.05},    {FilterStandard, 1000, 0, 10, 0.98, 1.02},
        {FilterStandard, 1000, 0, 100, 0.0, 0.05},   {FilterStandard, 3000, 0.1, 50, 0.0, 0.05},
        {FilterStandard, 3000, 0.1, 10, 0.98, 1.02}, {FilterUltra, 1000, 0, 10, 0.98, 1.02},
        {FilterUltra, 1000, 0, 40, 0.0, 0.05},       {Filter35Hz, 1000, 0, 45, 0.0, 0.05},
        {Filter75Hz, 1000, 0, 50, 0.0, 0.05},        {Filter75Hz, 1000, 0, 20, 0.98, 1.02},
        {FilterOff, 1000, 0, 50, 0.999, 1.001},
    };
    for (const Case &c : cases) {
        const Signal in = Sines(c.rate, 6, {{c.frequency, 1.0}}, c.jitter);
        // Each signal is 6 s long, pushed in batches of 100. Amplitude measures from 1 s on, past
        // the filter's start-up.
        const Signal out = RunRejection(c.preset, in, 100);
        ASSERT_GT(out.values.size(), in.values.size() / 2);
        const double kept = Amplitude(out.values, out.times, c.frequency, 1.0);
        EXPECT_GE(kept, c.keptAtMost) << "preset " << c.preset << " " << c.frequency << " Hz at " << c.rate;
        EXPECT_LE(kept, c.keptAtLeast) << "preset " << c.preset << " " << c.frequency << " Hz at " << c.rate;
    }
}

TEST(MRejectionFilter, OffPassesSamplesUnchangedAtTheirOwnTimes)
{
    // The table's tail above 1.5 kHz still sees a little of each block's wrap-around step: a tenth
    // of a microvolt at most, far below what the attachment resolves.
    const Signal in = Sines(1000, 2, {{7, 1.0}, {50, 0.3}, {120, 0.05}}, 0.1);
    // A batch of 37 never lines up with block boundaries, so any seam between blocks would show in
    // the comparison.
    const Signal out = RunRejection(FilterOff, in, 37);
    ASSERT_GT(out.values.size(), in.values.size() - 20);
    for (size_t i = 0; i < out.values.size(); ++i) {
        ASSERT_EQ(out.times[i], in.times[i]);
        ASSERT_NEAR(out.values[i], in.values[i], 1e-4) << i;
    }
}

TEST(MRejectionFilter, FlushGivesOutEverySampleStillHeld)
{
    // Lengths that leave part of a block behind, in batches as the live path pushes them. The
    // signal goes on past the cut in the reference run, so what the flush gives for the tail can
    // be held against what a longer stream gives there.
    struct Case {
        int preset;
        double rate;
        double seconds;
        int batch;
        double tailTolerance; // mV; the hum's 0.2 mV cannot be told exactly at the very last sample
    };
    const Case cases[] = {
        {FilterStandard, 1000, 2.37, 100, 0.1}, {FilterStandard, 3000, 1.111, 301, 0.1},
        {FilterStandard, 1000, 0.15, 100, 0.1}, {FilterUltra, 1000, 3.05, 150, 0.1},
        {Filter75Hz, 500, 4.003, 50, 0.1},      {FilterOff, 1000, 1.2345, 37, 1e-4},
    };
    for (const Case &c : cases) {
        // The reference run gets 2 s more signal than the cut, so its samples at the cut are
        // filtered with real data after them.
        const Signal longer = Sines(c.rate, c.seconds + 2, {{7, 0.8}, {50, 0.2}}, 0.1);
        const size_t n = static_cast<size_t>(c.rate * c.seconds);
        Signal in;
        in.values.assign(longer.values.begin(), longer.values.begin() + static_cast<long>(n));
        in.times.assign(longer.times.begin(), longer.times.begin() + static_cast<long>(n));
        const Signal reference = RunRejection(c.preset, longer, c.batch);
        ASSERT_GT(reference.values.size(), n);

        MRejectionFilter filter;
        ASSERT_TRUE(LoadFilterPreset(filter, c.preset));
        for (size_t at = 0; at < n; at += static_cast<size_t>(c.batch)) {
            const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.batch), n - at));
            ASSERT_EQ(filter.Push(in.values.data() + at, in.times.data() + at, count), count);
        }
        // Flush makes every held sample ready, including a partial block: exactly n samples come
        // out, each at its own time.
        filter.Flush();
        const int ready = filter.ReadyCount();
        ASSERT_EQ(ready, static_cast<int>(n)) << "preset " << c.preset << " at " << c.rate;
        Signal out;
        out.values.resize(n);
        out.times.resize(n);
        ASSERT_EQ(filter.Pop(ready, out.values.data(), out.times.data()), ready);
        double worst = 0;
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(out.times[i], in.times[i]) << i;
            worst = std::max(worst, std::fabs(out.values[i] - reference.values[i]));
        }
        // Prints the measured worst deviation alongside the test results.
        std::printf("[ figure ] preset %d at %g Hz: flushed tail within %.5f mV of the longer stream\n", c.preset,
                    c.rate, worst);
        EXPECT_LT(worst, c.tailTolerance) << "preset " << c.preset << " at " << c.rate;

        // The stream starts afresh: a new run comes out block by block as from a reset filter.
        const Signal next = Sines(c.rate, 1, {{7, 0.8}}, 0);
        Signal shifted = next;
        // The new run starts 1 s after the cut. It must come out block by block, so some but not
        // all of it is ready: its last block is still held.
        for (double &t : shifted.times)
            t += c.seconds + 1;
        const int pushed = static_cast<int>(shifted.values.size());
        ASSERT_EQ(filter.Push(shifted.values.data(), shifted.times.data(), pushed), pushed);
        EXPECT_GT(filter.ReadyCount(), 0);
        EXPECT_LT(filter.ReadyCount(), pushed);
    }
}

TEST(MRejectionFilter, FlushWithLittleOrNothingHeld)
{
    MRejectionFilter f;
    ASSERT_TRUE(LoadFilterPreset(f, FilterStandard));
    f.Flush();
    EXPECT_EQ(f.ReadyCount(), 0) << "nothing held, nothing given";

    // A lone sample has no interval to filter with: it leaves with the steady level removed as
    // the table says (the standard table stops 0 Hz, so the rejection keeps it whole).
    const double v[1] = {0.75}, t[1] = {2.5};
    ASSERT_EQ(f.Push(v, t, 1), 1);
    // A single sample is given back at its own time. Under the standard table its level of 0.75 is
    // kept whole.
    f.Flush();
    ASSERT_EQ(f.ReadyCount(), 1);
    double value = 0, time = 0;
    ASSERT_EQ(f.Pop(1, &value, &time), 1);
    EXPECT_EQ(time, 2.5);
    EXPECT_NEAR(value, 0.75, 1e-12);

    // Two samples make an interval; both come out at their own times.
    const double v2[2] = {0.1, 0.2}, t2[2] = {3.0, 3.001};
    ASSERT_EQ(f.Push(v2, t2, 2), 2);
    f.Flush();
    double values[2], times[2];
    // Both samples of the two-sample interval come out, each at its original time.
    ASSERT_EQ(f.Pop(2, values, times), 2);
    EXPECT_EQ(times[0], 3.0);
    EXPECT_EQ(times[1], 3.001);
}
