#pragma once
// Shared by the device tests: generous waiting and a simulated attachment on a pseudo-terminal.

#include "sim/engine/vitrel_simulator.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace devtest {

using namespace std::chrono_literals;

// Generous: the machine may be busy; nothing here measures speed.
inline constexpr auto kPatience = 60s;

inline bool Eventually(const std::function<bool()> &condition, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

inline vitrelsim::SimOptions SimFor(vitrelsim::WireVariant variant, int firmware = -1, int hardware = 3)
{
    vitrelsim::SimOptions o;
    o.variant = variant;
    o.firmware = firmware;
    o.hardware = hardware;
    o.rate = 500; // enough to see samples, light on a busy machine
    // The stream scan wants 1000 bytes within half a second, and a busy machine (a sanitizer build,
    // other builds) can starve the simulator's thread: at its usual rate the stream variant sends
    // them thirty times over in that time.
    if (variant == vitrelsim::WireVariant::Stream)
        o.rate = 3000;
    o.ecg.seed = 7;
    return o;
}

// A started simulator and a port list that holds its terminal as port `port`.
class SimPort {
public:
    explicit SimPort(vitrelsim::SimOptions options, int port = 1) : sim_(std::make_unique<vitrelsim::VitrelSimulator>(std::move(options))), port_(port)
    {
        started_ = sim_->start(&error_);
    }
    bool Started() const { return started_; }
    const std::string &Error() const { return error_; }
    vitrelsim::VitrelSimulator &Sim() { return *sim_; }
    const std::string &Path() const { return sim_->ptyPath(); }
    // Port number -> path, the simulator's terminal at `port`, nothing elsewhere.
    std::function<std::string(int)> Resolver() const
    {
        const std::string path = sim_->ptyPath();
        const int port = port_;
        return [path, port](int n) { return n == port ? path : std::string(); };
    }

private:
    std::unique_ptr<vitrelsim::VitrelSimulator> sim_;
    int port_;
    bool started_ = false;
    std::string error_;
};

} // namespace devtest
