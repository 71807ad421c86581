/*
 * Turns sample reports into timed values. Lead II counters advance the shared acquisition clock by
 * the counter step times the tick. Other channels are placed by the offset of their counter from
 * the last lead II counter, and each raw value goes to its channel's resampler.
 */
#include "device/sample_data_handler.h"

#include "device/device_codes.h"

SampleDataHandler::SampleDataHandler(AcquisitionClock &clock, std::span<TimeInterpolator> inputs)
    : clock_(clock), inputs_(inputs)
{
}

void SampleDataHandler::SetFirmwareVersion(int version)
{
    // Version 10 gets a 4 µs tick; every other version gets kTickOther.
    tick_.store(version == 10 ? kTickFirmware10 : kTickOther, std::memory_order_relaxed);
}

double SampleDataHandler::TickSeconds() const { return tick_.load(std::memory_order_relaxed); }

double SampleDataHandler::AdvanceClock(std::uint16_t counter, double tick)
{
    MAutoLock lock(clock_.Lock());
    AcquisitionClock::State &s = clock_.LockedState();
    const int c = counter;
    // Zero elapsed marks a new acquisition. Setting previousCounter to c - 1 makes the first
    // sample advance one tick, and all resamplers are emptied.
    if (s.elapsed == 0) {
        s.previousCounter = c - 1;
        s.startDateTime = NowAsDayDateTime();
        for (TimeInterpolator &r : inputs_)
            r.Clear();
    }
    int advance = c - s.previousCounter;
    // Example: previous 65530 and counter 4 give -65526 + 65536 = 10 ticks.
    if (c < s.previousCounter)
        advance += 65536;
    s.elapsed += advance * tick;
    s.previousCounter = c;
    return s.elapsed;
}

void SampleDataHandler::Store(int channel, double time, double raw)
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= inputs_.size())
        return;
    inputs_[static_cast<std::size_t>(channel)].Append(time, raw, true);
}

void SampleDataHandler::Handle(std::uint8_t code, std::uint16_t data1, std::uint16_t data2)
{
    if (code < DeviceCode::SampleII || code > DeviceCode::SampleV)
        return; // 2 and 3 share the handler but carry no samples
    const double tick = TickSeconds();
    // Only the low 12 bits carry the sample.
    const double raw = data2 & 0x0FFF;
    double time;
    if (code == DeviceCode::SampleII) {
        time = AdvanceClock(data1, tick);
    } else {
        MAutoLock lock(clock_.Lock());
        const AcquisitionClock::State &s = clock_.LockedState();
        // Samples that arrive before the first lead II sample of an acquisition are dropped.
        if (s.elapsed == 0)
            return;
        int d = static_cast<int>(data1) - s.previousCounter;
        // Example: previous 65000 and data1 20 give d = -64980, below -10000, so d becomes 556
        // ticks after the last lead II sample.
        if (d > kWrapGuess)
            d -= 65536;
        else if (d < -kWrapGuess)
            d += 65536;
        time = s.elapsed + d * tick;
    }

    int channel = InputChannel::II;
    switch (code) {
    case DeviceCode::SampleII: channel = InputChannel::II; break;
    case DeviceCode::SampleIII: channel = InputChannel::III; break;
    case DeviceCode::SampleAI1: channel = InputChannel::AI1; break;
    case DeviceCode::SampleAI2: channel = InputChannel::AI2; break;
    case DeviceCode::SampleDI1: channel = InputChannel::DI1; break;
    case DeviceCode::SampleDI2: channel = InputChannel::DI2; break;
    default: channel = InputChannel::V; break;
    }
    const bool userInput = code >= DeviceCode::SampleAI1 && code <= DeviceCode::SampleDI2;
    if (userInput && !RecordUserInputs())
        return;
    if ((code == DeviceCode::SampleDI1 || code == DeviceCode::SampleDI2) &&
        static_cast<std::size_t>(channel) < inputs_.size()) {
        // A digital input is a step: hold the old level until just before the new one.
        TimeInterpolator &r = inputs_[static_cast<std::size_t>(channel)];
        const double last = r.LastValue();
        // Levels are compared as integers after adding 0.1. On a change, the old level is repeated
        // 10 µs earlier, so the resampler sees a step rather than a ramp.
        if (static_cast<int>(raw + 0.1) != static_cast<int>(last + 0.1))
            r.Append(time - 0.00001, last, false);
    }
    Store(channel, time, raw);
}
