#pragma once
// Short names of the lead indices, as the leads boxes and the marking-lead box list them.
// Untranslated: callers pass them through the interface translator.

#include "foundation/mstring.h"

inline constexpr int kLeadCount = 14; // 0 II .. 13 QRSDET2
inline constexpr int kLeadNone = 14;  // "no lead": the mask bit that keeps a mask non-zero

enum LeadIndex {
    leadII = 0,
    leadIII = 1,
    leadAI1 = 2,
    leadAI2 = 3,
    leadDI1 = 4,
    leadDI2 = 5,
    leadV = 6,
    leadI = 7,
    leadAVR = 8,
    leadAVL = 9,
    leadAVF = 10,
    leadI0 = 11,
};

// Empty outside 0..13.
MString LeadShortName(int index);

constexpr int LeadMaskBit(int index)
{
    return static_cast<int>(1u << (static_cast<unsigned>(index) % 32u));
}
constexpr bool LeadMaskHas(int mask, int index)
{
    return (mask & LeadMaskBit(index)) != 0;
}
