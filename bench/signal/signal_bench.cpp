// Costs of the signal path: the live pass per second of signal, one contact-check analysis, the
// detector's filters on one window and the bare transform,
// opening and reading through an hour-long record, and finding its beats with either detector.
#include "signal/beatfinder.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/dataprocessor.h"
#include "signal/fft.h"
#include "signal/mfilterfft.h"
#include "sim/engine/lead_synth.h"
#include "tests/signal/synthetic_ecg.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

struct QuietView : LiveViewSink {
    double clock = 0;
    double sum = 0;
    double DisplayClock() const override { return clock; }
    void SetDisplayClock(double t) override { clock = t; }
    double UnitsPerPixel() const override { return 1.0 / 378; } // 25 mm/s at 96 dpi, about
    void FeedLiveSample(double, double ii, double iii, double v, double, double, double, double) override
    {
        sum += ii + iii + v;
    }
    void UpdateHeartRateLabel(double) override {}
    void PlotFilteredSignal(const double *, const double *, const double *, const double *, int) override {}
};

struct ChestFlags : DataPassFlags {
    bool HasChestLead() const override { return true; }
    bool RecordUserInputs() const override { return false; }
    bool FilterPageShown() const override { return false; }
};

// One second of three leads at 3 kHz through filters, record and display, in ten 100 ms passes;
// with a second argument of 1 the record is a recording going into a file.
void BM_LivePipelinePerSecond(benchmark::State &state)
{
    AcquisitionResamplers resamplers;
    LeadFilters filters;
    filters.ApplyPreset(static_cast<int>(state.range(0)), nullptr);
    BufProxy buffers;
    const std::string file =
        (std::filesystem::temp_directory_path() / ("corvanta-bench-rec-" + std::to_string(::getpid()))).string();
    const bool recording = state.range(1) != 0;
    if (recording) {
        buffers.view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(file), true);
        buffers.SelectActive(true, false);
    }
    QuietView view;
    ChestFlags flags;
    DataProcessor processor(resamplers, filters, buffers, view, flags);
    // The passes come every 100 ms on the syncing clock, as they do live.
    double passClock = 0;
    processor.SetClock([&passClock] { return passClock; });
    // One second of signal, repeated, on a running clock.
    SyntheticEcg ecg;
    ecg.beats = SyntheticEcg::Regular(0.2, 2, 60);
    std::vector<double> ii(3000), iii(3000);
    for (int i = 0; i < 3000; ++i)
        ii[static_cast<size_t>(i)] = ecg.LeadII(i / 3000.0), iii[static_cast<size_t>(i)] = ecg.LeadIII(i / 3000.0);
    long long sample = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 10; ++pass) {
            // The link threads' appends are part of the cost of a live second too.
            for (int i = 0; i < 300; ++i, ++sample) {
                const double t = static_cast<double>(sample) / 3000;
                const size_t k = static_cast<size_t>(sample % 3000);
                resamplers.input[LeadII].Append(t, ii[k], false);
                resamplers.input[LeadIII].Append(t, iii[k], false);
                resamplers.input[LeadV].Append(t, 0.3 * ii[k], false);
            }
            processor.RunPass();
            passClock += 0.1;
        }
    }
    benchmark::DoNotOptimize(view.sum);
    state.SetLabel("time per second of signal; /1 s = share of one core");
    buffers.view.Close();
    std::remove(file.c_str());
}
BENCHMARK(BM_LivePipelinePerSecond)
    ->ArgsProduct({{FilterStandard, FilterUltra, FilterOff}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The electrode contact check: the last 6 s of the live buffer at a 1 ms step.
void BM_AnalyseRangeSixSeconds(benchmark::State &state)
{
    FileBuffer live;
    live.Open(BufProxy::kLiveWindowBytes, 7, MString(), true);
    SyntheticEcg ecg;
    ecg.beats = SyntheticEcg::Regular(0.3, 20, 72);
    ecg.StoreInto(live, 20);
    ContourAnalyzer analyzer;
    for (auto _ : state)
        benchmark::DoNotOptimize(analyzer.AnalyseRange(live.LastTime() - 6, live.LastTime(), 0.001, live));
}
BENCHMARK(BM_AnalyseRangeSixSeconds)->Unit(benchmark::kMillisecond);

// The standard detector's filter work on one 10 s window at 1 ms: the grid planned once, the
// low-pass and then the band-pass, each forward and back through a 16384-point transform.
void BM_DetectorFiltersOneWindow(benchmark::State &state)
{
    const int n = 10000;
    std::vector<double> times(n), values(n), out(n), outTimes(n);
    for (int i = 0; i < n; ++i) {
        times[static_cast<size_t>(i)] = 1234.5 + i * 0.001;
        values[static_cast<size_t>(i)] = std::sin(i * 0.0071) + 0.3 * std::sin(i * 0.113);
    }
    ContourAnalyzer analyzer;
    MFilterFFT::BlockGrid grid;
    for (auto _ : state) {
        MFilterFFT::PlanBlock(times.data(), 16384, n, grid);
        out = values;
        analyzer.AnalysisLowPass().FilterBlock(out.data(), outTimes.data(), grid);
        analyzer.QrsBandPass().FilterBlock(out.data(), outTimes.data(), grid);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DetectorFiltersOneWindow)->Unit(benchmark::kMicrosecond);

// The transform alone: a real block of 16384 points forward and back, all bins kept.
void BM_RealTransformRoundTrip(benchmark::State &state)
{
    const size_t n = 16384;
    std::vector<double> values(n);
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (size_t i = 0; i < n; ++i)
        values[i] = std::sin(static_cast<double>(i) * 0.0071);
    RadixTwoFft fft;
    for (auto _ : state) {
        fft.ForwardReal(values.data(), bins.data(), n);
        fft.InverseReal(bins.data(), values.data(), n);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_RealTransformRoundTrip)->Unit(benchmark::kMicrosecond);

// A one-hour record of the simulated attachment's II and III at 3 kHz, stored through the dead
// band as a recording stores them; made once for the benchmarks that read it.
class HourRecord {
public:
    static const std::string &Path()
    {
        static HourRecord record;
        return record.path_;
    }

private:
    HourRecord()
        : path_((std::filesystem::temp_directory_path() / ("corvanta-bench-" + std::to_string(::getpid()))).string())
    {
        FileBuffer w;
        w.Open(BufProxy::kViewWindowBytes, 14, MString::FromUtf8(path_), true);
        vitrelsim::EcgOptions options;
        options.heartRate = 72;
        vitrelsim::LeadSynthesizer synth(options, 3000);
        std::vector<double> t(300), ii(300), iii(300);
        for (long long k = 0; k < 3600LL * 3000;) {
            for (size_t i = 0; i < 300; ++i, ++k) {
                const vitrelsim::LeadSample s = synth.next();
                t[i] = static_cast<double>(k) / 3000;
                ii[i] = s.ii;
                iii[i] = s.iii;
            }
            w.Store(ii.data(), t.data(), 300, 0);
            w.Store(iii.data(), t.data(), 300, 1);
        }
        w.Close();
    }
    ~HourRecord() { std::remove(path_.c_str()); }

    std::string path_;
};

// Open the hour and read lead II through it in 10 s pieces at 1 ms.
void BM_OpenAndReadOneHour(benchmark::State &state)
{
    const std::string &path = HourRecord::Path();
    std::vector<double> v(10000), t(10000);
    for (auto _ : state) {
        FileBuffer r;
        r.Open(BufProxy::kViewWindowBytes, 14, MString::FromUtf8(path), false);
        int points = 0;
        for (double from = r.FirstTime(); from < r.LastTime(); from += 10)
            points += r.ReadChannel(0, from, from + 10, 10000, v.data(), t.data());
        benchmark::DoNotOptimize(points);
    }
    state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenAndReadOneHour)->Unit(benchmark::kMillisecond)->Iterations(3);

// The beats command's work on the hour: the standard detector (argument 0) over 10 s windows
// overlapping by 1 s, or the precise one (1) over minutes.
void BM_BeatsOverOneHour(benchmark::State &state)
{
    const std::string &path = HourRecord::Path();
    const auto detector = static_cast<QrsDetectorKind>(state.range(0));
    size_t beats = 0;
    for (auto _ : state) {
        FileBuffer r;
        r.Open(BufProxy::kViewWindowBytes, 14, MString::FromUtf8(path), false);
        ContourAnalyzer analyzer;
        beats = FindBeatsWith(detector, analyzer, r, r.FirstTime(), r.LastTime()).times.size();
    }
    state.counters["beats"] = static_cast<double>(beats);
    state.SetLabel(detector == QrsDetectorKind::Precise ? "precise" : "standard");
}
BENCHMARK(BM_BeatsOverOneHour)
    ->Arg(static_cast<int>(QrsDetectorKind::Standard))
    ->Arg(static_cast<int>(QrsDetectorKind::Precise))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
