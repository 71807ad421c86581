/*
 * Builds each input sample from one magnitude of the ECG model. The limb leads are that magnitude
 * scaled by the cosine between the electrical axis and each lead's direction, and the chest
 * channel is formed as the attachment measures it. Artefacts are then added per channel. The user
 * inputs follow fixed waveforms of the sample time, and beat times pass through from the model but
 * are discarded while the electrodes are off.
 */
#include "sim/engine/lead_synth.h"

#include <cmath>
#include <numbers>

namespace vitrelsim {
namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kBreathingHz = 0.25; // the HF peak of the R-R process: one breath every 4 s
constexpr double kDriftHz = 0.04;     // slow electrode drift under the breathing

EcgModelParams modelParams(const EcgOptions &o)
{
    EcgModelParams p;
    p.heartRate = o.heartRate;
    p.rrSd = o.hrvSd;
    p.lfHfRatio = o.lfHfRatio;
    p.peakMv = o.vectorPeakMv;
    p.tWave = o.tWave;
    p.pWave = o.pWave;
    p.ventricularEctopy = o.ventricularEctopy;
    p.atrialEctopy = o.atrialEctopy;
    p.seed = o.seed;
    return p;
}

double squareWave(double t, double hz) { return std::fmod(t * hz, 1.0) < 0.5 ? 1.0 : 0.0; }
} // namespace

LeadSynthesizer::LeadSynthesizer(const EcgOptions &options, double sampleRate)
    : options_(options), rate_(sampleRate), model_(modelParams(options), sampleRate),
      noise_(streamSeed(options.seed, RandomStream::Noise))
{
    // Einthoven's triangle: lead II looks along +60 degrees, lead III along +120 degrees.
    const double axis = options.axisDegrees * kPi / 180.0;
    // At the default axis of 60 degrees, gainII_ = cos 0 = 1 and gainIII_ = cos(-60 degrees) =
    // 0.5.
    gainII_ = std::cos(axis - kPi / 3.0);
    gainIII_ = std::cos(axis - 2.0 * kPi / 3.0);
    // The phases come from their own random stream, so drawing them does not shift the noise
    // samples. phase_[0..2] hold the breathing phases and phase_[3..5] the drift phases.
    SimRandom phases(streamSeed(options.seed, RandomStream::Artefacts));
    for (double &p : phase_)
        p = 2.0 * kPi * phases.uniform();
}

LeadSample LeadSynthesizer::next()
{
    const double t = static_cast<double>(index_++) / rate_;
    // The model is stepped before the electrodes-off return, so its sample count always matches
    // index_.
    const double vector = model_.next();

    LeadSample s;
    s.ai1 = 0.55 + 0.45 * std::sin(2.0 * kPi * 0.5 * t);
    s.ai2 = std::fmod(t * 0.2, 1.0);
    s.di1 = static_cast<int>(squareWave(t, 1.0));
    s.di2 = static_cast<int>(squareWave(t, 0.25));
    if (options_.electrodesOff) {
        s.saturated = true;
        return s;
    }

    const double ii = gainII_ * vector;
    const double iii = gainIII_ * vector;
    const double chestLead = kChestGain * vector;
    // The chest channel holds the raw F-C difference, so it is built back from the wanted V =
    // kChestGain * vector as (II + III) / 3 - V.
    double leads[3] = {ii, iii, (ii + iii) / 3.0 - chestLead};
    for (int c = 0; c < 3; ++c) {
        double artefact = 0.0;
        if (options_.wanderMv > 0.0)
            artefact += options_.wanderMv * (0.7 * std::sin(2.0 * kPi * kBreathingHz * t + phase_[c]) +
                                             0.3 * std::sin(2.0 * kPi * kDriftHz * t + phase_[3 + c]));
        if (options_.mainsMv > 0.0)
            artefact += options_.mainsMv * std::sin(2.0 * kPi * options_.mainsHz * t + 0.7 * c);
        if (options_.noiseMv > 0.0)
            artefact += options_.noiseMv * noise_.gaussian();
        leads[c] += artefact;
    }
    s.ii = leads[0];
    s.iii = leads[1];
    s.chest = leads[2];
    return s;
}

bool LeadSynthesizer::takeBeat(double &seconds)
{
    char kind;
    return takeBeatWithKind(seconds, kind);
}

bool LeadSynthesizer::takeBeatWithKind(double &seconds, char &kind)
{
    if (options_.electrodesOff) {
        // Beats are drained and dropped so that they do not pile up in the model's list while the
        // electrodes are off.
        while (model_.takeBeat(seconds, kind)) {
        }
        return false;
    }
    return model_.takeBeat(seconds, kind);
}

} // namespace vitrelsim
