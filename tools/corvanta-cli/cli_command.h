#pragma once
// Sub-commands of corvanta-cli register themselves: each cmd_*.cpp holds one static CliCommand.

#include <string>
#include <vector>

// Exit codes shared by every command.
enum CliExit { kCliOk = 0, kCliFailed = 1, kCliUsage = 2 };

using CliArgs = std::vector<std::string>;
using CliHandler = int (*)(const CliArgs &args);

struct CliCommand {
    CliCommand(const char *name, const char *usage, CliHandler handler);
    const char *name;
    const char *usage;
    CliHandler handler;
};

const std::vector<const CliCommand *> &cliCommands();

// Helpers for commands: the value of "--name VALUE" (or "--name=VALUE"), and whether a flag is present.
bool cliTakeOption(CliArgs &args, const std::string &name, std::string &value);
bool cliTakeFlag(CliArgs &args, const std::string &name);
int cliUsageError(const char *usage);
// A whole text that is one finite number ("12", "-0.5", "1e3").
bool cliParseNumber(const std::string &text, double &value);
