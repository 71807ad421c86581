#pragma once
// MString <-> QString (both UTF-16, so the units are copied as they are), and the small helpers every
// window builds its widgets with.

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

// A literal of the system's own texts (they are UTF-16 in the source).
inline QString Q(const char16_t *text) { return QString::fromUtf16(text); }

// The object named for the translator and the tests, handed back for chaining.
template <typename T> T *Named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}
