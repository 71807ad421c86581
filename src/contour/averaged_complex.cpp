#include "contour/averaged_complex.h"

#include "contour/marker_search.h"
#include "signal/contouranalyzer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>

namespace {

bool IsAuxiliary(int lead) { return lead >= LeadAI1 && lead <= LeadDI2; }

// The median over the beats of the range's `row` at each of the window's `m` samples, each beat first
// moved onto its own level, the mean over its `span` samples ending at window sample `onset`:
// baseline wander moves whole beats up and down, and a median over beats at different levels would
// jump from one beat to another. A beat whose level lies outside the range is left out; a sample no
// beat reaches is 0.
void MedianBeat(const std::vector<double> &row, const std::vector<QRSData> &complexes, int n, int apex, int m,
                int onset, int span, std::vector<double> &out)
{
    std::vector<std::pair<int64_t, double>> beats; // each beat's first range sample and its level
    for (const QRSData &q : complexes) {
        const int64_t first = int64_t{q.index} - apex;
        const int64_t from = first + onset - span + 1, to = first + onset;
        if (from < 0 || to >= n)
            continue;
        double sum = 0;
        for (int64_t i = from; i <= to; ++i)
            sum += row[static_cast<size_t>(i)];
        beats.emplace_back(first, sum / static_cast<double>(span));
    }
    out.assign(static_cast<size_t>(m), 0.0);
    std::vector<double> values;
    for (int j = 0; j < m; ++j) {
        values.clear();
        for (const auto &[first, level] : beats) {
            const int64_t at = first + j;
            if (at >= 0 && at < n)
                values.push_back(row[static_cast<size_t>(at)] - level);
        }
        if (values.empty())
            continue;
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        double median = *middle;
        if (values.size() % 2 == 0)
            median = (median + *std::max_element(values.begin(), middle)) / 2;
        out[static_cast<size_t>(j)] = median;
    }
}

// The magnitude of the frontal plane's narrow slope from leads I and aVF, between each sample and the
// next, mV/s.
void FrontalSlope(std::span<const double> leadI, std::span<const double> aVF, double step,
                  std::vector<double> &out)
{
    std::vector<double> dI, dF;
    markersearch::SmoothedSlope(leadI, step, markersearch::kQrsSlopeWidth, dI, 0.5);
    markersearch::SmoothedSlope(aVF, step, markersearch::kQrsSlopeWidth, dF, 0.5);
    out.resize(dI.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = std::hypot(dI[i], dF[i] * 2 / std::numbers::sqrt3);
}

} // namespace

void AveragedComplex::ClearMarkerBlock()
{
    markerIndex_.fill(0);
    markerTime_.fill(0);
    absent_.fill(false);
    rateUsed_ = 0;
    axis_ = 0;
    maxima_.fill(0);
    minima_.fill(0);
    meanRate_ = minRate_ = maxRate_ = 0;
}

void AveragedComplex::SetMarkerTime(int marker, double time)
{
    if (marker < 0 || marker >= kMarkerCount)
        return;
    markerTime_[static_cast<size_t>(marker)] = time;
    const int wave = MarkerWave(marker);
    if (wave >= 0)
        absent_[static_cast<size_t>(wave)] = false;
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
    apex_ = 0;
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
    apex_ = apex;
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
    for (size_t j = 1; j < um; ++j)
        d[j] = (x[j] - x[j - 1]) / w;

    // R lies near the nominal position when the beats were averaged; a period taken as it is may
    // hold its R anywhere.
    const int reach = averaging ? static_cast<int>(std::lround(markersearch::kRReach / w)) : m;
    const std::optional<double> level = PlaceMarkers(
        w, std::max(0, apex - reach), std::min(m - 1, apex + reach), averaging ? &analyzer : nullptr);

    // Amplitudes on an ECG are read from the isoelectric level before the QRS, not from the mean of
    // the fragment's flat stretches, which the tops of P and T pull up: the averaged lead along the
    // axis is moved onto that level.
    if (level) {
        const auto covered = [&](int j) {
            return !averaging || std::any_of(complexes.begin(), complexes.end(), [&](const QRSData &q) {
                       const int64_t at = int64_t{q.index} + j - apex;
                       return at >= 0 && at < n;
                   });
        };
        std::vector<double> &axisLead = window_[LeadI0];
        double hi = 0, lo = 0;
        for (int j = 0; j < m; ++j) {
            if (!covered(j))
                continue;
            const double value = axisLead[static_cast<size_t>(j)] - *level;
            axisLead[static_cast<size_t>(j)] = x[static_cast<size_t>(j)] = value;
            if (value > hi)
                hi = value;
            else if (value < lo)
                lo = value;
        }
        maxima_[LeadI0] = hi;
        minima_[LeadI0] = lo;
    }

    axis_ = analyzer.Axis();
    return true;
}

std::optional<double> AveragedComplex::PlaceMarkers(double step, int rFrom, int rTo,
                                                    const ContourAnalyzer *beats)
{
    const size_t um = static_cast<size_t>(m_);
    const std::span<const double> x(window_[LeadI0].data(), um);
    markersearch::SmoothedSlope(x, step, markersearch::kQrsSlopeWidth, slope_);
    std::vector<double> broad, wide;
    markersearch::SmoothedSlope(x, step, markersearch::kWaveSlopeWidth, broad);
    markersearch::SmoothedSlope(x, step, markersearch::kTSlopeWidth, wide);
    FrontalSlope(std::span<const double>(window_[LeadI].data(), um),
                 std::span<const double>(window_[LeadAVF].data(), um), step, spatial_);
    const markersearch::Trace trace{x, slope_, broad, spatial_, step, wide};
    // Lead II for P and T.
    const std::span<const double> ii(window_[LeadII].data(), um);
    std::vector<double> iiSlope, iiBroad, iiWide;
    markersearch::SmoothedSlope(ii, step, markersearch::kQrsSlopeWidth, iiSlope);
    markersearch::SmoothedSlope(ii, step, markersearch::kWaveSlopeWidth, iiBroad);
    markersearch::SmoothedSlope(ii, step, markersearch::kTSlopeWidth, iiWide);
    const markersearch::Trace leadII{ii, iiSlope, iiBroad, {}, step, iiWide};
    markersearch::Found found = markersearch::PlaceMarkers(trace, rFrom, rTo, &leadII);

    // The QRS once more on the median beat, each beat on its own level before the onset just found:
    // a beat unlike the others (an artefact, a wandering baseline) then no longer smears the QRS's
    // corners, where its bounds are read. The mean stays what the page and the parameters show.
    if (beats && found[mkQ0]) {
        const int n = beats->SampleCount();
        const int span = trace.Samples(markersearch::kLevelSpan);
        std::vector<double> medianII, medianIII, axis, leadI(um), aVF(um);
        MedianBeat(beats->Channel(LeadII), beats->Complexes(), n, apex_, m_, *found[mkQ0], span, medianII);
        MedianBeat(beats->Channel(LeadIII), beats->Complexes(), n, apex_, m_, *found[mkQ0], span, medianIII);
        MedianBeat(beats->Channel(LeadI0), beats->Complexes(), n, apex_, m_, *found[mkQ0], span, axis);
        for (size_t j = 0; j < um; ++j) {
            const LimbLeads limb = DeriveLimbLeads(medianII[j], medianIII[j]);
            leadI[j] = limb.I;
            aVF[j] = limb.aVF;
        }
        std::vector<double> axisSlope, axisBroad, plane;
        markersearch::SmoothedSlope(axis, step, markersearch::kQrsSlopeWidth, axisSlope);
        markersearch::SmoothedSlope(axis, step, markersearch::kWaveSlopeWidth, axisBroad);
        FrontalSlope(leadI, aVF, step, plane);
        const markersearch::Trace median{axis, axisSlope, axisBroad, plane, step, {}};
        const markersearch::Found robust = markersearch::PlaceMarkers(trace, rFrom, rTo, &leadII, &median);
        if (robust[mkQ0])
            found = robust;
    }

    auto set = [&](int marker, int index) {
        markerIndex_[static_cast<size_t>(marker)] = index;
        markerTime_[static_cast<size_t>(marker)] = times_[static_cast<size_t>(index)];
    };
    auto copy = [&](int marker, int from) {
        markerIndex_[static_cast<size_t>(marker)] = markerIndex_[static_cast<size_t>(from)];
        markerTime_[static_cast<size_t>(marker)] = markerTime_[static_cast<size_t>(from)];
    };
    // A marker that was not found keeps its start value: R and Q the window's start; P and T index 0
    // with the time of sample 0; S the nominal R position with time 0 (set before); each boundary
    // the marker it is searched from.
    const auto F = [&](int marker) { return found[static_cast<size_t>(marker)]; };
    if (F(mkR))
        set(mkR, *F(mkR));
    if (F(mkQ))
        set(mkQ, *F(mkQ));
    set(mkP, F(mkP).value_or(0));
    if (F(mkS))
        set(mkS, *F(mkS));
    set(mkT, F(mkT).value_or(0));
    F(mkJ) ? set(mkJ, *F(mkJ)) : copy(mkJ, mkS);
    F(mkT0) ? set(mkT0, *F(mkT0)) : copy(mkT0, mkJ);
    F(mkT1) ? set(mkT1, *F(mkT1)) : copy(mkT1, mkT);
    F(mkQ0) ? set(mkQ0, *F(mkQ0)) : copy(mkQ0, mkQ);
    F(mkP1) ? set(mkP1, *F(mkP1)) : copy(mkP1, mkQ0);
    F(mkP0) ? set(mkP0, *F(mkP0)) : copy(mkP0, mkP);
    if (!F(mkQ0))
        return std::nullopt;
    // Around a QRS that was found, a P or T that was not is absent rather than lost: its markers sit
    // on the QRS onset (P) or end (T), and only the parameters that need it go unmeasured.
    if (!F(mkP0)) {
        absent_[waveP] = true;
        for (int k : {mkP0, mkP, mkP1})
            copy(k, mkQ0);
    }
    if (F(mkJ) && !F(mkT1)) {
        absent_[waveT] = true;
        for (int k : {mkT0, mkT, mkT1})
            copy(k, mkJ);
    }
    return markersearch::IsoelectricLevel(trace, *F(mkQ0));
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
    s.absent = absent_;
    for (int c = 0; c < kWindowChannelCount; ++c) {
        if (!IsAuxiliary(c))
            s.window[static_cast<size_t>(c)].assign(window_[static_cast<size_t>(c)].begin(),
                                                    window_[static_cast<size_t>(c)].begin() + m_);
    }
    return s;
}
