#pragma once
// Synthetic ECG from the three-dimensional dynamical model published in
//   P. E. McSharry, G. D. Clifford, L. Tarassenko, L. A. Smith, "A dynamical model for generating
//   synthetic electrocardiogram signals", IEEE Trans. Biomed. Eng. 50(3):289-294, 2003.
// A point circles the attracting unit limit cycle in the (x, y) plane at angular speed 2*pi/RR, and
// z is pushed by five Gaussian events (P, Q, R, S, T) placed at fixed angles on the circle:
//   dx/dt = alpha x - omega y,  dy/dt = alpha y + omega x,  alpha = 1 - sqrt(x^2 + y^2)
//   dz/dt = -sum_i a_i dtheta_i exp(-dtheta_i^2 / (2 b_i^2)) - (z - z0)
// with theta = atan2(y, x) and dtheta_i = (theta - theta_i) wrapped to [-pi, pi]. omega changes at
// each R event to the next interval of the R-R process (rr_process.h). Unlike the published model,
// the angles of P, Q, R and S follow omega so that those waves keep their durations in seconds, as
// a heart's conduction does; only T stretches with the beat's interval. The relaxation -(z - z0)
// acts only between the waves, so that the level after the QRS is the level before it (a normal
// J point and ST segment), and Q and S are raised cosines instead of Gaussians (below). Baseline
// wander is added per lead by the lead synthesiser, so z0 is 0 here and the R peaks stay exactly
// where the heart put them.

#include "sim/engine/rr_process.h"
#include "sim/engine/sim_random.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace vitrelsim {

struct EcgModelParams {
    double heartRate = 60.0; // mean, beats per minute
    double rrSd = 0.03;      // standard deviation of the R-R intervals, seconds
    double lfHfRatio = 0.5;
    double peakMv = 1.2; // R-peak amplitude of the cardiac vector at the mean rate
    double tWave = 1.0;  // T-wave height relative to a normal beat; negative inverts the T wave
    double pWave = 1.0;  // P-wave height relative to a normal beat; 0 leaves it out (atrial fibrillation)
    // Chance of each beat being a premature ventricular one (wide inverted QRS, no P wave, T wave
    // opposite to the QRS, compensatory pause) or a premature atrial one (early P and normal QRS,
    // the sinus rhythm starting again from it).
    double ventricularEctopy = 0.0;
    double atrialEctopy = 0.0;
    uint64_t seed = 1;
};

// Kinds of beats as the beat list gives them: normal, premature ventricular, premature atrial.
constexpr char kNormalBeat = 'N', kVentricularBeat = 'V', kAtrialBeat = 'A';

// Where the waves of a steady beat lie: for P, Q, R, S and T in that order, the centre and the width
// (standard deviation) of each, in seconds from the R peak, for beats at `heartRate` per minute.
struct WaveTiming {
    double centre[5];
    double width[5];
};
WaveTiming waveTiming(double heartRate);

// Where a steady beat's waves begin and end, seconds from the R peak: each wave lasts from two widths
// before to two widths after its centre. For the bell-shaped P and T that is where the tangent at
// their steepest slope meets the baseline; Q and S are raised cosines that leave the baseline and
// return to it exactly there, so the QRS, from the onset of Q to the end of S, has the sharp corners
// a reader sees on a real ECG.
struct WaveBounds {
    double pOnset, pEnd, qrsOnset, qrsEnd, tOnset, tEnd;
};
WaveBounds waveBounds(double heartRate);

class EcgModel {
public:
    EcgModel(const EcgModelParams &params, double sampleRate);

    // Magnitude of the cardiac vector (mV) at the next sample; sample k lies at k / sampleRate s.
    double next();
    // R-peak times (seconds, sample 0 at 0) of the samples produced so far, oldest first. A peak is
    // known a few tens of milliseconds after it happened.
    bool takeBeat(double &seconds);
    // The same with the beat's kind (kNormalBeat, kVentricularBeat or kAtrialBeat).
    bool takeBeat(double &seconds, char &kind);
    uint64_t samplesProduced() const { return index_; }

private:
    struct Wave {
        double theta;
        double a;
        double b;
    };
    struct State {
        double x, y, z;
    };

    EcgModel(const EcgModelParams &params, double sampleRate, double gain);
    State derivative(const State &s) const;
    void step(double h);
    void closeBeatWindow();
    void placeWaves();
    // At an R peak: when the next beat comes and of which kind.
    void scheduleNextBeat();

    RrProcess rr_;
    double ventricularEctopy_;
    double atrialEctopy_;
    SimRandom ectopy_;
    double rate_;
    int substeps_;
    double h_;
    double gain_;
    WaveTiming timing_;
    double heights_[5];
    double meanOmega_;
    Wave waves_[5]; // placed for the current omega
    double beatWindow_;

    State state_{};
    double omega_;
    double time_ = 0.0;
    double previousTheta_;
    uint64_t index_ = 0;
    char beatKind_ = kNormalBeat;     // of the beat whose R came last
    char nextBeatKind_ = kNormalBeat; // of the beat whose R comes next
    double sinusDue_ = 0.0;           // when the sinus node fires next, s

    std::vector<double> window_;
    uint64_t windowStart_ = 0;
    std::deque<std::pair<double, char>> beats_;
};

} // namespace vitrelsim
