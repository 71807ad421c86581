#pragma once
// A recording made in-process from the simulated attachment's inputs, through the path a live
// recording takes: converter counts into the input resamplers (with their offset and scale), the
// 100 ms pass through the lead filters of a preset, and the view buffer writing a .cardio file.
// No real-time waits: the passes run back to back.

#include "signal/bufproxy.h"
#include "signal/dataprocessor.h"
#include "sim/engine/device_profile.h"
#include "sim/engine/lead_synth.h"

#include <string>
#include <vector>

struct SimRecording {
    bool ok = false;
    std::vector<double> beats;  // the simulator's R peaks, on the record's own time base
    std::vector<char> kinds;    // each beat's kind: N, V or A
    double startTime = 0;       // the simulator time of the record's time 0
    double lastTime = 0;        // the record's last time
    std::vector<double> inputII; // lead II as the converter gave it, mV, one per simulator sample
};

namespace simrec {

struct SilentView : LiveViewSink {
    double clock = 0;
    double DisplayClock() const override { return clock; }
    void SetDisplayClock(double t) override { clock = t; }
    double UnitsPerPixel() const override { return 0.004; }
    void FeedLiveSample(double, double, double, double, double, double, double, double) override {}
    void UpdateHeartRateLabel(double) override {}
    void PlotFilteredSignal(const double *, const double *, const double *, const double *, int) override {}
};

struct Flags : DataPassFlags {
    bool chest = false;
    bool HasChestLead() const override { return chest; }
    bool RecordUserInputs() const override { return false; }
    bool FilterPageShown() const override { return false; }
};

} // namespace simrec

// Records `seconds` of the simulator with `options` into `path` (an empty path keeps only the
// window). `header`, when not empty, is written as the file's header at the end.
inline SimRecording RecordSimulated(const vitrelsim::EcgOptions &options, double seconds, int preset,
                                    const std::string &path, const std::vector<uint8_t> &header = {},
                                    int rate = 3000, bool chest = false)
{
    SimRecording result;
    vitrelsim::LeadSynthesizer synth(options, rate);
    const vitrelsim::AdcScale adc = vitrelsim::kAdc12Bit;

    AcquisitionResamplers resamplers;
    for (int lead : {int(LeadII), int(LeadIII), int(LeadV)})
        resamplers.input[static_cast<size_t>(lead)].SetOffsetScale(-adc.zeroCount, 1.0 / adc.countsPerMv);
    LeadFilters filters;
    filters.ApplyPreset(preset, nullptr);
    BufProxy buffers;
    if (!buffers.view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), true))
        return result;
    buffers.SelectActive(true, false);
    simrec::SilentView view;
    simrec::Flags flags;
    flags.chest = chest;
    DataProcessor processor(resamplers, filters, buffers, view, flags);

    const int perPass = rate / 10;
    const long long total = static_cast<long long>(seconds * rate);
    std::vector<double> truth;
    for (long long k = 0; k < total;) {
        for (int i = 0; i < perPass && k < total; ++i, ++k) {
            const vitrelsim::LeadSample s = synth.next();
            const double t = static_cast<double>(k) / rate;
            const uint16_t ii = adc.toCounts(s.ii);
            result.inputII.push_back((ii - adc.zeroCount) / adc.countsPerMv);
            resamplers.input[LeadII].Append(t, ii, true);
            resamplers.input[LeadIII].Append(t, adc.toCounts(s.iii), true);
            if (chest)
                resamplers.input[LeadV].Append(t, adc.toCounts(s.chest), true);
        }
        processor.RunPass();
        double beat;
        char kind;
        while (synth.takeBeatWithKind(beat, kind)) {
            truth.push_back(beat);
            result.kinds.push_back(kind);
        }
    }
    result.startTime = buffers.view.StartTime();
    result.lastTime = buffers.view.LastTime();
    for (double b : truth)
        result.beats.push_back(b - result.startTime);
    if (!header.empty() && !buffers.view.WriteHeader(header.data(), static_cast<int>(header.size())))
        return result;
    buffers.view.Close();
    result.ok = result.startTime >= 0;
    return result;
}
