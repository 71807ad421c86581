// The attachment without its port: converter counts that the program's offsets and scales turn
// back into our millivolts, and the byte faults.
#include "sim/engine/sim_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace vitrelsim;

namespace {

// Channels as the program numbers them: 0 II, 1 III, 2 AI1, 3 AI2, 6 chest (raw F-C).
using Channels = std::map<int, std::vector<uint16_t>>;

// The bytes that start sampling in each variant; the Stream variant gets none, and the scale test
// still expects the device to be sampling afterwards.
std::vector<uint8_t> startCommand(WireVariant variant)
{
    if (variant == WireVariant::Legacy)
        return {code::kLegacyStartAdc, 0, 0};
    if (variant == WireVariant::Command)
        return {code::kStartAdc, 0, 0, 0, 0};
    return {};
}

// Decodes what the attachment sent, written from the wire description, not from the encoder.
Channels decode(WireVariant variant, const std::vector<uint8_t> &bytes)
{
    Channels channels;
    // The little-endian 16-bit word at i: the bytes 0x34 and 0x12 give 0x1234.
    auto le = [&](size_t i) { return uint16_t(bytes[i] | bytes[i + 1] << 8); };
    if (variant == WireVariant::Stream) {
        // Stream frames are 10 bytes: two sync bytes, a 16-bit counter, then II, III and the chest
        // lead, each a 12-bit value in the low bits of a little-endian word; a trailing partial
        // frame is ignored.
        for (size_t i = 0; i + 10 <= bytes.size(); i += 10) {
            channels[0].push_back(le(i + 4) & 0x0FFF);
            channels[1].push_back(le(i + 6) & 0x0FFF);
            channels[6].push_back(le(i + 8) & 0x0FFF);
        }
        return channels;
    }
    // Command reports are 5 bytes, a code followed by two little-endian words; codes 4, 5, 6, 7
    // and 10 map to channels 0, 1, 2, 3 and 6, and any other code is passed over.
    const std::map<int, int> commandChannels = {{4, 0}, {5, 1}, {6, 2}, {7, 3}, {10, 6}};
    for (size_t i = 0; i + 5 <= bytes.size(); i += 5) {
        const int c = bytes[i];
        // Legacy values are not masked to 12 bits: code 5 goes to II and every other code to III.
        if (variant == WireVariant::Legacy) {
            channels[c == 5 ? 0 : 1].push_back(le(i + 1)); // sample in data1
        } else if (commandChannels.count(c)) {
            // The sample is data2, bytes 3 and 4, masked to 12 bits.
            channels[commandChannels.at(c)].push_back(le(i + 3) & 0x0FFF);
        }
    }
    return channels;
}

// One variant and hardware, the channels it must send, and the offset and scale the program
// applies to each of them.
struct ScaleCase {
    const char *name;
    WireVariant variant;
    int hardware;
    // The program's converter set-up: stored = (raw + offset) * scale.
    std::map<int, std::pair<double, double>> offsetScale;
};

class ConverterScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ConverterScale, ProgramScalingGivesBackTheGeneratedMillivolts)
{
    const ScaleCase &c = GetParam();
    SimOptions o;
    o.variant = c.variant;
    o.hardware = c.hardware;
    o.rate = 1000;
    // Noise and baseline wander are switched on, so the values compared keep changing from sample
    // to sample.
    o.ecg.noiseMv = 0.02;
    o.ecg.wanderMv = 0.1;
    SimDevice device(o);
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> start = startCommand(c.variant);
    // Receiving the start command puts its acknowledgement into bytes, and that is discarded
    // before the samples are produced.
    device.receive(start.data(), start.size(), bytes);
    bytes.clear(); // the acknowledgement
    ASSERT_TRUE(device.sampling());
    constexpr size_t kSamples = 3000;
    // Produces exactly 3000 samples straight into bytes, with no port or clock involved.
    device.produce(kSamples, &bytes);
    const Channels channels = decode(c.variant, bytes);

    // A second synthesizer built from the same options and rate; the test relies on it yielding
    // the same sequence the device encoded.
    LeadSynthesizer truth(o.ecg, o.rate);
    std::vector<LeadSample> expected;
    for (size_t k = 0; k < kSamples; ++k)
        expected.push_back(truth.next());
    // Maps a channel number to the lead it carries; 6, the only other channel in the cases, is the
    // chest value.
    auto value = [](const LeadSample &s, int channel) {
        switch (channel) {
        case 0:
            return s.ii;
        case 1:
            return s.iii;
        case 2:
            return s.ai1;
        case 3:
            return s.ai2;
        default:
            return s.chest;
        }
    };

    // Exactly the listed channels must appear: hardware 1 sends only II and III, and hardware 2
    // adds the two aux channels.
    ASSERT_EQ(channels.size(), c.offsetScale.size());
    for (const auto &[channel, offsetScale] : c.offsetScale) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const std::vector<uint16_t> &raw = channels.at(channel);
        ASSERT_EQ(raw.size(), kSamples);
        const auto [offset, scale] = offsetScale;
        // Half a converter step is the most rounding can move a value: for 12 bits, (2422 - 2047)
        // / 375 = 1.0 mV, give or take 1/750 mV.
        for (size_t k = 0; k < kSamples; ++k)
            ASSERT_NEAR((raw[k] + offset) * scale, value(expected[k], channel), scale / 2 + 1e-9) << "sample " << k;
    }
}

// 12-bit leads centre on 2047 with 375 counts per mV, 10-bit leads on 512 with 290, and the aux
// channels start at 0 with 930 counts per unit.
const std::pair<double, double> k12Bit{-2047, 1 / 375.0}, k10Bit{-512, 1 / 290.0}, kAux{0, 1 / 930.0};

INSTANTIATE_TEST_SUITE_P(
    Variants, ConverterScale,
    ::testing::Values(ScaleCase{"command_hw3", WireVariant::Command, 3, {{0, k12Bit}, {1, k12Bit}, {6, k12Bit}}},
                      ScaleCase{"command_hw5", WireVariant::Command, 5, {{0, k12Bit}, {1, k12Bit}, {6, k12Bit}}},
                      ScaleCase{"command_hw2", WireVariant::Command, 2, {{0, k10Bit}, {1, k10Bit}, {2, kAux}, {3, kAux}}},
                      ScaleCase{"command_hw1", WireVariant::Command, 1, {{0, k10Bit}, {1, k10Bit}}},
                      ScaleCase{"stream", WireVariant::Stream, 3, {{0, k12Bit}, {1, k12Bit}, {6, k12Bit}}},
                      ScaleCase{"legacy", WireVariant::Legacy, 3, {{0, k10Bit}, {1, k10Bit}}}),
    [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

TEST(ElectrodesOff, ElectrodeChannelsSitOnTheTopRail)
{
    // 4095 and 1023 are the highest 12-bit and 10-bit counts, for hardware 3 and 2.
    for (const auto &[hardware, rail] : {std::pair{3, 4095}, std::pair{2, 1023}}) {
        SimOptions o;
        o.hardware = hardware;
        o.ecg.electrodesOff = true;
        SimDevice device(o);
        std::vector<uint8_t> bytes;
        // The default variant is used both to start the device and to decode its output.
        const std::vector<uint8_t> start = startCommand(o.variant);
        device.receive(start.data(), start.size(), bytes);
        bytes.clear();
        device.produce(6000, &bytes);
        for (const auto &[channel, raw] : decode(o.variant, bytes)) {
            // Only the electrode leads II, III and chest must sit at the rail; the other channels
            // are not checked.
            if (channel == 0 || channel == 1 || channel == 6) {
                for (uint16_t v : raw)
                    ASSERT_EQ(v, rail) << "hardware " << hardware << " channel " << channel;
            }
        }
        double beat = 0.0;
        // With the electrodes off, no beat is reported.
        EXPECT_FALSE(device.takeBeat(beat));
    }
}

// Stream needs no start command, so produce sends frames at once; every call builds the device
// from default options apart from the faults, and the corruption test's last check relies on that.
std::vector<uint8_t> streamBytes(double drop, double corrupt, size_t samples)
{
    SimOptions o;
    o.variant = WireVariant::Stream;
    o.faults.dropProbability = drop;
    o.faults.corruptProbability = corrupt;
    SimDevice device(o);
    std::vector<uint8_t> bytes;
    device.produce(samples, &bytes);
    return bytes;
}

TEST(ByteFaults, DropLosesWholeFramesAndKeepsTheRestInOrder)
{
    constexpr size_t kSamples = 20000;
    const std::vector<uint8_t> bytes = streamBytes(0.3, 0.0, kSamples);
    // Dropping removes whole 10-byte frames, never parts of one.
    ASSERT_EQ(bytes.size() % 10, 0u);
    const size_t frames = bytes.size() / 10;
    // With 30 % dropped, 70 % of the frames should survive; the range of 65 % to 75 % allows for
    // chance.
    EXPECT_GT(frames, kSamples * 65 / 100);
    EXPECT_LT(frames, kSamples * 75 / 100);
    // Each surviving frame is intact and one of the schedule's samples, later than the last one.
    uint64_t next = 0;
    for (size_t f = 0; f < frames; ++f) {
        ASSERT_EQ(bytes[f * 10], 0xCD);
        ASSERT_EQ(bytes[f * 10 + 1], 0xAB);
        const uint16_t counter = uint16_t(bytes[f * 10 + 2] | bytes[f * 10 + 3] << 8);
        // Sample n carries the counter n * 250000 / 3000 modulo 65536, so sample 3 carries 250;
        // the search only moves forward, so a frame out of order or off the schedule runs next to
        // the end.
        while (next < kSamples && uint16_t((next * 250000 / 3000) & 0xFFFF) != counter)
            ++next;
        ASSERT_LT(next, kSamples) << "frame " << f << " is not a scheduled sample";
        ++next;
    }
}

TEST(ByteFaults, CorruptGarblesSingleBytesAtTheAskedRate)
{
    constexpr size_t kSamples = 20000;
    const std::vector<uint8_t> clean = streamBytes(0.0, 0.0, kSamples);
    const std::vector<uint8_t> garbled = streamBytes(0.0, 0.01, kSamples);
    // Corruption replaces bytes without adding or removing any.
    ASSERT_EQ(clean.size(), garbled.size());
    size_t differing = 0;
    for (size_t i = 0; i < clean.size(); ++i)
        differing += clean[i] != garbled[i];
    // 1 % of the bytes should differ; between 0.8 % and 1.2 % is accepted.
    EXPECT_GT(differing, clean.size() * 8 / 1000);
    EXPECT_LT(differing, clean.size() * 12 / 1000);
    EXPECT_EQ(clean, streamBytes(0.0, 0.0, kSamples)); // and without faults the bytes repeat exactly
}

} // namespace
