#pragma once
// The computer's end of a simulated attachment in tests: opens the terminal like a serial port,
// writes command frames and reads the attachment's bytes with generous deadlines.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using namespace std::chrono_literals;

struct Report {
    uint8_t code = 0;
    uint16_t data1 = 0;
    uint16_t data2 = 0;
};

class PtyClient {
public:
    explicit PtyClient(const std::string &path);
    ~PtyClient();
    PtyClient(const PtyClient &) = delete;
    PtyClient &operator=(const PtyClient &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool send(const std::vector<uint8_t> &bytes);

    enum class Result { Ok, Timeout, Closed };
    // Exactly n bytes, or Timeout/Closed (end of file or EIO: the other side went away).
    Result readExact(uint8_t *buffer, size_t n, std::chrono::milliseconds timeout = 20s);
    Result readReport(Report &report, std::chrono::milliseconds timeout = 20s);
    // Everything that arrives until nothing has come for `quiet`, up to `limit`; stops at a close.
    std::vector<uint8_t> readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit = 30s,
                                        bool *closed = nullptr);

private:
    int fd_ = -1;
};

// A 5-byte frame of the command variant and a 3-byte frame of the legacy variant.
std::vector<uint8_t> commandFrame(uint8_t code, uint16_t data = 0);
std::vector<uint8_t> legacyFrame(uint8_t code, uint16_t data = 0);

} // namespace simtest

#include "sim/engine/vitrel_simulator.h"

#include <memory>

namespace simtest {

// A simulator started on its pseudo-terminal with a client already connected.
class SimOnPty {
public:
    explicit SimOnPty(vitrelsim::SimOptions options) : sim_(std::move(options))
    {
        if (sim_.start(&error_))
            client_ = std::make_unique<PtyClient>(sim_.ptyPath());
    }
    bool ready() const { return client_ && client_->isOpen(); }
    const std::string &error() const { return error_; }
    vitrelsim::VitrelSimulator &sim() { return sim_; }
    PtyClient &client() { return *client_; }

private:
    vitrelsim::VitrelSimulator sim_;
    std::string error_;
    std::unique_ptr<PtyClient> client_;
};

} // namespace simtest
