#include "sim/engine/device_profile.h"

#include <algorithm>
#include <cmath>

namespace vitrelsim {

uint16_t AdcScale::toCounts(double mv) const
{
    const double counts = std::round(mv * countsPerMv) + zeroCount;
    if (!(counts > 0.0))
        return 0;
    return static_cast<uint16_t>(std::min(counts, static_cast<double>(maxCount)));
}

DeviceProfile makeDeviceProfile(const SimOptions &options)
{
    DeviceProfile p;
    p.variant = options.variant;
    switch (options.variant) {
    case WireVariant::Stream:
        // The stream variant has no commands: it is always firmware 10, hardware 5, with the chest
        // electrode, whatever was asked.
        p.firmware = 10;
        p.hardware = 5;
        p.ticksPerSecond = 250000;
        p.adc = kAdc12Bit;
        p.chest = true;
        return p;
    case WireVariant::Legacy:
        // The old firmware knows no hardware variants; the program treats it as variant 0.
        p.firmware = options.firmware >= 0 ? options.firmware : 6;
        p.hardware = 0;
        p.ticksPerSecond = p.firmware == 10 ? 250000 : 288000;
        p.adc = kAdc10Bit;
        return p;
    case WireVariant::Command:
        break;
    }
    p.firmware = options.firmware >= 0 ? options.firmware : 10;
    p.hardware = options.hardware;
    p.ticksPerSecond = p.firmware == 10 ? 250000 : 288000;
    p.adc = p.hardware > 2 ? kAdc12Bit : kAdc10Bit;
    p.chest = p.hardware == 3 || p.hardware == 5;
    p.aux = p.hardware == 2;
    p.digital = true;
    return p;
}

} // namespace vitrelsim
