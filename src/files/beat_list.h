#pragma once
// The beats of one side of a detector comparison, from either kind of file a researcher has: a
// PhysioNet annotation file (.atr, .qrs, ...; sample numbers turned into seconds with the rate of
// the record's header beside it) or the JSON that `corvanta-cli beats --json` writes.

#include "foundation/mstring.h"
#include "signal/beat_comparison.h"

#include <vector>

// The JSON of detected beats is a few megabytes for a day; refuse anything far beyond.
inline constexpr int64_t kMaxBeatJsonBytes = int64_t{64} << 20;

// The comparison class of an annotation code; only meaningful for beat codes.
BeatClass WfdbBeatClass(int code);

// The header an annotation file's times refer to: "100s.atr" -> "100s.hea" in the same folder.
MString AnnotationHeaderPath(const MString &annotationPath);

// Reads the beats of `path`. For an annotation file, `rate` (Hz) when above 0, else the rate of
// the header beside it. False, with `why`, when the file or the header cannot be read or holds
// something other than beats.
bool ReadBeatList(const MString &path, double rate, std::vector<ReferenceBeat> &beats, MString &why);
