// corvanta-cli beats FILE [--from S] [--to S] [--detector standard|precise] [--json]: the R-peak
// times of a .cardio recording and its mean heart rate, from the chosen QRS detector.
#include "cli_command.h"
#include "cli_open_recording.h"

#include "files/cardio_open.h"
#include "foundation/json.h"
#include "signal/beatfinder.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/leads.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

const char *const kUsage = "beats FILE [--from S] [--to S] [--detector standard|precise] [--json]";

// A recording stores each lead at least every 0.1 s while samples come in; a stretch that its
// records could not have covered at even one record a second has damaged times, and scanning it
// window by window would never end.
constexpr double kMostSecondsPerRecord = 1.0;

bool ParseTime(const std::string &text, double &value)
{
    const char *begin = text.data(), *end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && ptr == end && std::isfinite(value);
}

int runBeats(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    std::string fromText, toText;
    const bool haveFrom = cliTakeOption(args, "--from", fromText);
    const bool haveTo = cliTakeOption(args, "--to", toText);
    std::string detectorText = "standard";
    cliTakeOption(args, "--detector", detectorText);
    QrsDetectorKind detector = QrsDetectorKind::Standard;
    double from = -std::numeric_limits<double>::infinity(), to = std::numeric_limits<double>::infinity();
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-' || (haveFrom && !ParseTime(fromText, from)) ||
        (haveTo && !ParseTime(toText, to)) || !(from < to) || !ParseQrsDetectorName(detectorText, detector))
        return cliUsageError(kUsage);
    const std::string &path = args[0];

    FileBuffer buffer;
    CardioOpenResult opened;
    if (!cliOpenRecording("beats", path, buffer, opened))
        return kCliFailed;
    if (!buffer.ChannelHasRecords(LeadII)) {
        std::fprintf(stderr, "beats: %s: the recording holds no samples of lead II\n", path.c_str());
        return kCliFailed;
    }
    const double first = buffer.FirstTime(), last = buffer.LastTime();
    const double span = std::min(to, last) - std::max(from, first);
    if (!std::isfinite(first) || !std::isfinite(last) ||
        span > static_cast<double>(buffer.RecordCount()) * kMostSecondsPerRecord) {
        std::fprintf(stderr, "beats: %s: the sample times are damaged (%lld records from %s s to %s s)\n",
                     path.c_str(), static_cast<long long>(buffer.RecordCount()), JsonRealText(first).c_str(),
                     JsonRealText(last).c_str());
        return kCliFailed;
    }
    // No samples in the asked stretch: the work cannot be done, as for every other command.
    if (!(span > 0)) {
        std::fprintf(stderr, "beats: %s: the recording runs from %s s to %s s; nothing in the asked stretch\n",
                     path.c_str(), JsonRealText(first).c_str(), JsonRealText(last).c_str());
        return kCliFailed;
    }

    ContourAnalyzer analyzer;
    const BeatList beats = FindBeatsWith(detector, analyzer, buffer, from, to);
    buffer.Close();

    if (json) {
        JsonValue out = JsonValue::MakeObject();
        JsonValue times = JsonValue::MakeArray();
        for (double t : beats.times)
            times.Append(JsonValue(t));
        out.Set("beats", std::move(times));
        out.Set("heart_rate", beats.meanHeartRate);
        std::printf("%s\n", JsonWrite(out, 2).c_str());
        return kCliOk;
    }
    for (double t : beats.times)
        std::printf("%.3f\n", t);
    std::printf("beats: %zu\nheart rate: %.1f per minute\n", beats.times.size(), beats.meanHeartRate);
    return kCliOk;
}

const CliCommand command("beats", kUsage, runBeats);

} // namespace
