// corvanta-cli export-txt: a stretch of a .cardio recording as the text export dialog writes it.
#include "cli_command.h"
#include "cli_open_recording.h"

#include "files/cardio_open.h"
#include "files/text_export.h"
#include "hrv/var_analyzer.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The rate must lie between TextExportOptions::kMinRate and kMaxRate. The delimiter may be at most
// four characters.
const char *const kUsage = "export-txt FILE OUT.txt [--from S] [--to S] [--rate HZ (100)] [--delimiter D (\" \"; n is "
                           "a line break)] [--no-signals] [--no-intervals]";

bool ParseNumber(const std::string &text, double &value)
{
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Unlike the contour command, negative values are refused, so --from, --to and --rate are all
    // at least 0.
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value) && value >= 0;
}

int runExportTxt(const CliArgs &input)
{
    CliArgs args = input;
    TextExportOptions options;
    // Both flags turn a part off, so each part is written unless its flag is present.
    options.leadSignals = !cliTakeFlag(args, "--no-signals");
    options.intervals = !cliTakeFlag(args, "--no-intervals");
    std::string fromText, toText, rateText, delimiter;
    const bool haveFrom = cliTakeOption(args, "--from", fromText);
    const bool haveTo = cliTakeOption(args, "--to", toText);
    const bool haveRate = cliTakeOption(args, "--rate", rateText);
    const bool haveDelimiter = cliTakeOption(args, "--delimiter", delimiter);
    double from = 0, to = 0;
    // The rate parses straight into options and is then range-checked. A rate outside the range is
    // a usage error.
    if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0][0] == '-' || args[1][0] == '-' ||
        (haveFrom && !ParseNumber(fromText, from)) || (haveTo && !ParseNumber(toText, to)) ||
        (haveRate && (!ParseNumber(rateText, options.rate) || options.rate < TextExportOptions::kMinRate ||
                      options.rate > TextExportOptions::kMaxRate)))
        return cliUsageError(kUsage);
    // The dialog's edit takes at most four characters.
    const MString edit = MString::FromUtf8(delimiter);
    if (haveDelimiter && edit.Length() > 4)
        return cliUsageError(kUsage);
    // The delimiter edit text is converted to the separator as the dialog's edit is.
    options.separator = SeparatorFromEdit(edit);

    FileBuffer buffer;
    CardioOpenResult opened;
    if (!cliOpenRecording("export-txt", args[0], buffer, opened))
        return kCliFailed;
    // The dialog's bars run over whole seconds of the record.
    if (!haveFrom)
        from = std::trunc(buffer.FirstTime());
    // trunc drops the fraction toward zero. For example, a recording ending at 62.7 s exports up
    // to 62 s.
    if (!haveTo)
        to = std::trunc(buffer.LastTime());

    ContourAnalyzer contour;
    VarAnalyzer hrv;
    TextExport exporter(buffer, contour, hrv, opened.HasChest);
    const TextExport::Result result = exporter.Export(MString::FromUtf8(args[1]), from, to, options);
    // Ok is the only success. WriteFailed and Cancelled leave the switch and share the final
    // message below.
    switch (result) {
    case TextExport::Result::Ok:
        std::printf("%lld samples per lead in %d pieces, %d intervals written to %s\n",
                    static_cast<long long>(exporter.ExportedSamples()), exporter.ExportedPieces(),
                    exporter.ExportedIntervals(), args[1].c_str());
        return kCliOk;
    case TextExport::Result::NothingToExport:
        // Reports the seconds actually asked for, including derived defaults, so an empty range is
        // visible.
        std::fprintf(stderr, "export-txt: %s (from %g s to %g s)\n", kExportNothingText, from, to);
        return kCliFailed;
    case TextExport::Result::CannotCreate:
        std::fprintf(stderr, "export-txt: %s: %s\n", args[1].c_str(), kExportCannotCreateText);
        return kCliFailed;
    case TextExport::Result::WriteFailed:
    case TextExport::Result::Cancelled: // nothing here stops it
        break;
    }
    std::fprintf(stderr, "export-txt: %s: the file could not be written in full\n", args[1].c_str());
    return kCliFailed;
}

const CliCommand command("export-txt", kUsage, runExportTxt);

} // namespace
