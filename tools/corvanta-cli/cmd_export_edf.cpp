// corvanta-cli export-edf FILE OUT.edf [--from S] [--to S] [--rate HZ] [--leads I,II,...] [--json]:
// writes a stretch of a .cardio recording as EDF, as the export dialog does.
#include "cli_command.h"
#include "cli_open_recording.h"

#include "files/cardio_open.h"
#include "files/edf_export.h"
#include "foundation/json.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/leads.h"

#include <charconv>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Defaults: the whole recording, 1000 Hz and every exported lead. Lead names are matched
// case-insensitively as a fallback.
const char *const kUsage = "export-edf FILE.cardio OUT.edf [--from S] [--to S] [--rate HZ (1000)] "
                           "[--leads I,II,III,aVR,aVL,aVF,V,AI1,AI2,DI1,DI2] [--json]";

// The whole text must be an integer. "10.5" and "10s" are refused, while a leading '-' is
// accepted.
bool ParseInt(const std::string &text, int &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Lead names as the program shows them, separated by commas; false on an unknown name.
bool ParseLeads(const std::string &text, uint32_t &mask, std::string &bad)
{
    // mask is rebuilt from zero. On an unknown name, bad receives the trimmed name and the partial
    // mask is not used by the caller.
    mask = 0;
    size_t at = 0;
    // The <= also handles the piece after the last comma. For example, "I,II" (size 4): first at
    // 0, comma 1, name "I"; then at 2, comma 4, name "II"; then at 5 the loop ends.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const MString name = MString::FromUtf8(text.substr(at, comma - at)).Trim();
        int found = -1;
        // An exact match is tried over all leads before the case-folded one, so a name matching
        // one lead exactly and another only after folding picks the exact one.
        for (int lead = 0; lead <= EdfExporter::kLastExportedLead && found < 0; ++lead)
            if (name == MString(LeadShortNameText(lead)))
                found = lead;
        for (int lead = 0; lead <= EdfExporter::kLastExportedLead && found < 0; ++lead)
            if (name.LowerCopy() == MString(LeadShortNameText(lead)).LowerCopy())
                found = lead;
        if (found < 0) {
            bad = name.ToUtf8();
            return false;
        }
        mask |= LeadMaskBit(found);
        at = comma + 1;
    }
    // true only if at least one lead was named.
    return mask != 0;
}

// Names come out in lead order, not in the order given. For example, "II,I" is reported as "I,II".
std::string LeadNames(uint32_t mask)
{
    std::string names;
    for (int lead = 0; lead <= EdfExporter::kLastExportedLead; ++lead)
        if (LeadMaskHas(mask, lead))
            names += (names.empty() ? "" : ",") + MString(LeadShortNameText(lead)).ToUtf8();
    return names;
}

int runExportEdf(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    std::string from, to, rate, leads;
    const bool hasFrom = cliTakeOption(args, "--from", from);
    const bool hasTo = cliTakeOption(args, "--to", to);
    const bool hasRate = cliTakeOption(args, "--rate", rate);
    const bool hasLeads = cliTakeOption(args, "--leads", leads);
    // Exactly two positional arguments, input and output, neither beginning with '-'.
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-')
        return cliUsageError(kUsage);

    EdfExportSettings settings;
    settings.Rate = EdfExporter::kDefaultRate;
    settings.LeadsMask = EdfExporter::kAllLeadsMask;
    std::string bad;
    // The parsed numbers go straight into settings. Range checks are left to the exporter.
    if ((hasFrom && !ParseInt(from, settings.StartSecond)) || (hasTo && !ParseInt(to, settings.EndSecond)) ||
        (hasRate && !ParseInt(rate, settings.Rate))) {
        std::fprintf(stderr, "export-edf: --from, --to and --rate take whole numbers\n");
        return cliUsageError(kUsage);
    }
    if (hasLeads && !ParseLeads(leads, settings.LeadsMask, bad)) {
        std::fprintf(stderr, "export-edf: unknown lead \"%s\"\n", bad.c_str());
        return cliUsageError(kUsage);
    }

    FileBuffer buffer;
    CardioOpenResult opened;
    // An EDF path still goes through cliOpenRecording, and this only adds a hint to its error
    // message.
    const bool edf = IsEdfRecordingPath(MString::FromUtf8(args[0]));
    if (!cliOpenRecording("export-edf", args[0], buffer, opened, edf ? " (an EDF file needs import-edf first)" : ""))
        return kCliFailed;
    const CardioHeader &header = opened.Header;
    settings.PatientName = header.Name;
    settings.RecordStartDate = header.Date;

    ContourAnalyzer analyzer;
    EdfExporter exporter(buffer, analyzer);
    // Without a range the whole record goes out; the exporter keeps any range within it.
    if (!hasFrom)
        settings.StartSecond = 0;
    // The end becomes the largest int, and the exporter trims it to the recording.
    if (!hasTo)
        settings.EndSecond = std::numeric_limits<int>::max();
    // Asked-for leads the recording lacks are reported by name but do not stop the export.
    if (hasLeads && (settings.LeadsMask & ~exporter.AvailableMask()) != 0)
        std::fprintf(stderr, "export-edf: %s: the recording has no %s\n", args[0].c_str(),
                     LeadNames(settings.LeadsMask & ~exporter.AvailableMask()).c_str());

    // The result reports the seconds, rate and leads actually used, which the output below prints
    // instead of what was asked.
    const EdfExportResult result = exporter.Export(MString::FromUtf8(args[1]), settings);
    // StoppedEarly still produced a file, so it is reported and printed like success. The exit
    // status at the end tells the two apart.
    if (result.Status != EdfExportStatus::Done && result.Status != EdfExportStatus::StoppedEarly) {
        std::fprintf(stderr, "export-edf: %s: %s (seconds %d..%d, recording %s..%s s)\n", args[1].c_str(),
                     result.Message.ToUtf8().c_str(), result.StartSecond, result.EndSecond,
                     JsonRealText(buffer.FirstTime()).c_str(), JsonRealText(buffer.LastTime()).c_str());
        return kCliFailed;
    }
    if (result.Status == EdfExportStatus::StoppedEarly)
        std::fprintf(stderr, "export-edf: %s: the recording ran out after %lld data records\n", args[1].c_str(),
                     static_cast<long long>(result.DataRecords));
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("file", args[1]);
        out.Set("from", result.StartSecond);
        out.Set("to", result.EndSecond);
        out.Set("rate", result.Rate);
        out.Set("leads", LeadNames(result.LeadsMask));
        out.Set("data_records", result.DataRecords);
        out.Set("complete", result.Status == EdfExportStatus::Done);
        std::printf("%s\n", JsonWrite(out, 2).c_str());
    } else {
        std::printf("%s: seconds %d..%d at %d Hz, %s, %lld data records\n", args[1].c_str(), result.StartSecond,
                    result.EndSecond, result.Rate, LeadNames(result.LeadsMask).c_str(),
                    static_cast<long long>(result.DataRecords));
    }
    // A shorter file than asked for is written and readable, but not what was asked.
    return result.Status == EdfExportStatus::Done ? kCliOk : kCliFailed;
}

const CliCommand command("export-edf", kUsage, runExportEdf);

} // namespace
