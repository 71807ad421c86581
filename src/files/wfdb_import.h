#pragma once
// Converting a PhysioNet WFDB record into a .cardio file, as opening its header (.hea) in the
// program does: the signals chosen as leads II, III and V become millivolts with each signal's
// own gain and baseline, at the record's own sampling rate and start time. Every sample is kept
// (no dead band), so the file holds exactly what the database does.

#include "foundation/mstring.h"

#include <cstdint>
#include <string>
#include <vector>

class FileBuffer;

inline constexpr const char16_t *kWfdbImportFailedText = u"Не удалось импортировать запись WFDB!";

// Which signal of the record (by its description, letter case ignored) becomes which stored lead.
struct WfdbLeadChoice {
    int Channel;        // LeadII, LeadIII or LeadV
    std::string Signal; // "MLII", "ii", "V5"
};

struct WfdbImportResult {
    MString CardioPath;  // the new file (set once it was decided)
    MString Why;         // why the import failed
    MString Note;        // imported, but worth a line in the log
    int64_t Frames = 0;  // samples per lead in the new file
    double Frequency = 0; // Hz
    std::vector<WfdbLeadChoice> Leads; // the choices made, with the signals' descriptions as the record gives them
};

// "II=MLII,III=ML3,V=V5": lead names II, III and V, each once. False, with `why`, otherwise.
bool ParseWfdbLeads(const std::string &text, std::vector<WfdbLeadChoice> &leads, std::string &why);

// The .cardio file a record is converted into: its header's path with ".cardio" appended.
MString WfdbImportTarget(const MString &recordPath);

// True for the path of a WFDB header (".hea", any letter case).
bool IsWfdbHeaderPath(const MString &path);

// Writes `target` through `view` (opened for writing on it and closed again) from the record at
// `recordPath` (its .hea, or its path without the extension). With no choices, II comes from the
// signal "II" (or "MLII", as MIT-BIH names it) and III from "III", where the record has them, and
// at least one must be found; a choice given that names a signal the record lacks is refused. False, with result.Why, when the record cannot be read; no half-made file is
// left behind then.
bool ImportWfdb(const MString &recordPath, const std::vector<WfdbLeadChoice> &leads, const MString &target,
                FileBuffer &view, WfdbImportResult &result);
