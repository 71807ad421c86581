// An R-R text file of any bytes, read as intervals and as beat times, then analysed as the
// command line does: indices, reports and the charts of both patient kinds.
#include "hrv/hrv_charts.h"
#include "hrv/rr_series.h"
#include "hrv/var_analyzer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (bool beatTimes : {false, true}) {
        RRParseResult parsed;
        std::string why;
        if (!ParseRRText(text, beatTimes, parsed, why))
            continue;
        VarAnalyzer analyzer;
        VariabilityCore &core = analyzer.Core();
        for (const RRInterval &r : SelectRRStretch(parsed.intervals, 0, 600))
            core.AddInterval(r.time, 60 / r.rr, VariabilityCore::kAnalysisEntries);
        core.Calculate(0, core.IntervalCount());
        analyzer.Report(core.IntervalCount(), true);
        (void)BuildHrvCharts(core, true);
        (void)BuildHrvCharts(core, false);
    }
    return 0;
}
