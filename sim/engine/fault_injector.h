#pragma once
// The byte-level faults of a flaky link: whole reports or frames lost, single bytes garbled.
// (Silence, stalls and a pulled cable are matters of time and live in the simulator's loop.)

#include "sim/engine/sim_random.h"
#include "sim/engine/wire_protocol.h"

#include <cstdint>
#include <vector>

namespace vitrelsim {

class FaultInjector {
public:
    FaultInjector(double dropProbability, double corruptProbability, uint64_t seed);

    // Appends the units of in that survive to out, with any garbled bytes.
    void apply(const WireOutput &in, std::vector<uint8_t> &out);

private:
    double drop_;
    double corrupt_;
    SimRandom random_;
};

} // namespace vitrelsim
