#pragma once
// The simulated attachment without its port: protocol, signal, sample counter and byte faults.
// Everything here is deterministic for a given seed; the simulator's loop only decides when.

#include "sim/engine/device_profile.h"
#include "sim/engine/fault_injector.h"
#include "sim/engine/lead_source.h"
#include "sim/engine/lead_synth.h"
#include "sim/engine/sim_options.h"
#include "sim/engine/wire_protocol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vitrelsim {

class SimDevice {
public:
    explicit SimDevice(const SimOptions &options);

    const DeviceProfile &profile() const { return profile_; }

    // Command bytes from the computer; what the attachment answers is appended to out.
    void receive(const uint8_t *data, size_t n, std::vector<uint8_t> &out);
    bool hasPartialCommand() const { return protocol_->hasPartialCommand(); }
    void dropPartialCommand() { protocol_->dropPartialCommand(); }

    bool sampling() const { return protocol_->sampling(); }

    // Takes the next n samples. Their reports go to out, or are lost on the way when out is null
    // (the attachment kept measuring while nothing left it).
    void produce(uint64_t n, std::vector<uint8_t> *out);
    uint64_t samplesProduced() const { return produced_; }
    // The sample counter of sample k (0 = first sample after "startadc").
    uint16_t counterOf(uint64_t k) const;

    // True R-peak times, seconds from the first sample.
    bool takeBeat(double &seconds) { return source_->takeBeat(seconds); }
    bool takeBeatWithKind(double &seconds, char &kind) { return source_->takeBeatWithKind(seconds, kind); }
    // Plays another signal from now on (a recording instead of the ECG model).
    void setLeadSource(std::unique_ptr<LeadSource> source) { source_ = std::move(source); }

private:
    DeviceSample convert(const LeadSample &lead, uint64_t k) const;

    DeviceProfile profile_;
    std::unique_ptr<WireProtocol> protocol_;
    std::unique_ptr<LeadSource> source_;
    FaultInjector faults_;
    WireOutput scratch_;
    int rate_;
    uint16_t counterStart_;
    uint64_t digitalEvery_;
    uint64_t produced_ = 0;
};

} // namespace vitrelsim
