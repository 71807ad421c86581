#pragma once
// Turns the attachment's sample reports into time-stamped values in the input resamplers. Lead II
// reports carry the counter that advances the acquisition clock; the other channels are placed
// relative to it. The command link, the legacy link and the stream decoder all end here, each from
// its own thread; the clock and every resampler take their own locks.

#include "device/acquisition_clock.h"
#include "signal/timeinterpolator.h"

#include <atomic>
#include <cstdint>
#include <span>

class SampleDataHandler {
public:
    static constexpr double kTickFirmware10 = 4e-6;
    static constexpr double kTickOther = 3.4722222222222224e-6;
    // Counter differences beyond this are taken as a wrap of the other channel's counter.
    static constexpr int kWrapGuess = 10000;

    // inputs: the input resamplers; the first seven are fed (II, III, AI1, AI2, DI1, DI2, V), all
    // are emptied when a new acquisition starts.
    SampleDataHandler(AcquisitionClock &clock, std::span<TimeInterpolator> inputs);

    // Set when a connection is made.
    void SetFirmwareVersion(int version);
    double TickSeconds() const;
    void SetRecordUserInputs(bool record) { recordUserInputs_.store(record, std::memory_order_relaxed); }
    bool RecordUserInputs() const { return recordUserInputs_.load(std::memory_order_relaxed); }

    // A report of codes 2 to 10 in the command protocol's layout: data1 counter, data2 sample.
    void Handle(std::uint8_t code, std::uint16_t data1, std::uint16_t data2);

    // Advances the clock for a lead II counter with the given tick; returns the sample time.
    double AdvanceClock(std::uint16_t counter, double tick);
    // Appends a raw value to one channel (scaled by the resampler).
    void Store(int channel, double time, double raw);
    std::uint64_t ClockGeneration() const { return clock_.Generation(); }

private:
    AcquisitionClock &clock_;
    std::span<TimeInterpolator> inputs_;
    std::atomic<double> tick_{kTickOther};
    std::atomic<bool> recordUserInputs_{false};
};
