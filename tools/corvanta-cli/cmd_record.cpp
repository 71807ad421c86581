// corvanta-cli record --seconds N [--filter K] [--name TEXT] [--notes TEXT] [--delay S] OUT.cardio:
// connects to the attachment as the connect button does, records N seconds of the record's own
// time through the window's live path and recording control, stops and writes the record. Log and
// progress go to stderr; SIGINT, SIGTERM and SIGHUP end the recording early with the file whole.
#include "cli_command.h"

#include "app/application.h"
#include "app/timed_recording.h"
#include "signal/filterpresets.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char *const kUsage =
    "record --seconds N [--filter 0..4] [--name TEXT] [--notes TEXT] [--delay S] OUT.cardio";

constexpr double kMaxSeconds = 7 * 24 * 3600.0;
constexpr int kMaxDelay = 3600;

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signo) { stopSignal = signo; }

bool parseNumber(const std::string &text, double low, double high, double &value)
{
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == 0 && value >= low && value <= high;
}

int runRecord(const CliArgs &input)
{
    CliArgs args = input;
    std::string secondsText, filterText, name, notes, delayText;
    if (!cliTakeOption(args, "--seconds", secondsText))
        return cliUsageError(kUsage);
    const bool hasFilter = cliTakeOption(args, "--filter", filterText);
    cliTakeOption(args, "--name", name);
    cliTakeOption(args, "--notes", notes);
    const bool hasDelay = cliTakeOption(args, "--delay", delayText);
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return cliUsageError(kUsage);

    TimedRecordingOptions options;
    double number = 0;
    if (!parseNumber(secondsText, 0.5, kMaxSeconds, number)) {
        std::fprintf(stderr, "record: --seconds must be a number from 0.5 to %.0f\n", kMaxSeconds);
        return kCliUsage;
    }
    options.seconds = number;
    if (hasFilter) {
        if (!parseNumber(filterText, 0, kFilterPresetCount - 1, number) || number != static_cast<int>(number)) {
            std::fprintf(stderr, "record: --filter must be 0 to %d\n", kFilterPresetCount - 1);
            return kCliUsage;
        }
        options.filterPreset = static_cast<int>(number);
    }
    if (hasDelay) {
        if (!parseNumber(delayText, 0, kMaxDelay, number) || number != static_cast<int>(number)) {
            std::fprintf(stderr, "record: --delay must be whole seconds from 0 to %d\n", kMaxDelay);
            return kCliUsage;
        }
        options.delaySeconds = static_cast<int>(number);
    }
    options.path = MString::FromUtf8(args[0]);
    std::error_code error;
    if (std::filesystem::is_directory(args[0], error)) {
        std::fprintf(stderr, "record: %s is a folder\n", args[0].c_str());
        return kCliFailed;
    }
    options.name = MString::FromUtf8(name);
    options.notes = MString::FromUtf8(notes);

    // The desktop program's settings: the stored "DeviceKind" decides what is tried first, and the
    // filter preset is the window's unless --filter says otherwise. Nothing is written back.
    ApplicationOptions appOptions;
    appOptions.ExecutablePath = ExecutablePath();
    const int slash = appOptions.ExecutablePath.Find(u"/corvanta-cli");
    if (slash >= 0)
        appOptions.ExecutablePath = appOptions.ExecutablePath.Mid(0, slash) + u"/corvanta";
    Application app(appOptions);
    app.PrepareAppDataFolder();
    app.LoadSettings();
    app.Log().SetTimeText([] { return MString(); });

    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signo, &action, nullptr);
    options.stopRequested = [] { return stopSignal != 0; };
    options.report = [](const MString &line) { std::fprintf(stderr, "%s\n", line.ToUtf8().c_str()); };

    TimedRecording recording(app, options);
    const TimedRecordingEnd end = recording.Run();
    const bool written =
        end != TimedRecordingEnd::NoDevice && end != TimedRecordingEnd::NotSaved && end != TimedRecordingEnd::WriteFailed;
    if (written)
        std::printf("%s: %.3f s recorded (%s)\n", args[0].c_str(), recording.RecordedSeconds(),
                    TimedRecordingEndText(end));
    else
        std::fprintf(stderr, "record: %s\n", TimedRecordingEndText(end));
    return end == TimedRecordingEnd::Complete || end == TimedRecordingEnd::Stopped ? kCliOk : kCliFailed;
}

const CliCommand kRecord("record", kUsage, runRecord);

} // namespace
