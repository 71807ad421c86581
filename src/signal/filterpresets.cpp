/*
 * Maps filter preset numbers to short display names and loads each preset's gain curve into a
 * rejection filter as frequency–gain points. ApplyPreset loads the curve into lead ii, logs the
 * change through the host when one is given, then copies ii's points into iii and v and resets all
 * three.
 */
#include "signal/filterpresets.h"

#include "signal/signalhost.h"

#include <array>

namespace {

constexpr std::array<std::u16string_view, kFilterPresetCount> kShortNames = {
    u"Ультра", u"35 Гц", u"75 Гц", u"Стандарт", u"Выключен"};

} // namespace

std::u16string_view FilterPresetShortName(int preset)
{
    // An out-of-range preset gets a fallback name instead of indexing past the array.
    if (preset < 0 || preset >= kFilterPresetCount)
        return u"Неизвестный ФНЧ";
    return kShortNames[static_cast<size_t>(preset)];
}

bool LoadFilterPreset(MRejectionFilter &filter, int preset)
{
    filter.ClearPoints();
    auto zero = [&](double f) { filter.AddPoint(f, 0.0); };
    auto one = [&](double f) { filter.AddPoint(f, 1.0); };
    switch (preset) {
    case FilterUltra:
        zero(20), one(30);
        break;
    case Filter35Hz:
        zero(32), one(35);
        break;
    case Filter75Hz:
        zero(40), one(45), one(55), zero(60), zero(72), one(80);
        break;
    case FilterStandard:
        // Mains at 50 Hz and its harmonics up to 200 Hz.
        for (int k = 1; k <= 4; ++k) {
            // For k = 2 the points are gain 0 at 85 Hz, 1 at 90 and 110 Hz, and 0 at 115 Hz.
            zero(45.0 * k - 5), one(45.0 * k), one(55.0 * k), zero(55.0 * k + 5);
        }
        one(235);
        break;
    case FilterOff:
        zero(1500);
        break;
    default:
        return false;
    }
    // Every known preset ends at gain 1 at 100000 Hz; an unknown preset returns false before this
    // point.
    one(100000);
    return true;
}

void LeadFilters::ApplyPreset(int preset, SignalHost *host)
{
    LoadFilterPreset(ii, preset);
    if (host) {
        host->AddLogLine(host->Translate(MString(u"Установлен ФНЧ: ")) +
                         host->Translate(MString(FilterPresetShortName(preset))));
    }
    // The three leads end up with the same points as ii.
    for (MRejectionFilter *other : {&iii, &v}) {
        other->ClearPoints();
        for (const MFilterFFT::GainPoint &p : ii.Points())
            other->AddPoint(p.frequency, p.gain);
    }
    ResetAll();
}

void LeadFilters::ResetAll()
{
    ii.Reset();
    iii.Reset();
    v.Reset();
}
