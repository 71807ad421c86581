// corvanta-cli lng: a language file as readable text or JSON, and built from JSON; and a rule
// source in another language, merged from the Russian source and that language's texts.
//
// The JSON form is {"language", "english_name", "entries": [{"key", "source", "translated",
// "source_hint", "translated_hint", "kind"}]}. When building, members other than "key" may be left
// out: texts are then empty, the kind is 2 (a program text) and a program text's source is its key.
#include "cli_command.h"
#include "cli_json_source.h"

#include "contour/text_file.h"
#include "foundation/fileutils.h"
#include "foundation/json.h"
#include "i18n/lang_file.h"
#include "i18n/rule_text_merge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Three subcommands; --json is accepted only by dump.
const char *const kUsage =
    "lng dump FILE [--json] | lng build SOURCE.json OUT.lng | lng merge RUSSIAN.rules TEXTS OUT.rules";
// Rule sources and their texts are small; a file beyond this is not one.
constexpr int64_t kMaxRuleSourceBytes = 4 * 1024 * 1024;

std::string utf8(const MString &text) { return text.ToUtf8(); }

// Writes every member of the JSON form for each entry, empty texts included, under the same names
// that contentFromJson accepts.
JsonValue contentToJson(const LangContent &content)
{
    JsonValue out = JsonValue::MakeObject();
    out.Set("language", utf8(content.Language));
    out.Set("english_name", utf8(content.EnglishName));
    JsonValue entries = JsonValue::MakeArray();
    for (const LangEntry &e : content.Entries) {
        JsonValue entry = JsonValue::MakeObject();
        entry.Set("key", utf8(e.Key));
        entry.Set("source", utf8(e.Source));
        entry.Set("translated", utf8(e.Translated));
        entry.Set("source_hint", utf8(e.SourceHint));
        entry.Set("translated_hint", utf8(e.TranslatedHint));
        // Kind is written as a plain integer; build accepts it back only within ikControl to
        // ikNone.
        entry.Set("kind", static_cast<int64_t>(e.Kind));
        entries.Append(std::move(entry));
    }
    out.Set("entries", std::move(entries));
    return out;
}

// Text form: a summary, then one block per entry with the kind in brackets and the key quoted.
// Empty texts are left out, and JsonQuote keeps a text with line breaks or quotes on one line.
void printText(const LangContent &content)
{
    std::printf("language: %s\nenglish name: %s\nentries: %zu\n", utf8(content.Language).c_str(),
                utf8(content.EnglishName).c_str(), content.Entries.size());
    const auto field = [](const char *name, const MString &text) {
        if (!text.IsEmpty())
            std::printf("  %s: %s\n", name, JsonQuote(text.ToUtf8()).c_str());
    };
    for (const LangEntry &e : content.Entries) {
        std::printf("[%d] %s\n", static_cast<int>(e.Kind), JsonQuote(e.Key.ToUtf8()).c_str());
        field("source", e.Source);
        field("translated", e.Translated);
        field("source hint", e.SourceHint);
        field("translated hint", e.TranslatedHint);
    }
}

// NotLang is the only load result that prints nothing to stdout. Full and Partial loads are both
// shown before their status is decided.
int dump(const std::string &path, bool json)
{
    LangContent content;
    MString why;
    const langfile::ReadResult result = langfile::Load(MString::FromUtf8(path), content, false, why);
    if (result == langfile::ReadResult::NotLang) {
        std::fprintf(stderr, "corvanta-cli lng dump: %s: %s\n", path.c_str(), why.ToUtf8().c_str());
        return kCliFailed;
    }
    if (json)
        std::printf("%s\n", JsonWrite(contentToJson(content), 2).c_str());
    else
        printText(content);
    // A failed flush of stdout, such as a closed pipe or a full disk, makes the dump fail even
    // though the text was formatted.
    if (std::fflush(stdout) != 0)
        return kCliFailed;
    // For a partial load, the entries read before the fault have already been printed; the fault
    // then goes to stderr and the exit status is a failure.
    if (result == langfile::ReadResult::Partial) {
        std::fprintf(stderr, "corvanta-cli lng dump: %s: %s (the entries before it are shown)\n", path.c_str(),
                     why.ToUtf8().c_str());
        return kCliFailed;
    }
    return kCliOk;
}

// Fills `content` from the JSON source; `error` names the place and the fault.
bool contentFromJson(const JsonValue &json, LangContent &content, std::string &error)
{
    // Member reader: an absent member leaves out untouched and succeeds. A present non-string sets
    // error with a path such as "entries[3].source: must be a string".
    const auto text = [&](const JsonValue &object, const char *name, MString &out, const std::string &where) {
        const JsonValue *v = object.Find(name);
        if (!v)
            return true;
        if (v->GetType() != JsonValue::Type::String) {
            error = where + "." + name + ": must be a string";
            return false;
        }
        out = MString::FromUtf8(v->AsString());
        return true;
    };
    if (json.GetType() != JsonValue::Type::Object) {
        error = "the source must be an object with \"language\", \"english_name\" and \"entries\"";
        return false;
    }
    // Unknown members are rejected, so a misspelled name fails the build instead of being dropped.
    for (const auto &member : json.Members()) {
        if (member.first != "language" && member.first != "english_name" && member.first != "entries") {
            error = "unknown member \"" + member.first + "\"";
            return false;
        }
    }
    if (!text(json, "language", content.Language, "root") || !text(json, "english_name", content.EnglishName, "root"))
        return false;
    // A missing "language" leaves the field empty and fails here, because the text helper accepts
    // absence.
    if (content.Language.IsEmpty()) {
        error = "\"language\" must name the language (the menu shows it)";
        return false;
    }
    const JsonValue *entries = json.Find("entries");
    // An object without "entries" is valid and builds a file with no entries.
    if (!entries)
        return true;
    if (entries->GetType() != JsonValue::Type::Array) {
        error = "\"entries\" must be an array";
        return false;
    }
    // Keys are compared as UTF-8 text; the error names the index of the second occurrence.
    std::set<std::string> keys;
    for (size_t i = 0; i < entries->Size(); ++i) {
        const JsonValue &item = entries->Items()[i];
        const std::string where = "entries[" + std::to_string(i) + "]";
        if (item.GetType() != JsonValue::Type::Object) {
            error = where + ": must be an object";
            return false;
        }
        for (const auto &member : item.Members()) {
            // The set of allowed entry members is built once and shared by all entries.
            static const std::set<std::string> known = {"key", "source", "translated", "source_hint", "translated_hint", "kind"};
            if (!known.count(member.first)) {
                error = where + ": unknown member \"" + member.first + "\"";
                return false;
            }
        }
        LangEntry entry;
        if (!text(item, "key", entry.Key, where) || !text(item, "source", entry.Source, where) ||
            !text(item, "translated", entry.Translated, where) || !text(item, "source_hint", entry.SourceHint, where) ||
            !text(item, "translated_hint", entry.TranslatedHint, where))
            return false;
        if (entry.Key.IsEmpty()) {
            error = where + ": \"key\" must be a non-empty string";
            return false;
        }
        if (!keys.insert(entry.Key.ToUtf8()).second) {
            error = where + ": key " + JsonQuote(entry.Key.ToUtf8()) + " appears twice";
            return false;
        }
        // When "kind" is absent the entry keeps the kind LangEntry starts with. When present it
        // must be an integer from ikControl to ikNone.
        if (const JsonValue *kind = item.Find("kind")) {
            if (kind->GetType() != JsonValue::Type::Integer || kind->AsInteger() < ikControl || kind->AsInteger() > ikNone) {
                error = where + ".kind: must be an integer from 0 to 6";
                return false;
            }
            entry.Kind = static_cast<int32_t>(kind->AsInteger());
        }
        // Only an absent "source" is replaced by the key. An explicit "" stays empty, and a kind
        // given as ikText counts here because it was applied above.
        if (entry.Kind == ikText && !item.Find("source"))
            entry.Source = entry.Key;
        content.Entries.push_back(std::move(entry));
    }
    return true;
}

// Reads, parses and checks the whole source before Save, so no output is written when any entry is
// rejected.
int build(const std::string &in, const std::string &out)
{
    std::string text, error;
    if (!cliReadJsonSource(in, text, error)) {
        std::fprintf(stderr, "corvanta-cli lng build: cannot read %s: %s\n", in.c_str(), error.c_str());
        return kCliFailed;
    }
    JsonValue json;
    LangContent content;
    if (!JsonParse(text, json, error) || !contentFromJson(json, content, error)) {
        std::fprintf(stderr, "corvanta-cli lng build: %s: %s\n", in.c_str(), error.c_str());
        return kCliFailed;
    }
    if (!langfile::Save(MString::FromUtf8(out), content)) {
        std::fprintf(stderr, "corvanta-cli lng build: cannot write %s\n", out.c_str());
        return kCliFailed;
    }
    return kCliOk;
}

// Reads the Russian rules and the translated texts, merges them, and writes the result.
int merge(const std::string &russian, const std::string &texts, const std::string &out)
{
    std::string source, translations, merged, why;
    MString error;
    // Each pair binds a path to the buffer it fills, so both inputs share one read-and-report step
    // and a failure names the file that failed.
    for (const auto &[path, bytes] : {std::pair{&russian, &source}, std::pair{&texts, &translations}}) {
        if (!ReadSmallFile(MString::FromUtf8(*path), kMaxRuleSourceBytes, *bytes, error)) {
            std::fprintf(stderr, "corvanta-cli lng merge: %s: %s\n", path->c_str(), error.ToUtf8().c_str());
            return kCliFailed;
        }
    }
    // A merge failure is reported against the texts file, with the merger's reason.
    if (!MergeRuleTexts(source, translations, merged, why)) {
        std::fprintf(stderr, "corvanta-cli lng merge: %s: %s\n", texts.c_str(), why.c_str());
        return kCliFailed;
    }
    if (!WriteSmallFile(MString::FromUtf8(out), merged, error)) {
        std::fprintf(stderr, "corvanta-cli lng merge: %s\n", error.ToUtf8().c_str());
        return kCliFailed;
    }
    return kCliOk;
}

// --json is stripped before dispatch, so only dump can use it; build or merge with --json falls
// through to the usage error. Each subcommand is chosen by its name together with an exact
// argument count.
int runLng(const CliArgs &arguments)
{
    CliArgs args = arguments;
    const bool json = cliTakeFlag(args, "--json");
    if (args.size() == 2 && args[0] == "dump")
        return dump(args[1], json);
    if (args.size() == 3 && args[0] == "build" && !json)
        return build(args[1], args[2]);
    if (args.size() == 4 && args[0] == "merge" && !json)
        return merge(args[1], args[2], args[3]);
    return cliUsageError(kUsage);
}

const CliCommand lngCommand("lng", kUsage, runLng);

} // namespace
