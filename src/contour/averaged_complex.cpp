#include "contour/averaged_complex.h"

#include "signal/contouranalyzer.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsAuxiliary(int lead) { return lead >= LeadAI1 && lead <= LeadDI2; }

} // namespace

void AveragedComplex::ClearMarkerBlock()
{
    markerIndex_.fill(0);
    markerTime_.fill(0);
    rateUsed_ = 0;
    axis_ = 0;
    maxima_.fill(0);
    minima_.fill(0);
    meanRate_ = minRate_ = maxRate_ = 0;
}

void AveragedComplex::SetHeartRates(double mean, double minimum, double maximum)
{
    meanRate_ = mean;
    minRate_ = minimum;
    maxRate_ = maximum;
}

bool AveragedComplex::BuildComplex(ContourAnalyzer &analyzer, float rate)
{
    m_ = 0;
    const int n = analyzer.SampleCount();
    if (n < kMinSamples)
        return false;
    const bool fixedRate = rate >= 1;
    const double r = fixedRate ? static_cast<double>(rate) : analyzer.HeartRateStats();
    if (r == 0 || !std::isfinite(r))
        return false;
    ClearMarkerBlock();

    const std::vector<double> &rangeTimes = analyzer.RangeTimes();
    const double duration = rangeTimes[static_cast<size_t>(n) - 1] - rangeTimes[0];
    const double w = duration / n;
    if (!(w > 0))
        return false;
    const double rr = std::min(60 / r, duration);
    // rr never exceeds the range, so the window fits in the loaded samples.
    const int m = static_cast<int>(std::trunc(rr / w));
    if (m < 1)
        return false;
    const size_t um = static_cast<size_t>(m);
    times_.resize(um);
    for (auto &row : window_)
        row.resize(um);

    // The window starts 45 % of an R-R interval before each complex's peak.
    const int apex = static_cast<int>(std::trunc(0.45 * m));
    markerIndex_[mkS] = apex;
    rateUsed_ = r;

    const std::vector<QRSData> &complexes = analyzer.Complexes();
    const bool averaging = !fixedRate && !complexes.empty();
    double t = 0;
    for (size_t j = 0; j < um; ++j) {
        times_[j] = t;
        t += w;
    }
    for (int c = 0; c < kLeadCount; ++c) {
        if (IsAuxiliary(c))
            continue;
        const std::vector<double> &range = analyzer.Channel(c);
        std::vector<double> &out = window_[static_cast<size_t>(c)];
        double hi = 0, lo = 0;
        for (int j = 0; j < m; ++j) {
            double value = 0;
            bool covered = true;
            if (!averaging) {
                value = range[static_cast<size_t>(j)];
            } else {
                double sum = 0;
                int inside = 0;
                for (const QRSData &q : complexes) {
                    const int64_t at = int64_t{q.index} + j - apex;
                    if (at >= 0 && at < n) {
                        sum += range[static_cast<size_t>(at)];
                        ++inside;
                    }
                }
                covered = inside > 0;
                value = covered ? sum / inside : 0;
            }
            out[static_cast<size_t>(j)] = value;
            if (!covered)
                continue;
            if (value > hi)
                hi = value;
            else if (value < lo)
                lo = value;
        }
        maxima_[static_cast<size_t>(c)] = hi;
        minima_[static_cast<size_t>(c)] = lo;
    }
    m_ = m;

    // Working rows: the averaged "I @ 0°" and its slope replace the detector's envelopes.
    std::vector<double> &x = analyzer.Channel(LeadQrsDet2);
    std::vector<double> &d = analyzer.Channel(LeadQrsDet1);
    std::copy(window_[LeadI0].begin(), window_[LeadI0].end(), x.begin());
    d[0] = 0;
    double dmax = 0;
    for (size_t j = 1; j < um; ++j) {
        d[j] = (x[j] - x[j - 1]) / w;
        dmax = std::max(dmax, std::fabs(d[j]));
    }
    // The reference level is the averaged detector envelope, the last channel averaged above.
    const double level = maxima_[LeadQrsDet2];
    PlaceMarkers(x, d, dmax, level, apex);

    axis_ = analyzer.Axis();
    return true;
}

void AveragedComplex::PlaceMarkers(const std::vector<double> &x, const std::vector<double> &d, double dmax,
                                   double level, int apex)
{
    const int m = m_;
    auto X = [&](int i) { return x[static_cast<size_t>(i)]; };
    auto D = [&](int i) { return d[static_cast<size_t>(i)]; };
    auto set = [&](int marker, int index) {
        markerIndex_[static_cast<size_t>(marker)] = index;
        markerTime_[static_cast<size_t>(marker)] = times_[static_cast<size_t>(index)];
    };
    // A search that finds nothing leaves its marker where another one stands, time included.
    auto copy = [&](int marker, int from) {
        markerIndex_[static_cast<size_t>(marker)] = markerIndex_[static_cast<size_t>(from)];
        markerTime_[static_cast<size_t>(marker)] = markerTime_[static_cast<size_t>(from)];
    };
    auto &idx = markerIndex_;

    // R: the first peak above half the reference level, searching back from just after the nominal
    // position. The detector's peak can sit on or a little before the R peak itself; a search that
    // began at the nominal position would then see only rising slope and miss R altogether.
    const int reach = static_cast<int>(std::trunc(kRSearchReach / (times_.size() > 1 ? times_[1] : 1)));
    double prev = 0;
    for (int i = std::min(apex + reach, m - 1); i >= 1; --i) {
        if (X(i) == level || (D(i) > 0 && prev < 0 && X(i) > level / 2)) {
            set(mkR, i - 1);
            break;
        }
        prev = D(i);
    }
    // Q: the first dip below zero before R.
    prev = 0;
    for (int i = idx[mkR]; i >= 1; --i) {
        if (D(i) < 0 && prev > 0 && X(i) < 0) {
            set(mkQ, i);
            break;
        }
        prev = D(i);
    }
    // P: the highest point before Q.
    double best = 0;
    for (int i = 10; i < idx[mkQ]; ++i) {
        if (X(i) > best) {
            best = X(i);
            idx[mkP] = i;
        }
    }
    set(mkP, idx[mkP]);
    // S: the first dip below zero after R.
    prev = 0;
    for (int i = idx[mkR]; i < m; ++i) {
        if (D(i) >= 0 && prev <= 0 && X(i) < 0) {
            set(mkS, i);
            break;
        }
        prev = D(i);
    }
    // T: the highest point after S.
    best = 0;
    for (int i = idx[mkS]; i < m; ++i) {
        if (X(i) > best) {
            best = X(i);
            idx[mkT] = i;
        }
    }
    set(mkT, idx[mkT]);
    // J: where the slope flattens after S, or the signal reaches the baseline.
    copy(mkJ, mkS);
    prev = 0;
    for (int i = idx[mkS] + 10; i < idx[mkT]; ++i) {
        if ((std::fabs(D(i)) < 0.01 * dmax && prev < 0) || std::fabs(X(i)) < 0.01 * level) {
            set(mkJ, i - 1);
            break;
        }
        prev = D(i);
    }
    // T0: back from T to where the wave leaves the baseline.
    copy(mkT0, mkJ);
    prev = -100;
    double prevDiff = 0;
    for (int i = idx[mkT] - 10; i > idx[mkJ]; --i) {
        if (X(i) < 0 || (std::fabs(X(i)) < 0.04 * level && (D(i) - prev) < 0.7 * prevDiff)) {
            set(mkT0, i);
            break;
        }
        prevDiff = D(i) - prev;
        prev = D(i);
    }
    // T1: forward from T to where the wave returns to the baseline.
    copy(mkT1, mkT);
    prev = -100;
    prevDiff = 0;
    for (int i = idx[mkT] + 10; i < m; ++i) {
        if (X(i) < 0 || (std::fabs(X(i)) < 0.03 * level && (D(i) - prev) < 0.8 * prevDiff)) {
            set(mkT1, i);
            break;
        }
        prevDiff = D(i) - prev;
        prev = D(i);
    }
    // Q0: back from Q to where the complex leaves the baseline.
    copy(mkQ0, mkQ);
    prev = 0;
    prevDiff = 0;
    for (int i = idx[mkQ] - 10; i > idx[mkP]; --i) {
        if (X(i) < 0.05 * level && prevDiff > 0 && D(i) > 0 && prev < 0) {
            set(mkQ0, i + 1);
            break;
        }
        prevDiff = D(i) - prev;
        prev = D(i);
    }
    // P1: forward from P to where the wave returns to the baseline.
    copy(mkP1, mkQ0);
    prev = -100;
    prevDiff = 0;
    for (int i = idx[mkP] + 10; i < idx[mkQ0]; ++i) {
        if (X(i) < 0.03 * level && prevDiff < 0 && std::fabs(D(i) - prev) < 0.7 * std::fabs(prevDiff)) {
            set(mkP1, i);
            break;
        }
        prevDiff = D(i) - prev;
        prev = D(i);
    }
    // P0: back from P to where the wave leaves the baseline.
    copy(mkP0, mkP);
    prev = -100;
    prevDiff = 0;
    for (int i = idx[mkP] - 10; i >= 0; --i) {
        if (X(i) < 0.03 * level && prevDiff < 0 && std::fabs(D(i) - prev) < 0.6 * std::fabs(prevDiff)) {
            set(mkP0, i);
            break;
        }
        prevDiff = D(i) - prev;
        prev = D(i);
    }
}

void AveragedComplex::MarkerTimesToIndices()
{
    for (int k = 0; k < kMarkerCount; ++k) {
        const double t = markerTime_[static_cast<size_t>(k)];
        for (int j = 0; j < m_; ++j) {
            if (times_[static_cast<size_t>(j)] >= t) {
                markerIndex_[static_cast<size_t>(k)] = j;
                break;
            }
        }
    }
}

ContourState AveragedComplex::State() const
{
    ContourState s;
    s.heartRate = meanRate_;
    s.minHeartRate = minRate_;
    s.maxHeartRate = maxRate_;
    s.axis = axis_;
    s.markerIndex = markerIndex_;
    s.markerTime = markerTime_;
    for (int c = 0; c < kWindowChannelCount; ++c) {
        if (!IsAuxiliary(c))
            s.window[static_cast<size_t>(c)].assign(window_[static_cast<size_t>(c)].begin(),
                                                    window_[static_cast<size_t>(c)].begin() + m_);
    }
    return s;
}
