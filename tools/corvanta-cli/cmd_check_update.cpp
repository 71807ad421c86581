// corvanta-cli check-update: one update check, as the program makes it.
#include "cli_command.h"

#include "app/app_paths.h"
#include "app/app_version.h"
#include "foundation/json.h"
#include "foundation/mvararray.h"
#include "update/http_update.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The one usage text, printed by both usage errors below and registered with the command at the
// end of the file.
const char *const kUsage = "check-update [--host HOST[:PORT]] [--json]";

// The update host the desktop program would use: Update_Host in its settings file, if any.
MString StoredUpdateHost()
{
    // An empty folder means there is no place to look for the settings file, so the host stays
    // empty and the check later reports that no host is usable.
    const MString folder = AppDataFolderFor(ProcessEnv);
    if (folder.IsEmpty())
        return MString();
    const MString path = folder + u"corvanta.bin";
    // A missing settings file is normal and prints nothing. Only a file that exists but cannot be
    // loaded gets a message on stderr.
    if (access(path.ToUtf8().c_str(), F_OK) != 0)
        return MString();
    MVarArray settings;
    if (!settings.LoadFromFile(path)) {
        std::fprintf(stderr, "check-update: cannot read the settings file %s\n", path.ToUtf8().c_str());
        return MString();
    }
    const MVarArray *host = settings.Find(u"Update_Host");
    // The setting's value as a string, or an empty host when the file has no Update_Host entry.
    return host ? host->Value.AsString() : MString();
}

int CheckUpdate(const CliArgs &given)
{
    // cliTakeOption and cliTakeFlag remove what they consume, so they work on a copy. Anything
    // still left afterwards is an unknown argument.
    CliArgs args = given;
    std::string host;
    const bool hostGiven = cliTakeOption(args, "--host", host);
    const bool json = cliTakeFlag(args, "--json");
    if (!args.empty())
        return cliUsageError(kUsage);

    // --host, when given, replaces the stored setting entirely. UpdateFileUrl gives an empty URL
    // for a host it cannot use.
    const MString url = HttpUpdate::UpdateFileUrl(hostGiven ? MString(host) : StoredUpdateHost());
    // Only a bad --host is a usage error. An empty or unusable stored host falls through and ends
    // as an ordinary failure with kCliFailed.
    if (hostGiven && url.IsEmpty()) {
        std::fprintf(stderr, "check-update: '%s' is not a host name with an optional port\n", host.c_str());
        return cliUsageError(kUsage);
    }

    HttpUpdate update(AppVersionNumber());
    update.SetUrl(url);
    MString build, extra;
    bool ok = false;
    // With no URL the check is never attempted, so ok stays false and build and extra stay empty.
    if (url.IsEmpty())
        std::fprintf(stderr, "check-update: no usable update host (--host, or the setting Update_Host)\n");
    else
        ok = update.Check(build, extra);
    if (!ok && !url.IsEmpty())
        std::fprintf(stderr, "check-update: no update entry from %s (%s)\n", url.ToUtf8().c_str(),
                     update.LastError().c_str());
    // newer is false whenever the check failed, so an empty build is never compared.
    const bool newer = ok && update.IsNewer(build);

    // With --json an object is always printed, even after a failure ("ok": false, empty strings).
    // Plain output prints nothing on failure beyond the stderr messages.
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("ok", ok);
        out.Set("build", build.ToUtf8());
        out.Set("extra", extra.ToUtf8());
        out.Set("newer", newer);
        std::printf("%s\n", JsonWrite(out).c_str());
    } else if (ok) {
        std::printf("published build: %s\nextra: %s\nnewer than %d: %s\n", build.ToUtf8().c_str(),
                    extra.ToUtf8().c_str(), AppVersionNumber(), newer ? "yes" : "no");
    }
    return ok ? kCliOk : kCliFailed;
}

const CliCommand command("check-update", kUsage, CheckUpdate);

} // namespace
