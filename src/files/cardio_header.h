#pragma once
// The header of a .cardio file: date, version, patient name, notes and, from version 2.1 on, a
// key tree of extras. The bytes come from any file a user hands us, so parsing checks every count.

#include "foundation/mstream.h"
#include "foundation/mstring.h"
#include "foundation/mvararray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

inline constexpr const char16_t *kCardioVersion20 = u"Cardio file v2.0";
inline constexpr const char16_t *kCardioVersion21 = u"Cardio file v2.1";

// Keys of the extras.
inline constexpr const char16_t *kCardioFilterIndexKey = u"FilterIndex";
inline constexpr const char16_t *kCardioHasChestKey = u"bHasChest";
inline constexpr const char16_t *kCardioAnnotationsKey = u"VAnnot";
// 1 while the recording is being made, 0 once it was written whole: a file left with 1 is what a
// killed program or a power cut left behind. Readers that do not know it pass it by.
inline constexpr const char16_t *kCardioUnfinishedKey = u"bUnfinished";

// Far above any real header (a few kilobytes); keeps a damaged length from asking for gigabytes.
inline constexpr int kCardioMaxHeaderBytes = 64 * 1024 * 1024;

struct CardioHeader {
    double Date = 0; // days since 30 December 1899, time of day as the fraction
    MString Version;
    MString Name;
    MString Notes;
    MVarArray Extra;
};

bool IsKnownCardioVersion(const MString &version);

// Whether a header's date names a day. Day 0 (30 December 1899) stands for none: it is what a record
// without a date holds (an import of a WFDB record without a base date).
inline bool CardioHasDate(double date) { return std::isfinite(date) && std::trunc(date) != 0; }

// Date, version, name, notes and the extras (always: what we write is version 2.1).
bool SerializeCardioHeader(const CardioHeader &header, MStream &out);

enum class CardioParse {
    Ok,
    ExtrasDamaged, // the fields are good; the extras could not be read and were left empty
    Failed,
};

// Parses header bytes into `header`; `why` says what was wrong when the result is not Ok.
CardioParse ParseCardioHeader(const uint8_t *bytes, size_t length, CardioHeader &header, MString &why);
