#pragma once
// Converting an EDF file into a .cardio file beside it (the EDF path with ".cardio" appended), so
// that it can be viewed and analysed like a recording of our own. Leads II and III are taken from
// the signals labelled exactly "II" and "III"; values become millivolts.

#include "foundation/mstring.h"

#include <cstdint>

class FileBuffer;

inline constexpr const char16_t *kEdfImportFailedText = u"Не удалось импортировать данные из EDF файла!";

struct EdfImportResult {
    MString CardioPath;    // the new file (set once it was decided)
    MString Why;           // why the import failed (for the log)
    // The file has no signals labelled II and III; `Labels` names those it has, comma-separated.
    bool MissingLeads = false;
    MString Labels;
    MString Note;          // imported, but worth a line in the log (a file that ends early)
    int64_t DataRecords = 0;
};

// The .cardio file an EDF file is converted into.
MString EdfImportTarget(const MString &edfPath);

// Millivolts per unit of an EDF physical dimension: uV 0.001, mV 1, V 1000, anything else 1.
double EdfUnitFactor(const MString &dimension);

// Writes the new file through `view` (opened for writing on it and closed again). False, with
// result.Why, when the EDF file cannot be read, lacks lead II or III, or holds no whole data
// record; no half-made file is left behind then.
bool ImportEdf(const MString &edfPath, FileBuffer &view, EdfImportResult &result);
