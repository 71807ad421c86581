#pragma once
// What the signal path needs from the application: its system log and its translator. Handed in,
// so the signal code runs the same in the program, the command line and the tests.

#include "foundation/mstring.h"

class SignalHost {
public:
    virtual ~SignalHost() = default;
    // One line of the system log; callers translate first.
    virtual void AddLogLine(const MString &text) = 0;
    virtual MString Translate(const MString &text) const { return text; }
};
