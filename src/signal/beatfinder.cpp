#include "signal/beatfinder.h"

#include "signal/contouranalyzer.h"
#include "signal/leads.h"
#include "signal/precise_qrs_detector.h"
#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kWindow = 10.0;
constexpr double kOverlap = 1.0;
constexpr double kStep = 0.001;
constexpr double kMerge = 0.1;

constexpr double kPreciseChunk = 60;  // s kept from each read
constexpr double kPreciseMargin = 5;  // s read on either side, for the filters and the first levels
constexpr double kPreciseMerge = 0.2; // s, the precise detector's refractory period

// The mean of the per-beat rates, as the analyzer's own statistics give it.
void SetMeanHeartRate(BeatList &list)
{
    double sum = 0;
    for (size_t k = 1; k < list.times.size(); ++k)
        sum += 60.0 / (list.times[k] - list.times[k - 1]);
    if (list.times.size() >= 2)
        list.meanHeartRate = sum / static_cast<double>(list.times.size() - 1);
}

// [from, to] within the record; false when nothing of it is left.
bool ClampToRecord(RecordSource &record, double &from, double &to)
{
    from = std::max(from, record.FirstTime());
    to = std::min(to, record.LastTime());
    return from < to && std::isfinite(from) && std::isfinite(to);
}

// Replaces each run of `run` samples by its mean, at the middle of its times, in place; a last
// shorter run is left out. Returns the samples left. `iii` may be null.
int AverageRuns(int count, int run, double *ii, double *iii, double *times)
{
    if (run <= 1)
        return count;
    const int runs = count / run;
    for (int k = 0; k < runs; ++k) {
        const int at = k * run;
        double sumII = 0, sumIII = 0;
        for (int j = at; j < at + run; ++j) {
            sumII += ii[j];
            if (iii)
                sumIII += iii[j];
        }
        ii[k] = sumII / run;
        if (iii)
            iii[k] = sumIII / run;
        times[k] = 0.5 * (times[at] + times[at + run - 1]);
    }
    return runs;
}

} // namespace

BeatList FindBeats(ContourAnalyzer &analyzer, RecordSource &record, double from, double to, bool hasChestLead)
{
    BeatList list;
    if (!ClampToRecord(record, from, to))
        return list;
    // Window starts are counted, not summed, so a far-off time cannot stall the loop on a step that
    // no longer changes it.
    for (int64_t k = 0;; ++k) {
        const double start = from + static_cast<double>(k) * (kWindow - kOverlap);
        if (!(start < to))
            break;
        const double end = std::min(start + kWindow, to);
        const double keepFrom = k == 0 ? start : start + kOverlap / 2;
        const double keepTo = end >= to ? end : end - kOverlap / 2;
        if (analyzer.FindComplexes(start, end, kStep, record, hasChestLead) > 0) {
            for (const QRSData &q : analyzer.Complexes()) {
                if (q.time < keepFrom || q.time >= keepTo)
                    continue;
                if (!list.times.empty() && q.time - list.times.back() < kMerge)
                    continue;
                list.times.push_back(q.time);
            }
        }
        if (end >= to)
            break;
    }
    SetMeanHeartRate(list);
    return list;
}

bool ParseQrsDetectorName(std::string_view name, QrsDetectorKind &kind)
{
    if (name == "standard")
        kind = QrsDetectorKind::Standard;
    else if (name == "precise")
        kind = QrsDetectorKind::Precise;
    else
        return false;
    return true;
}

double PreciseReadRate(RecordSource &record)
{
    const double spacing = record.SampleSpacing(LeadII);
    if (!(spacing > 0) || !std::isfinite(spacing))
        return kPreciseReadRate;
    return std::clamp(1 / spacing, PreciseQrsDetector::kLowestRate, kPreciseHighestRate);
}

BeatList FindBeatsPrecise(RecordSource &record, double from, double to, double rate)
{
    BeatList list;
    if (rate == 0)
        rate = PreciseReadRate(record);
    if (!(rate >= PreciseQrsDetector::kLowestRate) || !std::isfinite(rate) || !ClampToRecord(record, from, to))
        return list;
    // Read samples averaged per run to work at kPreciseWorkRate or below.
    const int runLength = static_cast<int>(std::ceil(rate / kPreciseWorkRate - 1e-9));
    PreciseQrsDetector detector;
    std::vector<double> ii, iii, times, scratch;
    for (int64_t k = 0;; ++k) {
        const double keepFrom = from + static_cast<double>(k) * kPreciseChunk;
        if (!(keepFrom < to))
            break;
        const double keepTo = std::min(keepFrom + kPreciseChunk, to);
        const double readFrom = std::max(from, keepFrom - kPreciseMargin);
        const double readTo = std::min(to, keepTo + kPreciseMargin);
        const int count = static_cast<int>(std::trunc((readTo - readFrom) * rate)) + 1;
        ii.resize(static_cast<size_t>(count));
        iii.resize(ii.size());
        times.resize(ii.size());
        scratch.resize(ii.size());
        const int channels[2] = {LeadII, LeadIII};
        double *const values[2] = {ii.data(), iii.data()};
        double *const readTimes[2] = {times.data(), scratch.data()};
        int counts[2] = {0, 0};
        record.ReadChannels(channels, 2, readFrom, readTo, count, values, readTimes, counts);
        // Without lead III (a single-lead record) lead II alone.
        const bool withIII = counts[1] >= counts[0];
        const int n = AverageRuns(counts[0], runLength, ii.data(), withIII ? iii.data() : nullptr, times.data());
        std::vector<const double *> leads{ii.data()};
        if (withIII)
            leads.push_back(iii.data());
        if (n > 1) {
            const double readRate = (n - 1) / (times[static_cast<size_t>(n - 1)] - times[0]);
            for (int at : detector.Detect(leads, n, readRate)) {
                const double t = times[static_cast<size_t>(at)];
                const bool last = keepTo >= to;
                if (t < keepFrom || (last ? t > keepTo : t >= keepTo))
                    continue;
                if (!list.times.empty() && t - list.times.back() < kPreciseMerge)
                    continue;
                list.times.push_back(t);
            }
        }
        if (keepTo >= to)
            break;
    }
    SetMeanHeartRate(list);
    return list;
}

BeatList FindBeatsWith(QrsDetectorKind kind, ContourAnalyzer &analyzer, RecordSource &record, double from, double to,
                       bool hasChestLead)
{
    if (kind == QrsDetectorKind::Precise)
        return FindBeatsPrecise(record, from, to);
    return FindBeats(analyzer, record, from, to, hasChestLead);
}
