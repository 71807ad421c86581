// corvanta-cli score-beats REFERENCE TEST [--from S] [--to S] [--window S] [--rate HZ] [--json]:
// the beat-by-beat comparison of a detector's beats (TEST) with reference beats, each side a
// PhysioNet annotation file or the JSON of `beats --json`: matched, missed and extra beats,
// sensitivity and positive predictivity.
#include "cli_command.h"

#include "files/beat_list.h"
#include "foundation/json.h"
#include "signal/beat_comparison.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Printed after "usage: corvanta-cli " by cliUsageError, and split by the help screen, which drops
// the leading command name and shows the rest as this command's arguments.
const char *const kUsage =
    "score-beats REFERENCE TEST [--from S (300)] [--to S] [--window S (0.15)] [--rate HZ] [--json]";

// "99.87% (2270/2273)", or "- (0/0)" when there is nothing to count.
std::string RatioText(double percent, int64_t part, int64_t whole)
{
    // 96 bytes holds the percent with two decimals and two 64-bit counts of up to 20 digits each;
    // snprintf truncates rather than overruns if the text were ever longer.
    char text[96];
    // A negative percent is the score's mark for a zero denominator, as the JSON output also
    // treats it, so part and whole are not printed.
    if (percent < 0)
        std::snprintf(text, sizeof text, "- (0/0)");
    else
        std::snprintf(text, sizeof text, "%.2f%% (%lld/%lld)", percent, static_cast<long long>(part),
                      static_cast<long long>(whole));
    return text;
}

int runScoreBeats(const CliArgs &input)
{
    CliArgs args = input;
    // Each flag or option is removed from args as it is taken, so what is left afterwards is only
    // the positional REFERENCE and TEST.
    const bool json = cliTakeFlag(args, "--json");
    BeatComparisonOptions options;
    double rate = 0;
    std::string text;
    bool good = true;
    // Once good is false, the later parses short-circuit, but each option is still taken out of
    // args, so a bad value is reported as a usage error and not read as a file name.
    if (cliTakeOption(args, "--from", text))
        good = good && cliParseNumber(text, options.from) && options.from >= 0;
    // Compared with options.from after --from has been taken, so "--from 600 --to 300" fails here.
    if (cliTakeOption(args, "--to", text))
        good = good && cliParseNumber(text, options.to) && options.to > options.from;
    if (cliTakeOption(args, "--window", text))
        good = good && cliParseNumber(text, options.window) && options.window > 0 && options.window <= 10;
    if (cliTakeOption(args, "--rate", text))
        good = good && cliParseNumber(text, rate) && rate > 0;
    // An unknown option, or an option given last without its value (cliTakeOption leaves it in
    // place), lands here as a leading '-' and gives a usage error.
    if (!good || args.size() != 2 || args[0].empty() || args[1].empty() || args[0][0] == '-' || args[1][0] == '-')
        return cliUsageError(kUsage);

    // sides[0] is read from REFERENCE and sides[1] from TEST, in argument order.
    std::vector<ReferenceBeat> sides[2];
    for (int s = 0; s < 2; ++s) {
        MString why;
        if (!ReadBeatList(MString::FromUtf8(args[static_cast<size_t>(s)]), rate, sides[s], why)) {
            std::fprintf(stderr, "score-beats: %s: %s\n", args[static_cast<size_t>(s)].c_str(), why.ToUtf8().c_str());
            return kCliFailed;
        }
    }
    // Only the times of the test beats are compared; their classes are dropped, while the
    // reference beats keep theirs for the per-class counts.
    std::vector<double> detected;
    for (const ReferenceBeat &b : sides[1])
        detected.push_back(b.time);
    const BeatComparison score = CompareBeats(sides[0], detected, options);

    if (json) {
        JsonValue doc = JsonValue::MakeObject();
        doc.Set("from", options.from);
        // "to" is written only when finite, as JSON numbers cannot hold infinity or NaN.
        if (std::isfinite(options.to))
            doc.Set("to", options.to);
        doc.Set("window", options.window);
        doc.Set("matched", score.matched);
        doc.Set("missed", score.missed);
        doc.Set("extra", score.extra);
        // A negative ratio is written as JSON null, matching the "- (0/0)" of the text output.
        doc.Set("sensitivity", score.Sensitivity() < 0 ? JsonValue() : JsonValue(score.Sensitivity()));
        doc.Set("positive_predictivity",
                score.PositivePredictivity() < 0 ? JsonValue() : JsonValue(score.PositivePredictivity()));
        JsonValue classes = JsonValue::MakeObject();
        for (int c = 0; c < kBeatClassCount; ++c) {
            JsonValue one = JsonValue::MakeObject();
            one.Set("matched", score.matchedOfClass[static_cast<size_t>(c)]);
            one.Set("missed", score.missedOfClass[static_cast<size_t>(c)]);
            // Each class is keyed by its one-letter code.
            classes.Set(std::string(1, BeatClassLetter(static_cast<BeatClass>(c))), std::move(one));
        }
        doc.Set("classes", std::move(classes));
        std::printf("%s\n", JsonWrite(doc, 2).c_str());
        return kCliOk;
    }
    // For example "compared from 300 s to 1800 s, window 0.15 s"; the " to …" part is printed only
    // when --to is finite.
    std::printf("compared from %s s%s%s, window %s s\n", JsonRealText(options.from).c_str(),
                std::isfinite(options.to) ? " to " : "", std::isfinite(options.to) ? JsonRealText(options.to).c_str() : "",
                JsonRealText(options.window).c_str());
    std::printf("matched (TP): %lld\nmissed (FN): %lld\nextra (FP): %lld\n", static_cast<long long>(score.matched),
                static_cast<long long>(score.missed), static_cast<long long>(score.extra));
    // Sensitivity counts against all reference beats (matched + missed), positive predictivity
    // against all test beats (matched + extra).
    std::printf("QRS sensitivity: %s\n",
                RatioText(score.Sensitivity(), score.matched, score.matched + score.missed).c_str());
    std::printf("QRS positive predictivity: %s\n",
                RatioText(score.PositivePredictivity(), score.matched, score.matched + score.extra).c_str());
    std::printf("reference beats by class (matched/missed):");
    for (int c = 0; c < kBeatClassCount; ++c)
        std::printf(" %c %lld/%lld", BeatClassLetter(static_cast<BeatClass>(c)),
                    static_cast<long long>(score.matchedOfClass[static_cast<size_t>(c)]),
                    static_cast<long long>(score.missedOfClass[static_cast<size_t>(c)]));
    std::printf("\n");
    return kCliOk;
}

const CliCommand command("score-beats", kUsage, runScoreBeats);

} // namespace
