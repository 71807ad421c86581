#include "signal/contouranalyzer.h"

#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace {

// Slots of extremes_, which are numbered apart from the lead numbers; ExtremesOf maps one onto the
// other.
enum ExtremeSlot { SlotI, SlotII, SlotIII, SlotAVF };

// Smallest power of two above n.
int TransformSizeAbove(int n)
{
    // Strictly above: n = 7 gives 8 and n = 8 gives 16.
    int size = 1;
    while (size <= n)
        size <<= 1;
    return size;
}

void Widen(ContourAnalyzer::Extremes &e, double v)
{
    e.max = std::max(e.max, v);
    e.min = std::min(e.min, v);
}

} // namespace

ContourAnalyzer::ContourAnalyzer()
{
    // Points of gain over frequency: full gain from 8 to 30, none at 7 or from 35 on, sloping
    // between.
    qrsBandPass_.ClearPoints();
    qrsBandPass_.AddPoint(7, 0);
    qrsBandPass_.AddPoint(8, 1);
    qrsBandPass_.AddPoint(30, 1);
    qrsBandPass_.AddPoint(35, 0);
    lowPass_.ClearPoints();
    // Full gain up to 72 and none from 80 on.
    lowPass_.AddPoint(0, 1);
    lowPass_.AddPoint(72, 1);
    lowPass_.AddPoint(80, 0);
}

ContourAnalyzer::Extremes ContourAnalyzer::ExtremesOf(int lead) const
{
    // Leads that have no slot read {0, 0}.
    switch (lead) {
    case LeadI:
        return extremes_[SlotI];
    case LeadII:
        return extremes_[SlotII];
    case LeadIII:
        return extremes_[SlotIII];
    case LeadAVF:
        return extremes_[SlotAVF];
    default:
        return {0, 0};
    }
}

void ContourAnalyzer::FilterRow(MFilterFFT &filter, std::vector<double> &row)
{
    // The range times stay as read; the evened-out times go to the scratch row.
    if (!rowGridCurrent_)
        rowGridCurrent_ = MFilterFFT::PlanBlock(times_.data(), TransformSizeAbove(n_), n_, rowGrid_);
    // The grid plan is built once per Analyse call, since Analyse clears rowGridCurrent_, and
    // every later row reuses it; if it cannot be planned, the row is left unfiltered.
    if (!rowGridCurrent_)
        return;
    // FindComplexes leaves joinEnds_ false, so its rows are filtered without the end correction.
    if (!joinEnds_) {
        filter.FilterBlock(row.data(), scratchTimes_.data(), rowGrid_);
        return;
    }
    // The transform takes the block as one period of a repeating signal, so a last sample unlike the
    // first (a drifting baseline, a range cut inside a wave) is a step that rings back in at both
    // ends. The line through the two ends comes off first; the filter passes it at its gain at 0 Hz.
    const size_t n = static_cast<size_t>(n_);
    // For a row running from 1.0 to 1.4, the ramp from 1.0 to 1.4 is subtracted, which leaves 0 at
    // both ends.
    const double first = row[0], rise = row[n - 1] - row[0];
    const double t0 = times_[0], span = times_[n - 1] - times_[0];
    for (size_t j = 0; j < n; ++j)
        row[j] -= first + rise * (times_[j] - t0) / span;
    filter.FilterBlock(row.data(), scratchTimes_.data(), rowGrid_);
    // The ramp is added back on the evened-out times, scaled the way the filter scales a constant.
    const double gain = filter.GainAt(0);
    for (size_t j = 0; j < n; ++j)
        row[j] += gain * (first + rise * (scratchTimes_[j] - t0) / span);
}

// Derives every lead and filters with the ends joined.
int ContourAnalyzer::AnalyseRange(double t0, double t1, double step, RecordSource &buffer, bool hasChestLead)
{
    return Analyse(t0, t1, step, buffer, hasChestLead, true);
}

int ContourAnalyzer::FindComplexes(double t0, double t1, double step, RecordSource &buffer, bool hasChestLead)
{
    return Analyse(t0, t1, step, buffer, hasChestLead, false);
}

int ContourAnalyzer::Analyse(double t0, double t1, double step, RecordSource &buffer, bool hasChestLead,
                             bool allLeads)
{
    const double first = buffer.FirstTime();
    const double last = buffer.LastTime();
    n_ = 0;
    rowGridCurrent_ = false;
    joinEnds_ = allLeads;
    complexes_.clear();
    // n_ and complexes_ are already cleared, so a rejected call leaves no result from an earlier
    // one.
    if (!(step > 0) || !std::isfinite(t0) || !std::isfinite(t1) || !(first <= last))
        return 0;
    const double from = std::clamp(t0, first, last);
    // A t1 before the clamped start makes the range empty.
    const double to = t1 < from ? from : std::min(t1, last);
    if (from >= to)
        return 0;
    const double samples = std::trunc((to - from) / step);
    // 10 s at a 1 ms step gives 10000 points; fewer than 10 points are refused, and kMaxSamples
    // caps the allocation.
    if (samples < 10 || samples > kMaxSamples)
        return 0;
    int n = static_cast<int>(samples);

    // Running out of memory returns 0 instead of throwing.
    try {
        times_.resize(static_cast<size_t>(n));
        for (auto &row : channels_)
            row.resize(static_cast<size_t>(n));
        scratchTimes_.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        return 0;
    }

    // The leads in one pass; each is read with as many points as the ones before it gave, so a lead
    // that ends early has the others read again onto its shorter grid.
    const int want = n;
    const int leads[3] = {LeadII, LeadIII, LeadV};
    double *const values[3] = {channels_[LeadII].data(), channels_[LeadIII].data(), channels_[LeadV].data()};
    // Only lead II's times are kept; the other leads write theirs into scratchTimes_, which
    // FilterRow overwrites later.
    double *const times[3] = {times_.data(), scratchTimes_.data(), scratchTimes_.data()};
    int counts[3] = {0, 0, 0};
    const int leadCount = hasChestLead ? 3 : 2;
    buffer.ReadChannels(leads, leadCount, from, to, n, values, times, counts);
    for (int k = 0; k < leadCount; ++k) {
        // If 10000 points were wanted and lead II gave 9000, lead III is read again onto 9000
        // points so that its samples line up.
        if (n < want && n > 0)
            counts[k] = buffer.ReadChannel(leads[k], from, to, n, values[k], times[k]);
        n = std::min(n, counts[k]);
    }
    if (n <= 0)
        return 0;

    // Reset on every call, so ExtremesOf describes only the latest range.
    for (auto &e : extremes_)
        e = {-1e6, 1e6};
    double sumI = 0, sumII = 0;
    for (size_t j = 0; !allLeads && j < static_cast<size_t>(n); ++j) {
        const double ii = channels_[LeadII][j];
        const double i = DeriveLimbLeads(ii, channels_[LeadIII][j]).I;
        Widen(extremes_[SlotI], i);
        Widen(extremes_[SlotII], ii);
        sumI += i;
        sumII += ii;
    }
    for (size_t j = 0; allLeads && j < static_cast<size_t>(n); ++j) {
        const double ii = channels_[LeadII][j];
        const double iii = channels_[LeadIII][j];
        const LimbLeads limb = DeriveLimbLeads(ii, iii);
        channels_[LeadI][j] = limb.I;
        // V is rewritten in place only when a chest lead was read.
        if (hasChestLead)
            channels_[LeadV][j] = DeriveChestLead(ii, iii, channels_[LeadV][j]);
        channels_[LeadAVR][j] = limb.aVR;
        channels_[LeadAVL][j] = limb.aVL;
        channels_[LeadAVF][j] = limb.aVF;
        Widen(extremes_[SlotI], limb.I);
        Widen(extremes_[SlotII], ii);
        Widen(extremes_[SlotIII], iii);
        Widen(extremes_[SlotAVF], limb.aVF);
        sumI += limb.I;
        sumII += ii;
    }

    // Electrical axis from the signed net deflections of I and II, so left and right deviation
    // keep their sign: I ~ cos(axis), 2 II - I ~ sqrt(3) sin(axis).
    const double netI = extremes_[SlotI].max + extremes_[SlotI].min - 2 * sumI / n;
    // The net deflection is max + min - 2 mean: with max 1.0, min -0.2 and mean 0.1 it is 0.6,
    // positive for a mainly upright lead.
    const double netII = extremes_[SlotII].max + extremes_[SlotII].min - 2 * sumII / n;
    axis_ = 0;
    if (netI != 0 || netII != 0) {
        // With netI = 0.5 and netII = 1: (2 - 0.5) / 1.732 = 0.866, and atan2(0.866, 0.5) gives 60
        // degrees.
        axis_ = std::atan2((2 * netII - netI) / std::numbers::sqrt3, netI) * 180 / std::numbers::pi;
        // Keeps the axis within (-180, 180].
        if (axis_ <= -180)
            axis_ = 180;
    }

    std::vector<double> &x = channels_[LeadI0];
    const double rad = axis_ * std::numbers::pi / 180;
    const double c = std::cos(rad), s = std::sin(rad);
    for (size_t j = 0; j < static_cast<size_t>(n); ++j) {
        if (allLeads) {
            x[j] = channels_[LeadI][j] * c + channels_[LeadAVF][j] * s;
        } else {
            const LimbLeads limb = DeriveLimbLeads(channels_[LeadII][j], channels_[LeadIII][j]);
            x[j] = limb.I * c + limb.aVF * s;
        }
    }

    // Baseline: the mean over flat stretches, where the smoothed slope stays below 1 mV/s.
    double slope = 0, sum = 0;
    // slope starts at 0, so the first sample, and any sample after an exactly zero slope, is never
    // counted as flat.
    int flat = 0;
    for (size_t j = 0; j < static_cast<size_t>(n); ++j) {
        if (slope != 0 && slope < 1) {
            sum += x[j];
            ++flat;
        }
        if (j > 0)
            slope = (std::fabs(x[j] - x[j - 1]) / step + slope) * 0.5;
    }
    // With no flat sample, the row keeps its offset.
    if (flat > 0) {
        const double baseline = sum / flat;
        for (size_t j = 0; j < static_cast<size_t>(n); ++j)
            x[j] -= baseline;
    }

    // Set only now, so that FilterRow and DetectComplexes see the final point count.
    n_ = n;
    FilterRow(lowPass_, x);
    DetectComplexes();
    return n_;
}

void ContourAnalyzer::DetectComplexes()
{
    complexes_.clear();
    const int n = n_;
    if (n <= 0)
        return;
    const size_t un = static_cast<size_t>(n);
    std::vector<double> &q1 = channels_[LeadQrsDet1];
    std::vector<double> &q2 = channels_[LeadQrsDet2];
    const std::vector<double> &x = channels_[LeadI0];
    std::copy(x.begin(), x.begin() + n, q1.begin());
    FilterRow(qrsBandPass_, q1);

    // A repeated or broken time span gives a dt that is not positive or not finite, and detection
    // stops.
    const double dt = (times_[un - 1] - times_[0]) / n;
    if (!(dt > 0) || !std::isfinite(dt))
        return;

    double peak = 0;
    for (size_t i = 0; i + 1 < un; ++i) {
        // q2 holds the absolute slope of the band-passed row; its last point is set to 0 below.
        q2[i] = std::fabs(q1[i + 1] - q1[i]) / dt;
        peak = std::max(peak, std::fabs(q1[i]));
    }
    q2[un - 1] = 0;
    // A band-passed peak below 0.05 is taken as no signal, and no complexes are reported.
    if (peak < 0.05)
        return; // flat or disconnected

    // About 80 ms plus two points: at dt = 0.001 this gives L = 82, h = 41 and alpha of about
    // 0.0122.
    const double window = std::trunc(0.08 / dt + 2);
    if (window > std::numeric_limits<int>::max() / 2)
        return;
    const int L = static_cast<int>(window);
    const int h = L / 2;
    const double alpha = 1.0 / L;

    // Two exponential averages, each moved back by half a window to cancel its delay; the last
    // half window of each, which no average reaches, reads 0.
    std::fill(q1.begin() + std::max(0, n - h), q1.begin() + n, 0.0);
    // Each average lags by roughly half its window, so it is written h points earlier to line up
    // with the signal.
    double y = 0;
    for (int i = 0; i < n; ++i) {
        y = alpha * q2[static_cast<size_t>(i)] + (1 - alpha) * y;
        if (i >= h)
            q1[static_cast<size_t>(i - h)] = y;
    }
    // Only the first n - h points, which the average reached, are scaled to 0 to 2; a flat row is
    // left as it is.
    approximator_.Rescale(q1.data(), n - h, 0, 2);

    std::fill(q2.begin() + std::max(0, n - h), q2.begin() + n, 0.0);
    y = 0;
    double top = 0;
    for (int i = 0; i < n; ++i) {
        y = alpha * q1[static_cast<size_t>(i)] + (1 - alpha) * y;
        if (i >= h) {
            q2[static_cast<size_t>(i - h)] = y;
            top = std::max(top, y);
        }
    }

    // Only peaks at or above half of the highest doubly smoothed value qualify.
    const double threshold = top / 2;
    double prev = q2[0];
    double prevDiff = 0;
    for (int i = 1; i < n; ++i) {
        const double v = q2[static_cast<size_t>(i)];
        const double diff = v - prev;
        prev = v;
        if (v >= threshold) {
            // prevDiff changes only above the threshold, so a peak counts when the last step above
            // the threshold rose and this step falls.
            if (diff < 0 && prevDiff > 0) {
                const size_t at = static_cast<size_t>(i - 1);
                // The sample before the fall is the peak; the heart rate stays 0 until
                // HeartRateStats fills it.
                complexes_.push_back(QRSData{i - 1, times_[at], x[at], 0});
                // Skips the rest of this complex; i may now pass n - 1 and the loop ends.
                i = static_cast<int>(std::min<int64_t>(int64_t{i} + L, n));
            }
            prevDiff = diff;
        }
    }
}

// Places given beat times on the current grid instead of detecting them.
void ContourAnalyzer::UseBeats(const std::vector<double> &times)
{
    complexes_.clear();
    const int n = n_;
    if (n <= 0)
        return;
    const auto begin = times_.begin(), end = times_.begin() + n;
    const std::vector<double> &x = channels_[LeadI0];
    for (const double t : times) {
        // Times outside the analysed range, and NaN times, are skipped.
        if (!(t >= *begin && t <= *(end - 1)))
            continue;
        auto at = std::lower_bound(begin, end, t);
        // Takes the nearest grid point, with ties going to the later one: on a grid of 1.000 and
        // 1.001, t = 1.0004 lands on 1.000.
        if (at != begin && (at == end || t - *(at - 1) < *at - t))
            --at;
        const int i = static_cast<int>(at - begin);
        // Keeps indices strictly increasing: a beat that lands on or before the previous beat's
        // sample is dropped, so unsorted input loses its out-of-order beats.
        if (!complexes_.empty() && i <= complexes_.back().index)
            continue;
        complexes_.push_back(QRSData{i, times_[static_cast<size_t>(i)], x[static_cast<size_t>(i)], 0});
    }
}

// Stores each complex's rate from the interval before it; the first complex keeps 0.
double ContourAnalyzer::HeartRateStats(double *minOut, double *maxOut)
{
    if (complexes_.size() < 2)
        return 0;
    double lo = 0, hi = 0, sum = 0;
    for (size_t k = 1; k < complexes_.size(); ++k) {
        const double r = 60 / (complexes_[k].time - complexes_[k - 1].time);
        complexes_[k].heartRate = r;
        // lo == 0 marks the first rate. Intervals of 0.8 s and 1.0 s give 75 and 60, with a mean
        // of 67.5.
        if (lo == 0)
            lo = hi = r;
        if (r < lo)
            lo = r;
        if (r > hi)
            hi = r;
        sum += r;
    }
    const double mean = sum / static_cast<double>(complexes_.size() - 1);
    if (minOut)
        *minOut = lo;
    if (maxOut)
        *maxOut = hi;
    meanRate_ = mean;
    minRate_ = lo;
    maxRate_ = hi;
    // A mean above 250 is returned as 0, but the members and out-parameters still keep the
    // computed values.
    return mean > 250 ? 0 : mean;
}
