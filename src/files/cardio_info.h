#pragma once
// A summary of a .cardio file for inspection without opening it in the program: its header,
// time span and how many records each stored channel has.

#include "files/cardio_header.h"
#include "foundation/mstring.h"

#include <cstdint>
#include <string>

struct CardioInfo {
    static constexpr int kStoredChannels = 7;

    CardioHeader Header;
    double FirstTime = 0;
    double LastTime = 0;
    int64_t Records[kStoredChannels] = {};
    int FilterIndex = -1; // -1 when the header has none
    bool HasChest = false;
    bool Unfinished = false; // left by a recording that never ended (a killed program)
    int64_t DamagedTailBytes = 0; // after the last record that belongs to the recording; left out
    MString Warning; // damaged extras or a damaged tail: the rest was read
};

// False, with `why`, when the file cannot be read or is not a .cardio file we know.
bool ReadCardioInfo(const MString &path, CardioInfo &info, MString &why);

// "YYYY-MM-DDTHH:MM:SS" for a day-based date-time; empty when the date is out of the years 1..9999.
std::string CardioDateIso(double date);
