#pragma once
// The desktop program's command line: "-sd=FOLDER", "-sf=NAME" or the path of a recording to open.
// Deciding what to do is a pure function; the main window carries it out.

#include "foundation/mstring.h"

#include <functional>

struct CommandLineAction {
    enum Kind {
        None,
        SaveFolder,   // "-sd=": the dialogs start in value; live work
        SaveFileName, // "-sf=": the save dialog proposes value; live work, connect at once
        OpenFile,     // value names an existing .cardio/.edf file: open it
    };
    Kind kind = None;
    MString value;
    // A file to open stays in the command line until the cardiogram page has been shown for it.
    bool keepCommandLine = false;
};

// The arguments after the program name joined by single spaces, every '"' removed.
MString CommandLineFromArgs(int argc, const char *const *argv);

// Options are found in any letter case; their value is taken as given, trimmed.
CommandLineAction ParseCommandLine(const MString &commandLine,
                                   const std::function<bool(const MString &)> &fileExists);

// True when the command line names a recording (".cardio" or ".edf" from position 6 on).
bool CommandLineNamesRecording(const MString &commandLine);
// True when ".cardio" occurs from position 6 on.
bool CommandLineNamesCardio(const MString &commandLine);
