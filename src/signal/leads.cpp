/*
 * Maps each lead index to a short and a long display name. The text functions read one fixed table
 * by index and return an empty view outside it; the MString functions wrap those views and pass
 * them through the host's translator when there is a host.
 */
#include "signal/leads.h"

#include "signal/signalhost.h"

namespace {

struct LeadNames {
    std::u16string_view shortName;
    std::u16string_view longName;
};

// Rows are read by index, so their order must follow LeadIndex.
constexpr std::array<LeadNames, kLeadCount> kNames = {{
    {u"II", u"II отведение (F-R)"},
    {u"III", u"III отведение (F-L)"},
    {u"AI1", u"AI 1"},
    {u"AI2", u"AI 2"},
    {u"DI1", u"DI 1"},
    {u"DI2", u"DI 2"},
    {u"V", u"V (доп. электрод)"},
    {u"I", u"I отведение (L-R)"},
    {u"aVR", u"aVR"},
    {u"aVL", u"aVL"},
    {u"aVF", u"aVF"},
    {u"I @ 0°", u"I отведение к 0°"},
    {u"QRSDET1", u"QRSDET1"},
    {u"QRSDET2", u"QRSDET2"},
}};

} // namespace

std::u16string_view LeadShortNameText(int index)
{
    return index >= 0 && index < kLeadCount ? kNames[static_cast<size_t>(index)].shortName : std::u16string_view{};
}

std::u16string_view LeadLongNameText(int index)
{
    return index >= 0 && index < kLeadCount ? kNames[static_cast<size_t>(index)].longName : std::u16string_view{};
}

namespace {

MString Translated(std::u16string_view text, const SignalHost *host)
{
    MString name(text);
    // With no host, or an empty name from an out-of-range index, the translator is skipped and the
    // text comes back unchanged.
    return host && !name.IsEmpty() ? host->Translate(name) : name;
}

} // namespace

MString LeadShortName(int index, const SignalHost *host) { return Translated(LeadShortNameText(index), host); }
MString LeadLongName(int index, const SignalHost *host) { return Translated(LeadLongNameText(index), host); }
