#pragma once
// The R-R interval process of the synthetic ECG: a mean interval plus a zero-mean random process
// whose power spectrum is the sum of two Gaussian peaks, LF at 0.1 Hz and HF (respiratory sinus
// arrhythmia) at 0.25 Hz, each 0.01 Hz wide, with the requested LF/HF power ratio. It is built once
// as a sum of cosines with random phases (spectral synthesis over a 4096 s period), so it can be
// read at any time without blocks or seams.

#include <cstdint>
#include <vector>

namespace vitrelsim {

class RrProcess {
public:
    // meanRr and sdRr in seconds; sdRr 0 gives a constant interval.
    RrProcess(double meanRr, double sdRr, double lfHfRatio, uint64_t seed);

    // The R-R interval (seconds) of the beat that starts at time t.
    double at(double t) const;
    double mean() const { return meanRr_; }

private:
    struct Component {
        double frequency;
        double amplitude;
        double phase;
    };
    std::vector<Component> components_;
    double meanRr_;
};

} // namespace vitrelsim
