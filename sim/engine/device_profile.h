#pragma once
// What one simulated attachment is: the version it reports, the channels its hardware variant
// measures, how its converter turns millivolts into counts, and how fast its sample counter ticks.
// These follow what the program assumes when it sets up the converter, so that its offsets and
// scales turn our counts back into the millivolts we generated.

#include "sim/engine/sim_options.h"

#include <cstdint>

namespace vitrelsim {

struct AdcScale {
    double countsPerMv;
    int zeroCount; // the count of 0 mV
    int maxCount;  // the top rail

    uint16_t toCounts(double mv) const;
};

// 12-bit converter of hardware variants above 2 and the stream variant: 375 counts per mV around 2047.
inline constexpr AdcScale kAdc12Bit{375.0, 2047, 4095};
// 10-bit converter of hardware variants 2 and below and the legacy variant: 290 counts per mV around 512.
inline constexpr AdcScale kAdc10Bit{290.0, 512, 1023};
// Analog user inputs: 930 counts per unit on the 10-bit converter.
inline constexpr double kAuxCountsPerUnit = 930.0;

struct DeviceProfile {
    WireVariant variant = WireVariant::Command;
    int firmware = 10;
    int hardware = 3;         // reported in the version report
    uint32_t ticksPerSecond = 250000; // 4 us per count on firmware 10, 1/288000 s otherwise
    AdcScale adc = kAdc12Bit;
    bool chest = false;   // sends the chest electrode
    bool aux = false;     // sends AI1 and AI2
    bool digital = false; // sends DI1 and DI2
};

DeviceProfile makeDeviceProfile(const SimOptions &options);

} // namespace vitrelsim
