// corvanta-cli check-update: one update check, as the program makes it.
#include "cli_command.h"

#include "app/app_state.h"
#include "update/http_update.h"

#include <cstdio>
#include <string>

namespace {

const char *const kUsage = "check-update [--host HOST[:PORT]] [--json]";

constexpr int kOwnBuild = AppVersionNumber;

std::string JsonText(const std::string &utf8)
{
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

int CheckUpdate(const CliArgs &given)
{
    CliArgs args = given;
    std::string host;
    const bool hostGiven = cliTakeOption(args, "--host", host);
    const bool json = cliTakeFlag(args, "--json");
    if (!args.empty())
        return cliUsageError(kUsage);

    const MString url = HttpUpdate::UpdateFileUrl(MString(host));
    if (hostGiven && url.IsEmpty()) {
        std::fprintf(stderr, "check-update: '%s' is not a host name with an optional port\n", host.c_str());
        return cliUsageError(kUsage);
    }

    HttpUpdate update(kOwnBuild);
    update.SetUrl(url);
    MString build, extra;
    bool ok = false;
    if (url.IsEmpty())
        std::fprintf(stderr, "check-update: no update host is set (--host or the setting Update_Host)\n");
    else
        ok = update.Check(build, extra);
    if (!ok && !url.IsEmpty())
        std::fprintf(stderr, "check-update: no update entry from %s (%s)\n", url.ToUtf8().c_str(),
                     update.LastError().c_str());
    const bool newer = ok && update.IsNewer(build);

    if (json) {
        std::printf("{\"ok\": %s, \"build\": %s, \"extra\": %s, \"newer\": %s}\n", ok ? "true" : "false",
                    JsonText(build.ToUtf8()).c_str(), JsonText(extra.ToUtf8()).c_str(), newer ? "true" : "false");
    } else if (ok) {
        std::printf("published build: %s\nextra: %s\nnewer than %d: %s\n", build.ToUtf8().c_str(),
                    extra.ToUtf8().c_str(), kOwnBuild, newer ? "yes" : "no");
    }
    return ok ? kCliOk : kCliFailed;
}

const CliCommand command("check-update", kUsage, CheckUpdate);

} // namespace
