#pragma once
// Turns the cardiac vector of the ECG model into what the attachment's inputs see: the limb leads
// II and III as projections of one frontal vector at the asked electrical axis (so I = II - III
// points along 0 degrees), the chest electrode, the user inputs, and the artefacts of a real
// recording (noise, mains hum, baseline wander, electrodes off).

#include "sim/engine/ecg_model.h"
#include "sim/engine/lead_source.h"
#include "sim/engine/sim_random.h"

#include <cstdint>

namespace vitrelsim {

struct EcgOptions {
    double heartRate = 60.0;   // beats per minute
    double hrvSd = 0.03;       // SD of R-R intervals, seconds
    double lfHfRatio = 0.5;    // LF/HF power ratio of the R-R process
    double axisDegrees = 60.0; // frontal electrical axis
    double noiseMv = 0.01;     // white noise SD per lead
    double mainsHz = 50.0;
    double mainsMv = 0.0; // mains hum amplitude per lead
    double wanderMv = 0.0; // baseline wander amplitude per lead
    bool electrodesOff = false;
    double vectorPeakMv = 1.2; // R amplitude of the cardiac vector
    double tWave = 1.0;        // T-wave height relative to a normal beat; -1 inverts it
    double pWave = 1.0;        // P-wave height relative to a normal beat; 0 leaves it out
    double ventricularEctopy = 0.0; // chance of a beat being premature ventricular
    double atrialEctopy = 0.0;      // chance of a beat being premature atrial
    uint64_t seed = 1;
};

class LeadSynthesizer final : public LeadSource {
public:
    LeadSynthesizer(const EcgOptions &options, double sampleRate);

    LeadSample next() override;
    // True R-peak times (seconds from the first sample); none while the electrodes are off.
    bool takeBeat(double &seconds) override;
    bool takeBeatWithKind(double &seconds, char &kind) override;

    // Projections of the cardiac vector on II, III and the chest lead V for a vector of 1 mV.
    double leadIIGain() const { return gainII_; }
    double leadIIIGain() const { return gainIII_; }
    static constexpr double kChestGain = 1.5;

private:
    EcgOptions options_;
    double rate_;
    EcgModel model_;
    SimRandom noise_;
    uint64_t index_ = 0;
    double gainII_;
    double gainIII_;
    double phase_[6] = {}; // wander and mains phases per electrode channel
};

} // namespace vitrelsim
