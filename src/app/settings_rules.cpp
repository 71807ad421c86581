#include "app/settings_rules.h"

#include "app/lead_names.h"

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
        return 300;
    }
}

int ClampFilterKind(int kind)
{
    return std::clamp(kind, 0, 4);
}

int NormalizeMarkingLead(int lead, bool hasChestLead)
{
    switch (lead) {
    case leadII:
    case leadIII:
    case leadI:
    case leadAVR:
    case leadAVL:
    case leadAVF:
    case leadI0:
        return lead;
    case leadV:
        return hasChestLead ? lead : leadI0;
    default:
        return leadI0;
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
