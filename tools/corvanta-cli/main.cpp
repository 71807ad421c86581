// corvanta-cli: the engine without a window. Results on stdout, log and progress on stderr.
#include "cli_command.h"

#include "app/app_version.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// A function-local static, so the CliCommand objects in other files can register themselves during
// static initialisation whichever file is initialised first.
std::vector<const CliCommand *> &registry()
{
    static std::vector<const CliCommand *> commands;
    return commands;
}

// Laid out as manual-page tools read help: each command's name, two spaces, then its arguments,
// with further forms of a command below its arguments.
void printUsage(FILE *out)
{
    std::fprintf(out, "Usage: corvanta-cli COMMAND [options]\n\n"
                      "Records, inspects, converts and analyses electrocardiograms without a window.\n"
                      "Results go to stdout (--json gives one JSON document), log lines and progress to\n"
                      "stderr. Times are seconds on the recording's own time base (0 = its first sample).\n"
                      "\nCommands:\n");
    // Commands appear in the order they registered.
    for (const CliCommand *c : cliCommands()) {
        std::string usage = c->usage;
        const std::string name = c->name;
        // The usage strings repeat the command's name, so "tree dump FILE | …" is shown as "dump
        // FILE | …" beside the padded name "tree".
        if (usage.rfind(name + " ", 0) == 0)
            usage.erase(0, name.size() + 1);
        size_t at = 0;
        bool first = true;
        // "<=" makes an empty usage still print one line, and it prints every '\n'-separated line,
        // including an empty last one after a trailing newline; leading spaces of each line are
        // dropped.
        while (at <= usage.size()) {
            const size_t end = std::min(usage.find('\n', at), usage.size());
            const std::string line = usage.substr(at, end - at);
            const size_t text = line.find_first_not_of(' ');
            std::fprintf(out, "  %-12s  %s\n", first ? name.c_str() : "",
                         text == std::string::npos ? "" : line.c_str() + text);
            first = false;
            at = end + 1;
        }
    }
    std::fprintf(out, "\nExit status:\n"
                      "  0  done\n"
                      "  1  the work could not be done; a message on stderr says why\n"
                      "  2  a usage error\n"
                      "\nEnvironment:\n"
                      "  CORVANTA_APPDATA       settings and log folder (default ~/.config/Corvanta/)\n"
                      "  CORVANTA_DATA          data folder (default <exe dir>/../share/corvanta/ when\n"
                      "                         installed, else <exe dir>/data/)\n"
                      "  CORVANTA_SERIAL_PORTS  extra serial device paths, colon-separated, tried first\n");
}
} // namespace

CliCommand::CliCommand(const char *n, const char *u, CliHandler h) : name(n), usage(u), handler(h)
{
    registry().push_back(this);
}

const std::vector<const CliCommand *> &cliCommands() { return registry(); }

// Takes only the first match, written as "--name value" or "--name=value"; with {"a", "--from",
// "5"}, value becomes "5" and args becomes {"a"}. A name given last without a value is not taken
// and stays in args.
bool cliTakeOption(CliArgs &args, const std::string &name, std::string &value)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) {
            value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return true;
        }
        if (args[i].rfind(name + "=", 0) == 0) {
            value = args[i].substr(name.size() + 1);
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

// Only the first occurrence is removed, so a repeated flag leaves a copy behind for the caller's
// leftover-argument check.
bool cliTakeFlag(CliArgs &args, const std::string &name)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

// The whole text must parse: leading spaces, a '+', trailing characters and an empty string are
// refused, and "inf" and "nan", which from_chars accepts, fail the isfinite test.
bool cliParseNumber(const std::string &text, double &value)
{
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

int cliUsageError(const char *usage)
{
    std::fprintf(stderr, "usage: corvanta-cli %s\n", usage);
    return kCliUsage;
}

int main(int argc, char **argv)
{
    // Past a file size limit a write fails and is reported like a full disk, rather than the
    // signal ending the program with the file half written.
    std::signal(SIGXFSZ, SIG_IGN);
    // Running with no command prints usage to stderr with exit status 2; asking for help
    // explicitly prints it to stdout with 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? kCliUsage : kCliOk;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("corvanta-cli %s\n", AppVersionString().c_str());
        return kCliOk;
    }
    for (const CliCommand *c : cliCommands()) {
        if (!std::strcmp(c->name, argv[1]))
            return c->handler(CliArgs(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "corvanta-cli: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return kCliUsage;
}
