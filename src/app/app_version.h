#pragma once
// The program's version, set once by the build: the project version and, when built from a git
// checkout, that checkout's description (tag or commit, "-dirty" with uncommitted changes).

#include "foundation/mstring.h"

#include <string>

// "4.12", or "4.12 (b081664)" when built from a checkout.
std::string AppVersionString();

// "Corvanta v" and the version string: the about page and the printed reports show it.
MString AppVersionText();

// 412 for version 4.12: the number the update check compares with the published build.
int AppVersionNumber();
