#pragma once
// Opening a .cardio file for reading outside the program's windows (the command line's analyses
// and exports): the view buffer on the file, its header checked and parsed.

#include "files/cardio_header.h"
#include "foundation/mstring.h"

class FileBuffer;

struct CardioOpenResult {
    CardioHeader Header;
    bool HasChest = false; // the header says so and channel 6 holds records
    MString Warning;       // the header's extras were damaged; the rest is usable
};

// False, with `why`, when the file is missing, has no readable header or is not a .cardio file.
bool OpenCardioForReading(const MString &path, FileBuffer &buffer, CardioOpenResult &result, MString &why);
