#pragma once
// Opening a recording for a command: why it cannot be opened, and any warning about it (a damaged
// tail, an unfinished recording), go to stderr as "COMMAND: PATH: ...".

#include "files/cardio_open.h"

#include <cstdio>
#include <string>

// `hint` follows the reason a recording cannot be opened.
inline bool cliOpenRecording(const char *command, const std::string &path, FileBuffer &buffer,
                             CardioOpenResult &opened, const char *hint = "")
{
    MString why;
    if (!OpenCardioForReading(MString::FromUtf8(path), buffer, opened, why)) {
        std::fprintf(stderr, "%s: %s: %s%s\n", command, path.c_str(), why.ToUtf8().c_str(), hint);
        return false;
    }
    if (!opened.Warning.IsEmpty())
        std::fprintf(stderr, "%s: %s: %s\n", command, path.c_str(), opened.Warning.ToUtf8().c_str());
    return true;
}
