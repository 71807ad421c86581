#include "signal/beatfinder.h"

#include "signal/contouranalyzer.h"
#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kWindow = 10.0;
constexpr double kOverlap = 1.0;
constexpr double kStep = 0.001;
constexpr double kMerge = 0.1;

} // namespace

BeatList FindBeats(ContourAnalyzer &analyzer, RecordSource &record, double from, double to, bool hasChestLead)
{
    BeatList list;
    from = std::max(from, record.FirstTime());
    to = std::min(to, record.LastTime());
    if (!(from < to) || !std::isfinite(from) || !std::isfinite(to))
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
        if (analyzer.AnalyseRange(start, end, kStep, record, hasChestLead) > 0) {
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
    // The mean of the per-beat rates, as the analyzer's own statistics give it.
    double sum = 0;
    for (size_t k = 1; k < list.times.size(); ++k)
        sum += 60.0 / (list.times[k] - list.times[k - 1]);
    if (list.times.size() >= 2)
        list.meanHeartRate = sum / static_cast<double>(list.times.size() - 1);
    return list;
}
