// corvanta-cli mind: builds the delivered contour-analysis data from their readable sources.
#include "cli_command.h"

#include "contour/diagnose_matrix.h"
#include "contour/rtf_text.h"
#include "contour/rule_source.h"
#include "contour/text_file.h"

#include <cstdio>

namespace {

// Usage text for the two subcommands.
constexpr const char *kUsage = "mind build RULES OUT | mind template IN.rtf.in OUT.rtf";
// Size cap for a template source, 4 MiB, passed to ReadSmallFile.
constexpr int64_t kMaxTemplateSource = 4 * 1024 * 1024;

// Loads the readable rule source into a diagnosis matrix and saves the matrix. A load failure
// names the source, a save failure names the output, and success prints the number of diagnoses.
int Build(const std::string &source, const std::string &out)
{
    CADiagnoseMatrix matrix;
    std::string error;
    if (!LoadRuleSource(MString::FromUtf8(source), matrix, error)) {
        std::fprintf(stderr, "corvanta-cli mind: %s: %s\n", source.c_str(), error.c_str());
        return kCliFailed;
    }
    if (!matrix.Save(MString::FromUtf8(out))) {
        std::fprintf(stderr, "corvanta-cli mind: cannot write %s\n", out.c_str());
        return kCliFailed;
    }
    std::printf("%d diagnoses written to %s\n", matrix.DiagnosisCount(), out.c_str());
    return kCliOk;
}

// Templates are written in UTF-8 for people; the program and every word processor get pure ASCII RTF.
int Template(const std::string &source, const std::string &out)
{
    // The || stops after a failed read, so nothing is written. The whole UTF-8 text is converted
    // to ASCII RTF in memory, and error holds the message of whichever step failed.
    std::string utf8;
    MString error;
    if (!ReadSmallFile(MString::FromUtf8(source), kMaxTemplateSource, utf8, error) ||
        !WriteSmallFile(MString::FromUtf8(out), RtfAsciiFromUtf8(utf8), error)) {
        std::fprintf(stderr, "corvanta-cli mind: %s\n", error.ToUtf8().c_str());
        return kCliFailed;
    }
    return kCliOk;
}

// Both subcommands take exactly two paths, so the count is checked before the name.
int Run(const CliArgs &args)
{
    if (args.size() != 3)
        return cliUsageError(kUsage);
    if (args[0] == "build")
        return Build(args[1], args[2]);
    if (args[0] == "template")
        return Template(args[1], args[2]);
    return cliUsageError(kUsage);
}

const CliCommand command("mind", kUsage, Run);

} // namespace
