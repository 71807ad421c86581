#pragma once
// The simulated attachment on a pseudo-terminal. A worker thread owns the terminal's master side,
// answers commands, paces the samples against the wall clock (times --speed) and plays the faults;
// the program opens the slave side like any serial port.
//
//   VitrelSimulator sim(options);
//   if (!sim.start(&error)) ...;
//   open(sim.ptyPath().c_str(), ...);
//   sim.stop();
//
// With nobody on the slave side the attachment sends nothing and its signal waits, so a program
// that opens the port later starts with fresh bytes.

#include "sim/engine/device_profile.h"
#include "sim/engine/sim_options.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vitrelsim {

class SimDevice;

class VitrelSimulator {
public:
    explicit VitrelSimulator(SimOptions options);
    ~VitrelSimulator();
    VitrelSimulator(const VitrelSimulator &) = delete;
    VitrelSimulator &operator=(const VitrelSimulator &) = delete;

    // Opens the terminal, makes the link and starts the worker. False with a reason on failure.
    bool start(std::string *error = nullptr);
    // Ends the worker (within a few milliseconds), closes the terminal and removes the link.
    void stop();

    const std::string &ptyPath() const { return ptyPath_; }
    const DeviceProfile &profile() const;

    // True once the worker has ended by itself: the cable was pulled (close-after) or the
    // terminal failed.
    bool finished() const { return finished_.load(); }
    bool waitFinished(std::chrono::milliseconds timeout);

    // Bytes written to the terminal as they are, after what is already queued: lets a test put
    // arbitrary reports on the wire.
    void inject(std::vector<uint8_t> bytes);

    // Samples taken since the first "startadc" (including those lost to faults).
    uint64_t samplesProduced() const { return samplesProduced_.load(); }

private:
    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };

    void run();
    void wake();
    void closeMaster();
    void removeLink();

    SimOptions options_;
    std::unique_ptr<SimDevice> device_;
    std::string ptyPath_;
    int master_ = -1;
    int wakeFd_ = -1;
    bool linkMade_ = false;
    std::unique_ptr<std::FILE, FileCloser> beatsOut_;
    std::thread worker_;

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> samplesProduced_{0};
    std::mutex mutex_; // guards injected_ and the finished signal
    std::condition_variable finishedSignal_;
    std::vector<uint8_t> injected_;
};

} // namespace vitrelsim
