// corvanta-cli: the engine without a window. Results on stdout, log and progress on stderr.
#include "cli_command.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
std::vector<const CliCommand *> &registry()
{
    static std::vector<const CliCommand *> commands;
    return commands;
}

void printUsage(FILE *out)
{
    std::fprintf(out, "usage: corvanta-cli COMMAND [options]\n\ncommands:\n");
    for (const CliCommand *c : cliCommands())
        std::fprintf(out, "  %s\n", c->usage);
}
} // namespace

CliCommand::CliCommand(const char *n, const char *u, CliHandler h) : name(n), usage(u), handler(h)
{
    registry().push_back(this);
}

const std::vector<const CliCommand *> &cliCommands() { return registry(); }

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
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? kCliUsage : kCliOk;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("corvanta-cli 4.12\n");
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
