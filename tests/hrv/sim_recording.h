#pragma once
// Recordings for the HRV and export tests, made in-process by the simulator's ECG engine and
// written as .cardio files the way the program writes them: samples through the record buffer,
// then the header. The true R-peak times come back for comparison.

#include "files/cardio_header.h"
#include "foundation/mstream.h"
#include "signal/filebuffer.h"
#include "sim/engine/lead_synth.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

struct SimRecordingPlan {
    double seconds = 60;
    double heartRate = 75;
    double hrvSd = 0;      // s
    double lfHf = 0.5;
    double axisDegrees = 60;
    double noiseMv = 0.01;
    double sampleRate = 1000;
    bool chest = false;        // the header says the chest electrode was on
    bool chestRecords = false; // store its channel (with or without the header saying so)
    bool inputs = false;   // store AI1, AI2, DI1, DI2
    uint64_t seed = 7;
    // Chest-electrode notes: whole second of the record -> where the electrode was put.
    std::vector<std::pair<int32_t, MString>> chestNotes;
};

// False when the file could not be written. `beats` gets the true R-peak times (s).
inline bool WriteSimRecording(const std::string &path, const SimRecordingPlan &plan, std::vector<double> *beats = nullptr)
{
    vitrelsim::EcgOptions ecg;
    ecg.heartRate = plan.heartRate;
    ecg.hrvSd = plan.hrvSd;
    ecg.lfHfRatio = plan.lfHf;
    ecg.axisDegrees = plan.axisDegrees;
    ecg.noiseMv = plan.noiseMv;
    ecg.seed = plan.seed;
    vitrelsim::LeadSynthesizer synth(ecg, plan.sampleRate);

    FileBuffer buffer;
    if (!buffer.Open(2'000'000, 7, MString::FromUtf8(path), true) || !buffer.HasFile())
        return false;
    constexpr int kBatch = 200;
    constexpr int kChannels = 7;
    std::vector<double> values[kChannels], times;
    const auto total = static_cast<long long>(plan.seconds * plan.sampleRate);
    for (long long k = 0; k < total;) {
        times.clear();
        for (auto &v : values)
            v.clear();
        for (int i = 0; i < kBatch && k < total; ++i, ++k) {
            const vitrelsim::LeadSample s = synth.next();
            times.push_back(static_cast<double>(k) / plan.sampleRate);
            values[0].push_back(s.ii);
            values[1].push_back(s.iii);
            values[2].push_back(s.ai1);
            values[3].push_back(s.ai2);
            values[4].push_back(s.di1);
            values[5].push_back(s.di2);
            values[6].push_back(s.chest);
        }
        for (int c = 0; c < kChannels; ++c) {
            const bool wanted = c < 2 || (c == 6 && plan.chestRecords) || (c >= 2 && c <= 5 && plan.inputs);
            if (wanted && !buffer.Store(values[c].data(), times.data(), static_cast<int>(times.size()), c))
                return false;
        }
    }
    double beat = 0;
    while (synth.takeBeat(beat))
        if (beats)
            beats->push_back(beat);

    CardioHeader header;
    header.Date = 46000.5;
    header.Version = MString(kCardioVersion21);
    header.Name = MString(u"Тест");
    header.Extra.Item(MVariant(kCardioHasChestKey)).Value = MVariant(plan.chest ? 1 : 0);
    if (!plan.chestNotes.empty()) {
        MVarArray &notes = header.Extra.Item(MVariant(kCardioAnnotationsKey));
        for (const auto &[second, text] : plan.chestNotes)
            notes.Item(MVariant(second)).Value = MVariant(text);
    }
    MStream bytes;
    if (!SerializeCardioHeader(header, bytes))
        return false;
    const bool written = buffer.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize()));
    buffer.Close();
    return written;
}
