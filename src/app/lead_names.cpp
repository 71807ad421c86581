/*
 * Maps a lead index to its short name through a table in index order; the result is empty outside
 * 0..13.
 */
#include "app/lead_names.h"

MString LeadShortName(int index)
{
    static const char16_t *const names[kLeadCount] = {
        u"II", u"III", u"AI1", u"AI2", u"DI1",    u"DI2",     u"V",
        u"I",  u"aVR", u"aVL", u"aVF", u"I @ 0°", u"QRSDET1", u"QRSDET2",
    };
    return index >= 0 && index < kLeadCount ? MString(names[index]) : MString();
}
