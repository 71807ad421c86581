/*
 * Builds R-R intervals as a sum of cosines whose spectrum has Gaussian peaks at 0.1 and 0.25 Hz.
 * The LF/HF ratio splits the power between the peaks, and the sum is scaled to the requested
 * standard deviation. The constructor fixes one random phase per frequency, and at(t) adds the
 * components to the mean and clamps the result.
 */
#include "sim/engine/rr_process.h"

#include "sim/engine/sim_random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vitrelsim {
namespace {
constexpr double kLfCentre = 0.1;
constexpr double kHfCentre = 0.25;
constexpr double kPeakWidth = 0.01;
constexpr double kPeriod = 4096.0;
// Shortest and longest interval the process may produce, whatever the variability asked for.
constexpr double kShortestRr = 0.1;
constexpr double kLongestRr = 6.0;

double gaussianPeak(double f, double centre, double power)
{
    const double d = f - centre;
    return power / std::sqrt(2.0 * std::numbers::pi * kPeakWidth * kPeakWidth) *
           std::exp(-d * d / (2.0 * kPeakWidth * kPeakWidth));
}
} // namespace

RrProcess::RrProcess(double meanRr, double sdRr, double lfHfRatio, uint64_t seed) : meanRr_(meanRr)
{
    // If no variability is requested, or the ratio is negative, NaN or infinite, there are no
    // components and at() returns the clamped mean.
    if (!(sdRr > 0.0) || !(lfHfRatio >= 0.0) || !std::isfinite(lfHfRatio))
        return;
    // A ratio of 0.5 puts a third of the power in LF and two thirds in HF.
    const double lfPower = lfHfRatio / (1.0 + lfHfRatio);
    const double hfPower = 1.0 / (1.0 + lfHfRatio);
    const double peakDensity = std::max(lfPower, hfPower) / std::sqrt(2.0 * std::numbers::pi) / kPeakWidth;

    SimRandom random(streamSeed(seed, RandomStream::RrPhases));
    double variance = 0.0;
    for (int j = 1; j < static_cast<int>(kPeriod / 2); ++j) {
        const double f = j / kPeriod;
        const double density = gaussianPeak(f, kLfCentre, lfPower) + gaussianPeak(f, kHfCentre, hfPower);
        // The phase is drawn before the skip, so each frequency keeps the same draw whichever
        // frequencies are skipped.
        const double phase = 2.0 * std::numbers::pi * random.uniform();
        if (density < peakDensity * 1e-9)
            continue;
        components_.push_back({f, std::sqrt(density), phase});
        // A cosine of amplitude sqrt(density) adds density/2 to the variance, so the gain below
        // gives the sum a standard deviation of sdRr before clamping.
        variance += density / 2.0;
    }
    if (variance <= 0.0) {
        components_.clear();
        return;
    }
    const double gain = sdRr / std::sqrt(variance);
    for (Component &c : components_)
        c.amplitude *= gain;
}

double RrProcess::at(double t) const
{
    double rr = meanRr_;
    for (const Component &c : components_)
        rr += c.amplitude * std::cos(2.0 * std::numbers::pi * c.frequency * t + c.phase);
    return std::clamp(rr, kShortestRr, kLongestRr);
}

} // namespace vitrelsim
