#pragma once
// The fields a recording under way gives its record's writer, as the window would: live work,
// filter preset 2, a present moment to fall back on.

#include "files/cardio_file.h"

inline CardioWriteFields RecordingFields(const MString &name = MString(), double startDate = 45000.5)
{
    CardioWriteFields fields;
    fields.name = name;
    fields.startDate = startDate;
    fields.now = 44000.5;
    fields.deviceMode = true;
    fields.filterPreset = 2;
    return fields;
}

// A message or log text as written (untranslated).
inline bool Says(const CardioText &text, const char16_t *part) { return text.Text().Find(MString(part)) >= 0; }
