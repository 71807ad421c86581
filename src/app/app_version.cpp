/*
 * Turns the build's version macros into a string, a display text and a comparable number.
 */
#include "app/app_version.h"

#include "corvanta_version.h"

std::string AppVersionString()
{
    return CORVANTA_VERSION_STRING;
}

MString AppVersionText()
{
    return MString(u"Corvanta v") + MString(AppVersionString());
}

int AppVersionNumber()
{
    // 4.12 gives 412; minors must stay below 100 for the order to hold.
    return CORVANTA_VERSION_MAJOR * 100 + CORVANTA_VERSION_MINOR;
}
