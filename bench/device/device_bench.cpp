// Costs of the link: a whole search over a port list of 200 entries that do not exist (all three
// variants, no pause between them), and closing a link while the attachment streams samples.
#include "device/dev_proxy.h"
#include "sim/engine/vitrel_simulator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Rig {
    explicit Rig(std::vector<std::string> ports, std::chrono::milliseconds pause = 0ms)
    {
        DevProxyOptions options;
        options.portList = [ports] { return ports; };
        options.passPause = pause;
        proxy = std::make_unique<DevProxy>(clock, inputs, DeviceLog{}, nullptr, options);
    }
    std::array<TimeInterpolator, 14> inputs;
    AcquisitionClock clock;
    std::unique_ptr<DevProxy> proxy;
};

void BM_FindDeviceOver200MissingPorts(benchmark::State &state)
{
    std::vector<std::string> ports;
    for (int i = 0; i < 200; ++i)
        ports.push_back("/nonexistent/ttyVITREL" + std::to_string(i));
    Rig rig(ports);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.proxy->FindDevice());
}
BENCHMARK(BM_FindDeviceOver200MissingPorts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CloseStreamingLink(benchmark::State &state)
{
    const auto variant = static_cast<vitrelsim::WireVariant>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        vitrelsim::SimOptions options;
        options.variant = variant;
        vitrelsim::VitrelSimulator sim(options);
        if (!sim.start()) {
            state.SkipWithError("no simulator");
            return;
        }
        // The pause lets an attachment forget what another variant's frames left half-read.
        Rig rig({sim.ptyPath()}, 200ms);
        if (!rig.proxy->FindDevice() || !rig.proxy->SetupAndStartConverter(nullptr)) {
            state.SkipWithError("no link");
            return;
        }
        std::this_thread::sleep_for(200ms);
        state.ResumeTiming();
        rig.proxy->CloseLink();
        rig.proxy.reset(); // and every thread of the controller ends
        state.PauseTiming();
        sim.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseStreamingLink)
    ->Arg(static_cast<int>(vitrelsim::WireVariant::Command))
    ->Arg(static_cast<int>(vitrelsim::WireVariant::Stream))
    ->Arg(static_cast<int>(vitrelsim::WireVariant::Legacy))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
