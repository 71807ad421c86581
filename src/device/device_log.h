#pragma once
// How the link code writes to the system log. The scan's English lines go as they are; the Russian
// texts go through the interface translator first, with any number appended after translation.

#include "foundation/mstring.h"

#include <functional>

struct DeviceLog {
    std::function<void(const MString &line)> addLine;
    std::function<MString(const MString &text)> translate;

    MString Text(const MString &text) const { return translate ? translate(text) : text; }

    void Plain(const MString &line) const
    {
        if (addLine)
            addLine(line);
    }
    void Translated(const MString &text, const MString &suffix = MString()) const
    {
        if (addLine)
            addLine(Text(text) + suffix);
    }
};
