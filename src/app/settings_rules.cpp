/*
 * Maps stored option values onto the sets the program offers; each function falls back to a fixed
 * value for anything outside its set.
 */
#include "app/settings_rules.h"

#include "signal/leads.h"

#include <algorithm>

int NormalizeVsrDuration(int seconds)
{
    switch (seconds) {
    case 60:
    case 180:
    case 300:
    case 600:
        return seconds;
    default:
        // Any other stored duration, for example 120, reads as 300.
        return 300;
    }
}

int ClampFilterKind(int kind)
{
    // For example 7 becomes 4 and -1 becomes 0.
    return std::clamp(kind, 0, 4);
}

int NormalizeMarkingLead(int lead, bool hasChestLead)
{
    switch (lead) {
    case LeadII:
    case LeadIII:
    case LeadI:
    case LeadAVR:
    case LeadAVL:
    case LeadAVF:
    case LeadI0:
        return lead;
    case LeadV:
        return hasChestLead ? lead : LeadI0;
    default:
        return LeadI0;
    }
}

int RecordDelayItem(int seconds)
{
    switch (seconds) {
    case 5:
        return 0;
    case 10:
        return 1;
    case 15:
        return 2;
    default:
        return -1;
    }
}
