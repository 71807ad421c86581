/*
 * Copies the units of a wire output into a byte buffer, randomly dropping whole units and randomly
 * altering single bytes, with the two probabilities given at construction. Each decision draws
 * from one random stream that is seeded from the simulation seed.
 */
#include "sim/engine/fault_injector.h"

namespace vitrelsim {

FaultInjector::FaultInjector(double dropProbability, double corruptProbability, uint64_t seed)
    : drop_(dropProbability), corrupt_(corruptProbability), random_(streamSeed(seed, RandomStream::Faults))
{
}

void FaultInjector::apply(const WireOutput &in, std::vector<uint8_t> &out)
{
    // With both probabilities at zero or below, the bytes pass through whole and no random number
    // is drawn.
    if (drop_ <= 0.0 && corrupt_ <= 0.0) {
        out.insert(out.end(), in.bytes().begin(), in.bytes().end());
        return;
    }
    for (size_t u = 0; u < in.units(); ++u) {
        // Each unit takes one draw for the drop decision before any draws for its bytes.
        if (drop_ > 0.0 && random_.uniform() < drop_)
            continue;
        const uint8_t *data = in.unitData(u);
        const size_t size = in.unitSize(u);
        for (size_t i = 0; i < size; ++i) {
            uint8_t byte = data[i];
            if (corrupt_ > 0.0 && random_.uniform() < corrupt_)
                byte ^= static_cast<uint8_t>(1 + random_.nextU64() % 255); // always a different byte
            out.push_back(byte);
        }
    }
}

} // namespace vitrelsim
