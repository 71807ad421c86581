// Costs of the HRV analysis on a one-hour simulated recording read from its .cardio file: a full
// five-minute analysis as the HRV page runs it (from a cold and from a warm buffer), the heart-rate
// call of the cardiogram label, and the indices of a five-minute series alone.
#include "hrv/var_analyzer.h"
#include "tests/hrv/sim_recording.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Written once per run into the temporary folder and removed at exit.
const std::string &HourRecording()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("corvanta-hrv-bench-" + std::to_string(getpid()) + ".cardio"))
                .string();
        SimRecordingPlan plan;
        plan.seconds = 3600;
        plan.hrvSd = 0.05;
        WriteSimRecording(p, plan);
        std::atexit([] { std::filesystem::remove(HourRecording()); });
        return p;
    }();
    return path;
}

// Reopened every time: the page analyses a record just opened, at a place far into the file.
void BM_FiveMinuteAnalysisOfAnHourCold(benchmark::State &state)
{
    const std::string &path = HourRecording();
    VarAnalyzer analyzer;
    for (auto _ : state) {
        FileBuffer record;
        record.Open(1'000'000, 14, MString::FromUtf8(path), false);
        benchmark::DoNotOptimize(analyzer.Analyze(record, 1800, 300, true));
    }
    state.counters["intervals"] = analyzer.Core().IntervalCount();
    state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_FiveMinuteAnalysisOfAnHourCold)->Unit(benchmark::kMillisecond);

// The same stretch again with the buffer already positioned (scrolling the page back and forth).
void BM_FiveMinuteAnalysisOfAnHourWarm(benchmark::State &state)
{
    FileBuffer record;
    record.Open(1'000'000, 14, MString::FromUtf8(HourRecording()), false);
    VarAnalyzer analyzer;
    for (auto _ : state)
        benchmark::DoNotOptimize(analyzer.Analyze(record, 1800, 300, true));
}
BENCHMARK(BM_FiveMinuteAnalysisOfAnHourWarm)->Unit(benchmark::kMillisecond);

// The cardiogram label's call over the six seconds before the end.
void BM_HeartRateLabelCall(benchmark::State &state)
{
    FileBuffer record;
    record.Open(1'000'000, 14, MString::FromUtf8(HourRecording()), false);
    VarAnalyzer analyzer;
    const double t = record.LastTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(analyzer.Analyze(record, t - 7, 6, false));
}
BENCHMARK(BM_HeartRateLabelCall)->Unit(benchmark::kMillisecond);

// Indices, spectrum and density of 375 intervals, without the detection.
void BM_IndicesOfFiveMinutes(benchmark::State &state)
{
    VariabilityCore core;
    double t = 0;
    for (int i = 0; i < 375; ++i) {
        const double rr = 0.8 + 0.04 * std::sin(i * 0.7);
        t += rr;
        core.AddInterval(t, 60 / rr, VariabilityCore::kAnalysisEntries);
    }
    for (auto _ : state)
        core.Calculate(0, core.IntervalCount());
}
BENCHMARK(BM_IndicesOfFiveMinutes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
