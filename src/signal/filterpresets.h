#pragma once
// The five live filter settings and the three lead filters they are applied to.

#include "signal/mrejectionfilter.h"

#include <string_view>

class SignalHost;

enum FilterPreset : int {
    FilterUltra = 0,
    Filter35Hz = 1,
    Filter75Hz = 2,
    FilterStandard = 3,
    FilterOff = 4,
};

constexpr int kFilterPresetCount = 5;
constexpr int kDefaultFilterPreset = FilterStandard;

// "Ультра", "35 Гц", ... or "Неизвестный ФНЧ" for any other index; untranslated.
std::u16string_view FilterPresetShortName(int preset);

// Replaces the filter's points with the preset's, in the order they are listed for lead II.
// False (points cleared) for an unknown preset.
bool LoadFilterPreset(MRejectionFilter &filter, int preset);

// The rejection filters of leads II, III and V, always set alike.
struct LeadFilters {
    MRejectionFilter ii;
    MRejectionFilter iii;
    MRejectionFilter v;

    // Loads the preset into II, logs "Установлен ФНЧ: " and its name, copies II's points into III
    // and V, and resets all three (samples still inside are dropped).
    void ApplyPreset(int preset, SignalHost *host);
    void ResetAll();
};
