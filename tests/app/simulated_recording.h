/*
 * Generates samples from a LeadSynthesizer at 1000 Hz and collects the times and leads II, III and
 * chest into blocks stored in a FileBuffer opened on the target path. After the last sample, a
 * CardioHeader with the version, name, chest flag and optional filter index is serialized and
 * written to the buffer, which is then closed. Beat times the synthesizer reports are appended to
 * the caller's vector when one is given.
 */
#pragma once
// .cardio recordings made from the simulated attachment's ECG, with its true R peaks: the same file
// a recording of the simulator would leave, written without waiting for real time.

#include "files/cardio_header.h"
#include "foundation/mstream.h"
#include "signal/bufproxy.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "sim/engine/lead_synth.h"

#include <string>
#include <vector>

inline bool WriteSimulatedCardio(const std::string &path, const vitrelsim::EcgOptions &options, double seconds,
                                 std::vector<double> *beats = nullptr, bool withChest = false,
                                 int filterIndex = -1)
{
    constexpr double kSampleRate = 1000;
    FileBuffer buffer;
    // Fails early if the buffer cannot open or is left without a file behind it.
    if (!buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), true) ||
        !buffer.HasFile())
        return false;
    vitrelsim::LeadSynthesizer synth(options, kSampleRate);
    std::vector<double> t, ii, iii, chest;
    // The sample count truncates: 2.5 s gives 2500 samples, and 0 s gives none, in which case no
    // block is stored.
    const int n = static_cast<int>(seconds * kSampleRate);
    for (int k = 0; k < n; ++k) {
        const vitrelsim::LeadSample s = synth.next();
        t.push_back(k / kSampleRate);
        ii.push_back(s.ii);
        iii.push_back(s.iii);
        chest.push_back(s.chest);
        double beat = 0;
        // Every beat reported after this sample is taken from the synthesizer, whether or not a
        // vector was passed.
        while (synth.takeBeat(beat))
            if (beats)
                beats->push_back(beat);
        // Blocks are flushed every 200 samples and once more at the last one, so 450 samples go
        // out as 200, 200 and 50, with all leads sharing one time array.
        if (t.size() == 200 || k == n - 1) {
            const int count = static_cast<int>(t.size());
            buffer.Store(ii.data(), t.data(), count, LeadII);
            buffer.Store(iii.data(), t.data(), count, LeadIII);
            if (withChest)
                buffer.Store(chest.data(), t.data(), count, LeadV);
            t.clear(), ii.clear(), iii.clear(), chest.clear();
        }
    }
    CardioHeader header;
    header.Version = MString(kCardioVersion21);
    header.Name = MString(u"Симулятор");
    // The chest flag is written as 1 or 0 in every header, while the filter index key appears only
    // for a non-negative index.
    header.Extra.Item(MVariant(kCardioHasChestKey)).Value = MVariant(withChest ? 1 : 0);
    if (filterIndex >= 0)
        header.Extra.Item(MVariant(kCardioFilterIndexKey)).Value = MVariant(filterIndex);
    MStream bytes;
    const bool ok = SerializeCardioHeader(header, bytes) &&
                    buffer.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize()));
    // The buffer is closed whether or not the header step succeeded, and the result covers both
    // serialization and writing.
    buffer.Close();
    return ok;
}
