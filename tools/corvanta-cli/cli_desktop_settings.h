#pragma once
// The desktop program's own Application for a command: its settings file is named after the
// program ("corvanta.bin"), not after corvanta-cli, so a command reads what the window stored.
#include "app/application.h"

inline ApplicationOptions cliDesktopOptions()
{
    ApplicationOptions options;
    options.ExecutablePath = ExecutablePath();
    const int slash = options.ExecutablePath.Find(u"/corvanta-cli");
    if (slash >= 0)
        options.ExecutablePath = options.ExecutablePath.Mid(0, slash) + u"/corvanta";
    return options;
}
