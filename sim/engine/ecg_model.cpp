#include "sim/engine/ecg_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vitrelsim {
namespace {
constexpr double kPi = std::numbers::pi;
// Angles (rad), amplitudes and widths (rad) of P, Q, R, S and T at 60 beats per minute, where one
// radian lasts 159 ms. The published model's QRS events (Q and S at -/+15 degrees, 0.1 rad wide)
// give a QRS of about 140 ms and its P wave about 150 ms, both beyond the limits of a normal adult
// ECG; these place a normal beat instead: P 100 ms, PQ 180 ms, QRS 84 ms and QT 420 ms (QTc 0.42 s)
// at 60 per minute, reading each wave as lasting from 2 widths before to 2 widths after its centre
// (where the tangent at its steepest slope meets the baseline; Q and S, raised cosines, end there). The amplitudes keep each wave's
// height (amplitude times width squared) of the published table.
constexpr double kWaveTable[5][3] = {
    {-1.09, 1.2 * 0.25 * 0.25 / (0.157 * 0.157), 0.157},
    {-0.138, -5.0 * 0.1 * 0.1 / (0.063 * 0.063), 0.063},
    {0.0, 30.0 * 0.1 * 0.1 / (0.063 * 0.063), 0.063},
    {0.138, -7.5 * 0.1 * 0.1 / (0.063 * 0.063), 0.063},
    {kPi / 2.0, 0.75, 0.4}};
// The limit cycle starts in mid-diastole, before the first P wave; from about 120 per minute on, P
// has begun by then, so the first beat shows only the rest of its P wave.
constexpr double kStartAngle = -2.5;

constexpr double kOmega60 = 2.0 * kPi; // angular speed at 60 per minute, rad/s
constexpr int kP = 0, kQ = 1, kR = 2, kS = 3, kT = 4;
// The baseline's relaxation is shut within this many widths of each wave's centre (a Gaussian gate).
constexpr double kRelaxGap = 1.5;
// Q and S last this many widths either side of their centres (see derivative()).
constexpr double kQrsHalfSpan = 2.0;

// An adult heart keeps its QRS (about 84 ms) and its P wave (about 100 ms) whatever the rate; PQ
// shortens a little as the rate rises and QT follows Bazett (QT = QTc sqrt(RR)). Above this rate
// (animal hearts) the whole beat shrinks with the cycle instead, so every wave keeps its angle on
// the limit cycle and T never runs into the next beat's QRS.
constexpr double kAdultTopRate = 180.0;
// PQ goes with RR to this power: 180 ms at 60, about 150 ms at 180 per minute.
constexpr double kPqExponent = 1.0 / 6.0;

// A premature ventricular beat: no P wave, Q and S merged into a wide inverted R (about 120 ms),
// and a taller T wave opposite to it. Factors of each wave's height and width, P Q R S T.
constexpr double kVentricularHeight[5] = {0.0, 0.0, -0.9, 0.0, 1.6};
constexpr double kVentricularWidth[5] = {1.0, 1.0, 3.0, 1.0, 1.3};
// A premature atrial beat starts from another focus: a lower P wave.
constexpr double kAtrialPHeight = 0.7;
// Coupling of a premature beat to the beat before: 65 % (ventricular) or 75 % (atrial) of the
// interval, but a ventricular beat not before the T wave has passed (0.36 s) while there is room.
constexpr double kVentricularCoupling = 0.65;
constexpr double kAtrialCoupling = 0.75;
constexpr double kVentricularEarliest = 0.36;
constexpr double kMostPremature = 0.85;

// Height of each wave's bump of z: a b^2 / omega, which the table keeps at 60 per minute.
double waveHeight(int i) { return kWaveTable[i][1] * kWaveTable[i][2] * kWaveTable[i][2] / kOmega60; }
} // namespace

WaveTiming waveTiming(double heartRate)
{
    const double rate = std::min(heartRate, kAdultTopRate);
    const double shrink = rate / heartRate; // 1 up to the adult top rate
    WaveTiming timing{};
    for (int i = 0; i < 5; ++i) {
        timing.centre[i] = kWaveTable[i][0] / kOmega60;
        timing.width[i] = kWaveTable[i][2] / kOmega60;
    }
    // P keeps its width and moves with PQ; Q, R and S stay where they are at 60 per minute.
    const double pq60 = (kWaveTable[kQ][0] - 2.0 * kWaveTable[kQ][2] - kWaveTable[kP][0] + 2.0 * kWaveTable[kP][2]) /
                        kOmega60;
    timing.centre[kP] += pq60 * (1.0 - std::pow(60.0 / rate, kPqExponent));
    // T: QT from the onset of Q, and the T wave's width, scale with sqrt(RR).
    const double bazett = std::sqrt(60.0 / rate);
    const double qOnset = timing.centre[kQ] - 2.0 * timing.width[kQ];
    timing.centre[kT] = qOnset + (timing.centre[kT] - qOnset) * bazett;
    timing.width[kT] *= bazett;
    for (int i = 0; i < 5; ++i) {
        timing.centre[i] *= shrink;
        timing.width[i] *= shrink;
    }
    return timing;
}

WaveBounds waveBounds(double heartRate)
{
    const WaveTiming t = waveTiming(heartRate);
    return {t.centre[0] - 2.0 * t.width[0], t.centre[0] + 2.0 * t.width[0], t.centre[1] - 2.0 * t.width[1],
            t.centre[3] + 2.0 * t.width[3], t.centre[4] - 2.0 * t.width[4], t.centre[4] + 2.0 * t.width[4]};
}

EcgModel::EcgModel(const EcgModelParams &params, double sampleRate) : EcgModel(params, sampleRate, 1.0)
{
    // Scale z so that the R peak of a settled rhythm at the mean rate has the asked amplitude:
    // measure the last R peak of a steady copy run for a while (the first beats, starting from rest,
    // are taller than the rest).
    EcgModelParams steady = params;
    steady.rrSd = 0.0;
    steady.ventricularEctopy = steady.atrialEctopy = 0.0;
    EcgModel probe(steady, sampleRate, 1.0);
    const double settle = std::max(8.0, 6.0 * 60.0 / params.heartRate);
    std::vector<double> values(static_cast<size_t>(settle * sampleRate));
    for (double &v : values)
        v = probe.next();
    double beat = -1.0, t = 0.0;
    while (probe.takeBeat(t))
        beat = t;
    const auto at = static_cast<size_t>(std::lround(beat * sampleRate));
    double peak = 0.0;
    for (size_t k = at > 2 ? at - 2 : 0; beat >= 0.0 && k <= at + 2 && k < values.size(); ++k)
        peak = std::max(peak, values[k]);
    gain_ = peak > 0.0 ? params.peakMv / peak : 1.0;

    // Begin in mid-diastole of that settled rhythm, so the first beats look like the others.
    const auto cycle = static_cast<uint64_t>(2.0 * sampleRate * 60.0 / params.heartRate) + 2;
    for (uint64_t k = 0; k < cycle; ++k) {
        const double before = std::atan2(probe.state_.y, probe.state_.x);
        probe.next();
        if (before < kStartAngle && std::atan2(probe.state_.y, probe.state_.x) >= kStartAngle)
            break;
    }
    state_.z = probe.state_.z;
}

EcgModel::EcgModel(const EcgModelParams &params, double sampleRate, double gain)
    : rr_(60.0 / params.heartRate, params.rrSd, params.lfHfRatio, params.seed),
      ventricularEctopy_(std::clamp(params.ventricularEctopy, 0.0, 1.0)),
      atrialEctopy_(std::clamp(params.atrialEctopy, 0.0, 1.0 - std::clamp(params.ventricularEctopy, 0.0, 1.0))),
      ectopy_(streamSeed(params.seed, RandomStream::Ectopy)), rate_(sampleRate), gain_(gain)
{
    // Integrate with a step of at most 1 ms whatever the output rate.
    substeps_ = std::max(1, static_cast<int>(std::ceil(1000.0 / sampleRate)));
    h_ = 1.0 / (sampleRate * substeps_);
    timing_ = waveTiming(params.heartRate);
    meanOmega_ = 2.0 * kPi * params.heartRate / 60.0;
    for (int i = 0; i < 5; ++i)
        heights_[i] = waveHeight(i);
    heights_[kT] *= params.tWave;
    heights_[kP] *= params.pWave;
    state_ = {std::cos(kStartAngle), std::sin(kStartAngle), 0.0};
    previousTheta_ = kStartAngle;
    omega_ = 2.0 * kPi / rr_.at(0.0);
    placeWaves();
}

void EcgModel::placeWaves()
{
    // A wave of centre c and width w (seconds from R) at angular speed omega lies at the angle
    // c omega with the width w omega, and reaches its height with the amplitude height / (w^2 omega).
    // P, Q, R and S are set by the conduction from atria to ventricles, which does not wait for
    // the next beat: they keep their times whatever this beat's interval. Repolarisation follows
    // the interval, so T keeps its angle and stretches with it.
    // Waves take the shape of the beat whose R comes next from mid-diastole on (theta past pi),
    // when the last beat's T wave is over; before that, S and T are the last beat's.
    const double theta = std::atan2(state_.y, state_.x);
    const char kind = theta < 0.0 ? nextBeatKind_ : beatKind_;
    for (int i = 0; i < 5; ++i) {
        const double omega = i == kT ? meanOmega_ : omega_;
        double height = heights_[i], seconds = timing_.width[i];
        if (kind == kVentricularBeat) {
            height *= kVentricularHeight[i];
            seconds *= kVentricularWidth[i];
        } else if (kind == kAtrialBeat && i == kP) {
            height *= kAtrialPHeight;
        }
        waves_[i] = {timing_.centre[i] * omega, height / (seconds * seconds * omega), seconds * omega};
    }
    beatWindow_ = 3.0 * waves_[kR].b;
}

EcgModel::State EcgModel::derivative(const State &s) const
{
    const double alpha = 1.0 - std::hypot(s.x, s.y);
    const double theta = std::atan2(s.y, s.x);
    // z relaxes to the baseline (time constant 1 s) only between the waves. The published model lets
    // it relax throughout, so each wave's own area pulls the level after it down: the J point then
    // lay 0.04-0.08 mV below the PQ segment and the ST segment sloped up from there, a depressed ST
    // on a normal beat. Gated, a wave ends where it began and the ST segment is isoelectric.
    double dz = 0.0, gate = 1.0;
    for (int i = 0; i < 5; ++i) {
        const Wave &w = waves_[i];
        const double d = std::remainder(theta - w.theta, 2.0 * kPi);
        if (i == kQ || i == kS) {
            // Q and S leave the baseline and come back to it with a corner, as a real QRS does, not
            // with a Gaussian's long tails: a raised cosine of the same height a b^2 / omega, lasting
            // exactly kQrsHalfSpan widths either side of its centre.
            const double half = kQrsHalfSpan * w.b;
            if (std::fabs(d) < half)
                dz -= w.a * w.b * w.b * kPi / (2.0 * half) * std::sin(kPi * d / half);
        } else {
            dz -= w.a * d * std::exp(-d * d / (2.0 * w.b * w.b));
        }
        gate *= 1.0 - std::exp(-d * d / (2.0 * kRelaxGap * kRelaxGap * w.b * w.b));
    }
    dz -= gate * s.z;
    return {alpha * s.x - omega_ * s.y, alpha * s.y + omega_ * s.x, dz};
}

void EcgModel::step(double h)
{
    // Classical fourth-order Runge-Kutta, as the model's authors integrate it.
    auto add = [](const State &s, const State &d, double f) {
        return State{s.x + d.x * f, s.y + d.y * f, s.z + d.z * f};
    };
    const State k1 = derivative(state_);
    const State k2 = derivative(add(state_, k1, h / 2.0));
    const State k3 = derivative(add(state_, k2, h / 2.0));
    const State k4 = derivative(add(state_, k3, h));
    state_.x += h / 6.0 * (k1.x + 2.0 * k2.x + 2.0 * k3.x + k4.x);
    state_.y += h / 6.0 * (k1.y + 2.0 * k2.y + 2.0 * k3.y + k4.y);
    state_.z += h / 6.0 * (k1.z + 2.0 * k2.z + 2.0 * k3.z + k4.z);
    time_ += h;

    const double theta = std::atan2(state_.y, state_.x);
    if (previousTheta_ < 0.0 && theta >= 0.0 && state_.x > 0.0) {
        scheduleNextBeat(); // a new beat: its R-R interval starts now
        placeWaves();
    } else if (previousTheta_ > 0.0 && theta < 0.0 && state_.x < 0.0 && nextBeatKind_ != beatKind_) {
        placeWaves(); // mid-diastole: the next beat's shape
    }
    previousTheta_ = theta;
}

void EcgModel::scheduleNextBeat()
{
    beatKind_ = nextBeatKind_;
    // A ventricular beat leaves the sinus node alone: the sinus beat it hid does not conduct and the
    // next one comes on time (a compensatory pause). Any other beat sets the sinus node going again.
    if (beatKind_ == kVentricularBeat && sinusDue_ > time_)
        sinusDue_ += rr_.at(sinusDue_);
    else
        sinusDue_ = time_ + rr_.at(time_);
    const double sinusInterval = sinusDue_ - time_;
    double interval = sinusInterval;
    nextBeatKind_ = kNormalBeat;
    if (ventricularEctopy_ > 0.0 || atrialEctopy_ > 0.0) {
        const double u = ectopy_.uniform();
        if (u < ventricularEctopy_) {
            nextBeatKind_ = kVentricularBeat;
            interval = std::max(kVentricularCoupling * sinusInterval,
                                std::min(kVentricularEarliest, kMostPremature * sinusInterval));
        } else if (u < ventricularEctopy_ + atrialEctopy_) {
            nextBeatKind_ = kAtrialBeat;
            interval = kAtrialCoupling * sinusInterval;
        }
    }
    omega_ = 2.0 * kPi / interval;
}

double EcgModel::next()
{
    const double value = gain_ * state_.z;
    const double theta = std::atan2(state_.y, state_.x);
    if (std::fabs(theta) <= beatWindow_) {
        if (window_.empty())
            windowStart_ = index_;
        window_.push_back(value);
    } else if (!window_.empty()) {
        closeBeatWindow();
    }
    ++index_;
    for (int i = 0; i < substeps_; ++i)
        step(h_);
    return value;
}

void EcgModel::closeBeatWindow()
{
    // The R peak is the largest sample around the R angle (the deepest, for a ventricular beat's
    // inverted one), refined by a parabola through it and its neighbours so the time is finer than
    // one sample.
    const double sign = beatKind_ == kVentricularBeat ? -1.0 : 1.0;
    const auto top = std::max_element(window_.begin(), window_.end(),
                                      [sign](double a, double b) { return sign * a < sign * b; });
    const auto i = static_cast<size_t>(top - window_.begin());
    double offset = 0.0;
    if (i > 0 && i + 1 < window_.size()) {
        const double a = window_[i - 1], b = window_[i], c = window_[i + 1];
        const double curvature = a - 2.0 * b + c;
        if (sign * curvature < 0.0)
            offset = 0.5 * (a - c) / curvature;
    }
    beats_.push_back({(static_cast<double>(windowStart_ + i) + offset) / rate_, beatKind_});
    window_.clear();
}

bool EcgModel::takeBeat(double &seconds)
{
    char kind;
    return takeBeat(seconds, kind);
}

bool EcgModel::takeBeat(double &seconds, char &kind)
{
    if (beats_.empty())
        return false;
    seconds = beats_.front().first;
    kind = beats_.front().second;
    beats_.pop_front();
    return true;
}

} // namespace vitrelsim
