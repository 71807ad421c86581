#pragma once
// The one reader of recordings: a .cardio file (or an EDF or WFDB recording, imported into the
// .cardio file beside it) opened on a view buffer, its header checked and parsed, and what the header
// and the samples say about the record. The window, every command and the simulator's replay open
// recordings through it; messages for a person are the caller's.

#include "files/cardio_header.h"
#include "foundation/mstring.h"

#include <cstdint>

class FileBuffer;

struct CardioOpenResult {
    CardioHeader Header;
    MString CardioPath;          // the .cardio file the buffer reads: the path given, or its import's
    bool HasChest = false;       // the header says so and channel 6 holds records
    int FilterIndex = -1;        // the filter preset the record was made with; -1 when the header has none
    bool Unfinished = false;     // left by a recording that never ended (a killed program)
    int64_t DamagedTailBytes = 0; // bytes after the last record that belongs to the recording
    MString Note;                // what an import said about the file it converted
    MString Warning;             // damaged extras or a damaged tail: the rest is usable
};

// The path names an EDF file (by its extension).
bool IsEdfRecordingPath(const MString &path);

// False, with `why`, when the file is missing, is a folder, has no readable header or is not a
// .cardio file.
bool OpenCardioForReading(const MString &path, FileBuffer &buffer, CardioOpenResult &result, MString &why);

// Why a recording did not open.
struct RecordingOpenFailure {
    bool Missing = false;              // nothing at the path: nothing to say
    const char16_t *Text = nullptr;    // the program's message (untranslated)
    MString Why;                       // for the log
    MString Shown;                     // shown under Text when not empty (translate the labels' lead-in)
    MString MissingLeadLabels;         // an EDF file without leads II and III: its signals' labels
};

// Opens a .cardio file, or imports an EDF file or a WFDB record's header into the .cardio file beside
// it first and opens that. False with `failure` filled when it could not.
bool OpenRecording(const MString &path, FileBuffer &buffer, CardioOpenResult &result, RecordingOpenFailure &failure);

// "Неподдерживаемый формат файла!": a file that is not a recording we know.
inline constexpr const char16_t *kUnsupportedFormatText = u"Неподдерживаемый формат файла!";
