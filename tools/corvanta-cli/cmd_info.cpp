// corvanta-cli info FILE [--json]: the header, time span and records per channel of a .cardio file.
#include "cli_command.h"

#include "files/cardio_info.h"
#include "foundation/json.h"

#include <cstdio>
#include <string>

namespace {

const char *const kUsage = "info FILE [--json]";

int runInfo(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return cliUsageError(kUsage);

    CardioInfo info;
    MString why;
    if (!ReadCardioInfo(MString::FromUtf8(args[0]), info, why)) {
        std::fprintf(stderr, "info: %s: %s\n", args[0].c_str(), why.ToUtf8().c_str());
        return kCliFailed;
    }
    if (!info.Warning.IsEmpty())
        std::fprintf(stderr, "info: %s: %s\n", args[0].c_str(), info.Warning.ToUtf8().c_str());

    const std::string date = CardioDateIso(info.Header.Date);
    const double duration = info.LastTime - info.FirstTime;
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("version", info.Header.Version.ToUtf8());
        out.Set("name", info.Header.Name.ToUtf8());
        out.Set("notes", info.Header.Notes.ToUtf8());
        out.Set("date", date.empty() ? JsonValue() : JsonValue(date));
        out.Set("first_time", info.FirstTime);
        out.Set("last_time", info.LastTime);
        out.Set("duration", duration);
        JsonValue channels = JsonValue::MakeArray();
        for (int i = 0; i < CardioInfo::kStoredChannels; ++i) {
            JsonValue c = JsonValue::MakeObject();
            c.Set("index", i);
            c.Set("records", info.Records[i]);
            channels.Append(std::move(c));
        }
        out.Set("channels", std::move(channels));
        out.Set("filter_index", info.FilterIndex < 0 ? JsonValue() : JsonValue(info.FilterIndex));
        out.Set("has_chest", info.HasChest);
        std::printf("%s\n", JsonWrite(out, 2).c_str());
        return kCliOk;
    }
    std::printf("version: %s\nname: %s\nnotes: %s\ndate: %s\n", info.Header.Version.ToUtf8().c_str(),
                info.Header.Name.ToUtf8().c_str(), info.Header.Notes.ToUtf8().c_str(), date.c_str());
    std::printf("first time: %s s\nlast time: %s s\nduration: %s s\n", JsonRealText(info.FirstTime).c_str(),
                JsonRealText(info.LastTime).c_str(), JsonRealText(duration).c_str());
    for (int i = 0; i < CardioInfo::kStoredChannels; ++i)
        std::printf("channel %d: %lld records\n", i, static_cast<long long>(info.Records[i]));
    std::printf("filter index: %d\nchest electrode: %s\n", info.FilterIndex, info.HasChest ? "yes" : "no");
    return kCliOk;
}

const CliCommand command("info", kUsage, runInfo);

} // namespace
