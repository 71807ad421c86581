/*
 * Turns modelled lead samples into device reports and command bytes into answers, sending every
 * outgoing byte through the fault injector. receive hands commands to the protocol; produce pulls
 * samples, converts each to ADC counts with a tick counter, and has the protocol encode them. Both
 * reuse scratch_ as staging, so it holds nothing between calls.
 */
#include "sim/engine/sim_device.h"

#include <algorithm>
#include <cmath>

namespace vitrelsim {
namespace {
// The digital inputs change slowly; about 100 reports a second keep the line free for the leads.
constexpr int kDigitalReportsPerSecond = 100;
} // namespace

// At 3000 Hz the digital inputs ride on every 30th sample; any rate below 100 Hz gives 0, which
// max raises to 1, so every sample carries them.
SimDevice::SimDevice(const SimOptions &options)
    : profile_(makeDeviceProfile(options)), protocol_(makeWireProtocol(profile_)),
      source_(std::make_unique<LeadSynthesizer>(options.ecg, options.rate)),
      faults_(options.faults.dropProbability, options.faults.corruptProbability, options.ecg.seed),
      rate_(options.rate), counterStart_(options.counterStart),
      digitalEvery_(static_cast<uint64_t>(std::max(1, options.rate / kDigitalReportsPerSecond)))
{
}

void SimDevice::receive(const uint8_t *data, size_t n, std::vector<uint8_t> &out)
{
    scratch_.clear();
    protocol_->receive(data, n, scratch_);
    faults_.apply(scratch_, out);
}

uint16_t SimDevice::counterOf(uint64_t k) const
{
    // Whole ticks elapsed at sample k, so the program's time base is exact to within one tick.
    const uint64_t ticks = k * profile_.ticksPerSecond / static_cast<uint64_t>(rate_);
    // The counter wraps modulo 65536 from counterStart_, e.g. start 65535 plus one tick gives 0.
    return static_cast<uint16_t>((counterStart_ + ticks) & 0xFFFF);
}

DeviceSample SimDevice::convert(const LeadSample &lead, uint64_t k) const
{
    DeviceSample s;
    s.counter = counterOf(k);
    const AdcScale &adc = profile_.adc;
    const auto rail = static_cast<uint16_t>(adc.maxCount);
    // A saturated sample pins all three leads at the ADC's top count, as electrodes off would.
    s.ii = lead.saturated ? rail : adc.toCounts(lead.ii);
    s.iii = lead.saturated ? rail : adc.toCounts(lead.iii);
    s.chest = lead.saturated ? rail : adc.toCounts(lead.chest);
    auto aux = [](double v) { return static_cast<uint16_t>(std::clamp(std::round(v * kAuxCountsPerUnit), 0.0, 1023.0)); };
    s.ai1 = aux(lead.ai1);
    s.ai2 = aux(lead.ai2);
    s.di1 = static_cast<uint16_t>(lead.di1 != 0);
    s.di2 = static_cast<uint16_t>(lead.di2 != 0);
    // Sample 0 always carries the digital inputs.
    s.withDigital = k % digitalEvery_ == 0;
    return s;
}

void SimDevice::produce(uint64_t n, std::vector<uint8_t> *out)
{
    scratch_.clear();
    for (uint64_t i = 0; i < n; ++i) {
        const LeadSample lead = source_->next();
        if (out)
            protocol_->encodeSample(convert(lead, produced_), scratch_);
        // The source and produced_ advance even when out is null, so the counter of later reports
        // reflects the lost stretch.
        ++produced_;
    }
    if (out)
        faults_.apply(scratch_, *out);
}

} // namespace vitrelsim
