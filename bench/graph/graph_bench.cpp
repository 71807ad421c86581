// Drawing speed of the graph engine at full-HD size: one recorded page as the view shows it after
// paging, one live display tick, and paging through a one-hour record file as the cardiogram page
// does it. Run by hand: build/bin/graph_bench
#include "graph/cardiogram_print.h"
#include "graph/cardiogram_view.h"
#include "graph/g2dgraph.h"
#include "hrv/var_analyzer.h"
#include "signal/bufproxy.h"
#include "signal/dataprocessor.h"
#include "signal/filebuffer.h"
#include "signal/filterpresets.h"
#include "signal/leads.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

namespace {

double Ecg(double t)
{
    const double phase = std::fmod(t, 0.8);
    return 1.2 * std::exp(-std::pow((phase - 0.3) / 0.012, 2)) + 0.15 * std::exp(-std::pow((phase - 0.55) / 0.05, 2)) +
           0.05 * std::sin(2 * std::numbers::pi * 0.3 * t);
}

std::unique_ptr<G2dGraph> MakeView(int channels, int mode, double leadMm, QImage *target, int width, int height,
                                   int dpi = 96)
{
    auto graph = std::make_unique<G2dGraph>();
    for (int i = 0; i < channels; ++i)
        graph->AddChannel(MString(u"II отведение (F-R)"))->showAxes = false;
    graph->SetYOrigin(0x10, 0);
    graph->SetColours(0xFFDCD2, 0x800000, 0.3);
    graph->SetGeometry(target ? G2dTarget(target) : G2dTarget(), dpi, 10, 25, QRect(0, 0, width, height));
    graph->SetScrollMode(mode, leadMm);
    graph->GetChannel(channels - 1)->Grid().AddText(MString(u"25 мм/с  10 мм/мВ"), 9, 20, 10, 2, 0);
    graph->GetChannel(channels - 1)->Grid().AddText(MString(u"Страница 12"), 36, 20, -10, 2, 0);
    return graph;
}

// One page of a long recording: clear, one sample per pixel column on every lead, draw.
void BM_DrawPage(benchmark::State &state)
{
    const int channels = static_cast<int>(state.range(0));
    QImage target(1920, 1080, QImage::Format_RGB32);
    auto graph = MakeView(channels, 1, 0, &target, target.width(), target.height());
    const double span = graph->VisibleSpan(), step = graph->UnitsPerPixel();
    std::vector<double> xs, ys;
    double start = 600;
    for (auto _ : state) {
        graph->Clear();
        xs.clear();
        ys.clear();
        for (double x = start; x <= start + span; x += step) {
            xs.push_back(x);
            ys.push_back(Ecg(x));
        }
        for (int c = 0; c < channels; ++c)
            graph->SetPoints(c, xs.data(), static_cast<int>(xs.size()), ys.data());
        graph->Draw(false);
        start += span; // the next page, as paging forward does
    }
}
BENCHMARK(BM_DrawPage)->Arg(6)->Arg(11)->Unit(benchmark::kMillisecond);

// One live display tick: 30 ms of samples arrive, Play releases them and redraws.
void BM_PlayTick(benchmark::State &state)
{
    const int channels = static_cast<int>(state.range(0));
    QImage target(1920, 1080, QImage::Format_RGB32);
    auto graph = MakeView(channels, 2, 10, &target, target.width(), target.height());
    double now = 1'000'000;
    graph->SetClock([&now] { return now; });
    const double step = graph->UnitsPerPixel();
    double pushed = 0;
    auto pushUpTo = [&](double until) {
        std::vector<double> xs, ys;
        for (; pushed < until; pushed += step) {
            xs.push_back(pushed);
            ys.push_back(Ecg(pushed));
        }
        for (int c = 0; c < channels && !xs.empty(); ++c)
            graph->PushBuffered(c, xs.data(), static_cast<int>(xs.size()), ys.data());
    };
    // Warm up until the play rate is measured and a sweep is on the screen.
    for (int i = 0; i < 400; ++i) {
        now += 30;
        pushUpTo((now - 1'000'000) / 1000.0);
        graph->Play();
    }
    for (auto _ : state) {
        now += 30;
        pushUpTo((now - 1'000'000) / 1000.0);
        graph->Play();
    }
}
BENCHMARK(BM_PlayTick)->Arg(6)->Arg(11)->Unit(benchmark::kMillisecond);

// One 100 ms pass of the live path at the attachment's 3000 samples per second: the lead filters,
// the live buffer, one display step per pixel column into the six-lead cardiogram at full-HD size,
// and the heart-rate label from the last 6 s of the buffer. The redraw ticks are BM_PlayTick.
void BM_LivePass(benchmark::State &state)
{
    struct Flags : DataPassFlags {
        bool HasChestLead() const override { return false; }
        bool RecordUserInputs() const override { return false; }
        bool FilterPageShown() const override { return false; }
    } flags;
    AcquisitionResamplers resamplers;
    LeadFilters filters;
    filters.ApplyPreset(kDefaultFilterPreset, nullptr);
    BufProxy buffers;
    QImage screen(1920, 1080, QImage::Format_RGB32);
    G2dGraph graph;
    CardiogramView view(graph);
    VarAnalyzer rateAnalyzer;
    view.heartRate = [&rateAnalyzer](RecordSource &source, double from, double length) {
        return rateAnalyzer.Analyze(source, from, length, false);
    };
    view.settings.live = true;
    view.SetRecord(&buffers.live);
    view.RebuildView();
    view.ApplyGeometry(G2dTarget(&screen), 96, screen.rect());
    DataProcessor processor(resamplers, filters, buffers, view, flags);

    constexpr double rate = 3000, pass = 0.1;
    double acquired = 0;
    auto acquire = [&] {
        std::vector<double> t, ii, iii;
        for (int i = 0; i < static_cast<int>(rate * pass); ++i) {
            const double x = acquired + i / rate;
            t.push_back(x);
            ii.push_back(Ecg(x));
            iii.push_back(0.6 * Ecg(x + 0.01));
        }
        acquired += pass;
        const int n = static_cast<int>(t.size());
        resamplers.input[LeadII].AppendBatch(t.data(), ii.data(), false, n);
        resamplers.input[LeadIII].AppendBatch(t.data(), iii.data(), false, n);
    };
    // Ten seconds first, so the filters are full and the label has beats to count.
    while (acquired < 10) {
        acquire();
        processor.RunPass();
    }
    for (auto _ : state) {
        state.PauseTiming();
        acquire();
        state.ResumeTiming();
        processor.RunPass();
    }
    // What the passes did: the display clock behind the acquisition, and the rate on the label.
    state.counters["lag_s"] = acquired - view.DisplayClock();
    state.counters["label_bpm"] = view.HeartRateText() ? view.HeartRateText()->text.Mid(4, 8).ToReal() : 0;
}
BENCHMARK(BM_LivePass)->Unit(benchmark::kMillisecond);

// A printed A4 landscape page at 600 dpi: drawn at reduced resolution under the pixel cap.
void BM_PrintPage(benchmark::State &state)
{
    auto graph = MakeView(6, 1, 0, nullptr, 6614, 4677, 600);
    const double span = graph->VisibleSpan(), step = graph->UnitsPerPixel();
    std::vector<double> xs, ys;
    for (double x = 0; x <= span; x += step) {
        xs.push_back(x);
        ys.push_back(Ecg(x));
    }
    for (auto _ : state) {
        graph->Clear();
        for (int c = 0; c < 6; ++c)
            graph->SetPoints(c, xs.data(), static_cast<int>(xs.size()), ys.data());
        graph->Draw(true);
    }
}
BENCHMARK(BM_PrintPage)->Unit(benchmark::kMillisecond);

// A one-hour record of II and III at 500 samples per second in a real file, written once.
class HourRecord {
public:
    HourRecord()
    {
        path_ = (std::filesystem::temp_directory_path() / "corvanta-bench-hour.cardio").string();
        FileBuffer writer;
        writer.Open(1'000'000, kStoredChannelCount, MString::FromUtf8(path_), true);
        constexpr double rate = 500;
        std::vector<double> t, ii, iii;
        for (int second = 0; second < 3600; ++second) {
            t.clear();
            ii.clear();
            iii.clear();
            for (int i = 0; i < rate; ++i) {
                const double x = second + i / rate;
                t.push_back(x);
                ii.push_back(Ecg(x));
                iii.push_back(0.6 * Ecg(x + 0.01) + 0.02 * std::sin(x * 40));
            }
            writer.Store(ii.data(), t.data(), static_cast<int>(t.size()), LeadII);
            writer.Store(iii.data(), t.data(), static_cast<int>(t.size()), LeadIII);
        }
        writer.Close();
    }
    ~HourRecord() { std::remove(path_.c_str()); }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

const HourRecord &Hour()
{
    static HourRecord record;
    return record;
}

// Paging through the hour as the page buttons do: forward page by page, then back (arg 1), or
// jumping between the two ends (arg 2); six leads on a full-HD paint box, with the heart rate of
// every page found as the window finds it.
void BM_PageHourFile(benchmark::State &state)
{
    FileBuffer record;
    record.Open(1'000'000, 14, MString::FromUtf8(Hour().Path()), false);
    QImage screen(1920, 1080, QImage::Format_RGB32);
    G2dGraph graph;
    CardiogramView view(graph);
    VarAnalyzer rateAnalyzer;
    view.heartRate = [&rateAnalyzer](RecordSource &source, double from, double length) {
        return rateAnalyzer.Analyze(source, from, length, false);
    };
    view.SetRecord(&record);
    view.RebuildView();
    view.ApplyGeometry(G2dTarget(&screen), 96, screen.rect());
    const int pages = view.UpdatePagination().pageCount;
    int page = pages / 2, direction = 1;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            page += direction;
            if (page >= pages || page <= 1)
                direction = -direction;
        } else {
            page = page < pages / 2 ? pages : 1;
        }
        view.ShowPageNumber(page);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PageHourFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
