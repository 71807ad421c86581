#pragma once
// Shared helpers of the HRV tests: filling a core from intervals and reading results by name.

#include "hrv/variability_core.h"

#include <cmath>
#include <vector>

inline void FillCore(VariabilityCore &core, const std::vector<double> &rr)
{
    core.ClearSeries();
    double t = 0;
    for (double r : rr) {
        t += r;
        core.AddInterval(t, 60.0 / r, VariabilityCore::kAnalysisEntries);
    }
}

// NaN when the index is absent.
inline double ResultValue(const VariabilityCore &core, const char *name)
{
    const MVarArray *entry = core.Results().Find(MVariant(name));
    if (!entry)
        return std::nan("");
    const MVarArray *val = entry->Find(MVariant("Val"));
    return val ? val->Value.AsReal() : std::nan("");
}
