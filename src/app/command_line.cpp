/*
 * Turns the program's arguments into one line and decides from it what the main window should do.
 * CommandLineFromArgs joins the arguments. ParseCommandLine searches a lowercase copy for "-sd="
 * and then "-sf=", and cuts the value out of the original line so its letter case is kept. Failing
 * both, it treats the whole trimmed line as the path of a recording, but only when the line
 * contains ".cardio", ".edf" or ".hea" from position 6 on and the file exists.
 */
#include "app/command_line.h"

namespace
{

// Earlier positions would be a drive or folder prefix too short to hold a file name.
constexpr int kFirstExtensionPosition = 6;

// The search starts at position 6, so "c:\a.edf", whose ".edf" begins at position 4, does not
// count as naming a recording.
bool HasExtensionFrom6(const MString &lower, const char16_t *extension)
{
    return lower.Find(extension, kFirstExtensionPosition) >= 0;
}

MString ValueAfter(const MString &commandLine, int optionAt, int optionLength)
{
    // The value runs from just after the option to the end of the line and is then trimmed. For
    // "-sd=C:\Rec x" at position 0 with length 4, it starts at 4 and gives "C:\Rec x".
    const int start = optionAt + optionLength;
    return commandLine.Mid(start, static_cast<int>(commandLine.Length()) - start).Trim();
}

} // namespace

MString CommandLineFromArgs(int argc, const char *const *argv)
{
    MString line;
    // Starts at 1 to skip the program name; the separating space goes before every argument except
    // the first.
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += u' ';
        line += MString(argv[i]);
    }
    return line.Replace(u"\"", u"", true);
}

bool CommandLineNamesCardio(const MString &commandLine)
{
    return HasExtensionFrom6(commandLine.LowerCopy(), u".cardio");
}

bool CommandLineNamesRecording(const MString &commandLine)
{
    const MString lower = commandLine.LowerCopy();
    return HasExtensionFrom6(lower, u".cardio") || HasExtensionFrom6(lower, u".edf") ||
           HasExtensionFrom6(lower, u".hea");
}

CommandLineAction ParseCommandLine(const MString &commandLine,
                                   const std::function<bool(const MString &)> &fileExists)
{
    CommandLineAction action;
    const MString lower = commandLine.LowerCopy();

    // "-sd=" is tested before "-sf=", so a line holding both options is taken as a save folder.
    if (const int at = lower.Find(u"-sd="); at >= 0) {
        action.kind = CommandLineAction::SaveFolder;
        action.value = ValueAfter(commandLine, at, 4);
        return action;
    }
    if (const int at = lower.Find(u"-sf="); at >= 0) {
        action.kind = CommandLineAction::SaveFileName;
        action.value = ValueAfter(commandLine, at, 4);
        return action;
    }
    if (CommandLineNamesRecording(commandLine)) {
        MString path = commandLine.Trim();
        const int length = static_cast<int>(path.Length());
        // Only one trailing slash or backslash is cut off before the existence test.
        if (length > 0 &&
            (path[static_cast<size_t>(length - 1)] == u'\\' || path[static_cast<size_t>(length - 1)] == u'/'))
            path = path.Mid(0, length - 1).Trim();
        // A line that names a recording which does not exist, or is empty after trimming, leaves
        // the action at None.
        if (!path.IsEmpty() && fileExists(path)) {
            action.kind = CommandLineAction::OpenFile;
            action.value = path;
            action.keepCommandLine = true;
        }
    }
    return action;
}
