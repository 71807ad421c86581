#pragma once
// MString <-> QString. Both are UTF-16, so the units are copied as they are.

#include "foundation/mstring.h"

#include <QString>

inline QString ToQString(const MString &text)
{
    return QString::fromUtf16(text.c_str(), static_cast<qsizetype>(text.Length()));
}

inline MString FromQString(const QString &text)
{
    return MString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}
