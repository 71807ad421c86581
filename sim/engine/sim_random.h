#pragma once
// A small seeded generator (xoshiro256** seeded through splitmix64) with Box-Muller normals, so a
// seed gives the same signal and the same faults on every platform and standard library.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace vitrelsim {

class SimRandom {
public:
    explicit SimRandom(uint64_t seed)
    {
        for (uint64_t &word : state_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    uint64_t nextU64()
    {
        const uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(nextU64() >> 11) * 0x1.0p-53; }

    // Standard normal.
    double gaussian()
    {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        double u1 = uniform();
        while (u1 <= 0.0)
            u1 = uniform();
        const double u2 = uniform();
        const double radius = std::sqrt(-2.0 * std::log(u1));
        const double angle = 2.0 * std::numbers::pi * u2;
        spare_ = radius * std::sin(angle);
        haveSpare_ = true;
        return radius * std::cos(angle);
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t state_[4] = {};
    double spare_ = 0.0;
    bool haveSpare_ = false;
};

// Independent streams of one seed for the parts that draw random numbers.
enum class RandomStream : uint64_t { RrPhases = 1, Noise = 2, Artefacts = 3, Faults = 4, Ectopy = 5 };

inline uint64_t streamSeed(uint64_t seed, RandomStream stream)
{
    return seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(stream) * 0x9E3779B97F4A7C15ull;
}

} // namespace vitrelsim
