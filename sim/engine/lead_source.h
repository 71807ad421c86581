#pragma once
// Where the simulated attachment's input signals come from: the ECG model, or a stored recording
// played back.

#include <memory>

namespace vitrelsim {

// One instant at the inputs. Electrode channels in mV; chest is the raw F-C difference the
// attachment measures (the program forms V = (II + III) / 3 - chest). AI in input units of the
// 1/930 scale, DI as 0 or 1.
struct LeadSample {
    double ii = 0.0;
    double iii = 0.0;
    double chest = 0.0;
    double ai1 = 0.0;
    double ai2 = 0.0;
    int di1 = 0;
    int di2 = 0;
    bool saturated = false; // electrodes off: the electrode channels sit on the top rail
};

class LeadSource {
public:
    virtual ~LeadSource() = default;
    // The next sample on the attachment's sample clock.
    virtual LeadSample next() = 0;
    // True R-peak times in seconds from the first sample, as they become known; false when none
    // is waiting.
    virtual bool takeBeat(double &seconds) = 0;
    // The same with the beat's kind: 'N' normal, 'V' premature ventricular, 'A' premature atrial.
    virtual bool takeBeatWithKind(double &seconds, char &kind) = 0;
};

} // namespace vitrelsim
