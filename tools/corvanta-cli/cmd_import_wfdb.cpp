// corvanta-cli import-wfdb RECORD [--out FILE.cardio] [--leads II=MLII,III=...] [--json]: converts a
// PhysioNet WFDB record into a .cardio file (default: its header's path with ".cardio"), as opening
// its .hea in the program does.
#include "cli_command.h"

#include "files/wfdb_import.h"
#include "foundation/json.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"

#include <cstdio>
#include <string>

namespace {

// Usage text shared by every usage error of this command.
const char *const kUsage = "import-wfdb RECORD [--out FILE.cardio] [--leads II=SIGNAL,III=SIGNAL,V=SIGNAL] [--json]";

// The flag and both options are taken out of a copy of the arguments before the positional check,
// so they may appear in any order. An --out given with an empty value is a usage error, not a
// request for the default target.
int runImportWfdb(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    std::string out, leadsText;
    const bool haveOut = cliTakeOption(args, "--out", out);
    const bool haveLeads = cliTakeOption(args, "--leads", leadsText);
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-' || (haveOut && out.empty()))
        return cliUsageError(kUsage);
    std::vector<WfdbLeadChoice> leads;
    std::string why;
    // Without --leads the choice list stays empty and is passed to ImportWfdb as is. A malformed
    // --leads prints the parser's reason and then the usage text.
    if (haveLeads && !ParseWfdbLeads(leadsText, leads, why)) {
        std::fprintf(stderr, "import-wfdb: --leads: %s\n", why.c_str());
        return cliUsageError(kUsage);
    }

    const MString record = MString::FromUtf8(args[0]);
    // The output path is settled here, from --out or from WfdbImportTarget of the record, before
    // anything is read.
    const MString target = haveOut ? MString::FromUtf8(out) : WfdbImportTarget(record);
    FileBuffer buffer;
    WfdbImportResult result;
    if (!ImportWfdb(record, leads, target, buffer, result)) {
        std::fprintf(stderr, "import-wfdb: %s: %s (%s)\n", args[0].c_str(), MString(kWfdbImportFailedText).ToUtf8().c_str(),
                     result.Why.ToUtf8().c_str());
        return kCliFailed;
    }
    if (!result.Note.IsEmpty())
        std::fprintf(stderr, "import-wfdb: %s: %s\n", args[0].c_str(), result.Note.ToUtf8().c_str());
    if (json) {
        JsonValue doc = JsonValue::MakeObject();
        doc.Set("cardio", result.CardioPath.ToUtf8());
        doc.Set("frames", result.Frames);
        doc.Set("frequency", result.Frequency);
        JsonValue map = JsonValue::MakeObject();
        // Each lead's short name becomes a key whose value is the record's signal it was taken
        // from, so the object reads like {"II": "MLII"}.
        for (const WfdbLeadChoice &lead : result.Leads)
            map.Set(MString(LeadShortNameText(lead.Channel)).ToUtf8(), lead.Signal);
        doc.Set("leads", std::move(map));
        std::printf("%s\n", JsonWrite(doc, 2).c_str());
        return kCliOk;
    }
    std::string map;
    // Builds "II from MLII, III from ..." with a comma only between entries. With no leads the
    // second line starts directly with the semicolon.
    for (const WfdbLeadChoice &lead : result.Leads)
        map += (map.empty() ? "" : ", ") + MString(LeadShortNameText(lead.Channel)).ToUtf8() + " from " + lead.Signal;
    // Frames is cast to long long to match %lld whatever its declared width. The frequency goes
    // through JsonRealText so text and JSON show it the same way.
    std::printf("%s\n%s; %lld samples a lead at %s Hz\n", result.CardioPath.ToUtf8().c_str(), map.c_str(),
                static_cast<long long>(result.Frames), JsonRealText(result.Frequency).c_str());
    return kCliOk;
}

const CliCommand command("import-wfdb", kUsage, runImportWfdb);

} // namespace
