// corvanta-cli import-edf FILE.edf [--json]: converts an EDF recording into a .cardio file beside it
// (FILE.edf.cardio), as opening it in the program does.
#include "cli_command.h"

#include "files/edf_import.h"
#include "foundation/json.h"
#include "signal/filebuffer.h"

#include <cstdio>
#include <string>

namespace {

// Usage text, printed by cliUsageError whenever the arguments do not fit.
const char *const kUsage = "import-edf FILE.edf [--json]";

// Strips --json first, so the flag may stand anywhere. What remains must be exactly one path that
// does not start with a dash, so an empty argument or "-x" is a usage error rather than a file
// name.
int runImportEdf(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return cliUsageError(kUsage);

    FileBuffer buffer;
    EdfImportResult result;
    // ImportEdf fills result either way. On failure, result.Why is printed in parentheses after
    // the fixed failure text, and no path reaches stdout.
    if (!ImportEdf(MString::FromUtf8(args[0]), buffer, result)) {
        std::fprintf(stderr, "import-edf: %s: %s (%s)\n", args[0].c_str(), MString(kEdfImportFailedText).ToUtf8().c_str(),
                     result.Why.ToUtf8().c_str());
        return kCliFailed;
    }
    // A non-empty Note goes to stderr even on success, so stdout carries only the .cardio path or
    // the JSON.
    if (!result.Note.IsEmpty())
        std::fprintf(stderr, "import-edf: %s: %s\n", args[0].c_str(), result.Note.ToUtf8().c_str());
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("cardio", result.CardioPath.ToUtf8());
        out.Set("data_records", result.DataRecords);
        std::printf("%s\n", JsonWrite(out, 2).c_str());
    } else {
        std::printf("%s\n", result.CardioPath.ToUtf8().c_str());
    }
    return kCliOk;
}

const CliCommand command("import-edf", kUsage, runImportEdf);

} // namespace
