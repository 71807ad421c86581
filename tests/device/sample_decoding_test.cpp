// Sample reports and stream frames into time-stamped values: the counter arithmetic, the placement
// of the other channels, the digital steps, and the stream's three-frame judgement.

#include "device/acquisition_clock.h"
#include "device/device_codes.h"
#include "device/device_report.h"
#include "device/sample_data_handler.h"
#include "device/stream_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

namespace {

// Tick length the handler uses when the firmware version is 10.
constexpr double kTick10 = SampleDataHandler::kTickFirmware10;

// Fourteen inputs indexed by InputChannel, plus the clock; both are declared before handler, which
// is built on them.
struct Inputs {
    std::array<TimeInterpolator, 14> resamplers;
    AcquisitionClock clock;
    SampleDataHandler handler{clock, resamplers};

    // Drains every sample of one channel into time/value pairs; Take may return fewer than Count,
    // and only the n it reports are copied out.
    std::vector<TimeInterpolator::ATS> Take(int channel)
    {
        TimeInterpolator &r = resamplers[static_cast<size_t>(channel)];
        std::vector<double> t(static_cast<size_t>(r.Count())), v(t.size());
        const int n = r.Take(0, r.Count(), t.data(), v.data());
        std::vector<TimeInterpolator::ATS> out;
        for (int i = 0; i < n; ++i)
            out.push_back({t[static_cast<size_t>(i)], v[static_cast<size_t>(i)]});
        return out;
    }
};

TEST(SampleDataHandler, FirstLeadIISampleStartsTheClockOneTickIn)
{
    Inputs in;
    in.handler.SetFirmwareVersion(10);
    in.resamplers[3].Append(5, 5, false); // left from an earlier run
    in.handler.Handle(DeviceCode::SampleII, 1234, 0x1ABC);
    // The clock starts one tick in, not at zero, so the first sample's time equals kTick10.
    EXPECT_DOUBLE_EQ(in.clock.Elapsed(), kTick10);
    EXPECT_EQ(in.clock.Get().previousCounter, 1234);
    EXPECT_GT(in.clock.StartDateTime(), 40000.0); // a day number after 2009
    EXPECT_EQ(in.resamplers[3].Count(), 0) << "a new acquisition empties every input";
    const auto ii = in.Take(InputChannel::II);
    ASSERT_EQ(ii.size(), 1u);
    EXPECT_DOUBLE_EQ(ii[0].time, kTick10);
    EXPECT_DOUBLE_EQ(ii[0].value, 0xABC) << "only the low 12 bits are the sample";
}

struct CounterCase {
    const char *name;
    int firmware;
    std::uint16_t first, second;
    double expectedTicks; // from the first sample to the second
};

class CounterAdvance : public testing::TestWithParam<CounterCase> {};

TEST_P(CounterAdvance, AdvancesByTheCounterDifference)
{
    const CounterCase &c = GetParam();
    Inputs in;
    in.handler.SetFirmwareVersion(c.firmware);
    // Firmware 10 counts in kTick10, and every other version counts in kTickOther.
    const double tick = c.firmware == 10 ? kTick10 : SampleDataHandler::kTickOther;
    in.handler.Handle(DeviceCode::SampleII, c.first, 100);
    const double before = in.clock.Elapsed();
    in.handler.Handle(DeviceCode::SampleII, c.second, 100);
    EXPECT_NEAR(in.clock.Elapsed() - before, c.expectedTicks * tick, 1e-12);
}

// Counters are 16-bit and advance modulo 65536: 65535 to 0 is one tick, 65000 to 500 is 536 + 500
// = 1036, and an unchanged counter adds nothing.
INSTANTIATE_TEST_SUITE_P(Cases, CounterAdvance,
                         testing::Values(CounterCase{"plain", 10, 100, 183, 83},
                                         CounterCase{"wrap", 10, 65535, 0, 1},
                                         CounterCase{"wrapFar", 10, 65000, 500, 1036},
                                         CounterCase{"otherFirmware", 7, 10, 106, 96},
                                         CounterCase{"same", 10, 7, 7, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ticksFromII is the signed offset of the other channel's counter from the last lead II counter.
struct PlacementCase {
    const char *name;
    std::uint16_t leadII, other;
    double ticksFromII;
};

class OtherChannelPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(OtherChannelPlacement, IsPlacedRelativeToTheLastLeadIISample)
{
    const PlacementCase &c = GetParam();
    Inputs in;
    in.handler.SetFirmwareVersion(10);
    in.handler.Handle(DeviceCode::SampleII, c.leadII, 2047);
    in.handler.Handle(DeviceCode::SampleIII, c.other, 2000);
    in.handler.Handle(DeviceCode::SampleV, c.other, 1000);
    const auto iii = in.Take(InputChannel::III);
    const auto v = in.Take(InputChannel::V);
    ASSERT_EQ(iii.size(), 1u);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(iii[0].time, in.clock.Elapsed() + c.ticksFromII * kTick10, 1e-12);
    // Both other channels share one counter, so they get the same time.
    EXPECT_DOUBLE_EQ(v[0].time, iii[0].time);
    EXPECT_DOUBLE_EQ(iii[0].value, 2000);
}

// The offset is taken the short way round the 16-bit counter: 65530 against 3 is 65530 - 65536 - 3
// = -9 ticks, and 2 against 65530 is 2 + 65536 - 65530 = 8.
INSTANTIATE_TEST_SUITE_P(Cases, OtherChannelPlacement,
                         testing::Values(PlacementCase{"sameCounter", 500, 500, 0},
                                         PlacementCase{"justBeforeAWrap", 3, 65530, -9},
                                         PlacementCase{"justAfterAWrap", 65530, 2, 8},
                                         PlacementCase{"ahead", 1000, 1083, 83}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SampleDataHandler, OtherChannelsWaitForTheFirstLeadIISample)
{
    Inputs in;
    in.handler.Handle(DeviceCode::SampleIII, 10, 100);
    in.handler.Handle(DeviceCode::SampleV, 10, 100);
    EXPECT_EQ(in.resamplers[InputChannel::III].Count(), 0);
    EXPECT_EQ(in.resamplers[InputChannel::V].Count(), 0);
    // Before any lead II sample the clock has not started, so other channels are dropped rather
    // than placed.
    EXPECT_EQ(in.clock.Elapsed(), 0);
}

TEST(SampleDataHandler, UserInputsOnlyWhenChosenAtConnection)
{
    for (const bool record : {false, true}) {
        Inputs in;
        // With recording off, no user input gets a sample; with it on, each gets one, except DI1
        // below.
        in.handler.SetRecordUserInputs(record);
        in.handler.Handle(DeviceCode::SampleII, 10, 100);
        in.handler.Handle(DeviceCode::SampleAI1, 10, 930);
        in.handler.Handle(DeviceCode::SampleAI2, 10, 930);
        in.handler.Handle(DeviceCode::SampleDI1, 10, 1);
        in.handler.Handle(DeviceCode::SampleDI2, 10, 0);
        for (const int channel : {InputChannel::AI1, InputChannel::AI2, InputChannel::DI2})
            EXPECT_EQ(in.resamplers[static_cast<size_t>(channel)].Count(), record ? 1 : 0) << channel;
        // DI1 went from the implied 0 to 1: the old level is held until just before.
        EXPECT_EQ(in.resamplers[InputChannel::DI1].Count(), record ? 2 : 0);
    }
}

TEST(SampleDataHandler, DigitalInputsFormSteps)
{
    Inputs in;
    in.handler.SetRecordUserInputs(true);
    in.handler.SetFirmwareVersion(10);
    // Levels 0, 0, 1, 1, 0 become seven points: each change adds a point holding the old level
    // before the new one, so 0 to 1 adds a 0, and 1 to 0 adds a 1.
    const std::uint16_t levels[] = {0, 0, 1, 1, 0};
    std::uint16_t counter = 100;
    for (const std::uint16_t level : levels) {
        in.handler.Handle(DeviceCode::SampleII, counter, 2047);
        in.handler.Handle(DeviceCode::SampleDI1, counter, level);
        counter = static_cast<std::uint16_t>(counter + 100);
    }
    const auto di = in.Take(InputChannel::DI1);
    const std::vector<double> values = {0, 0, 0, 1, 1, 1, 0};
    ASSERT_EQ(di.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(di[i].value, values[i]) << i;
    EXPECT_NEAR(di[3].time - di[2].time, 0.00001, 1e-12) << "the old level ends 10 us before the new one";
}

TEST(SampleDataHandler, ResamplerScalingApplies)
{
    Inputs in;
    // Raw 2047 + 375 = 2422 becomes (2422 - 2047) / 375 = 1.0, so the handler's values pass
    // through the resampler's offset and scale.
    in.resamplers[InputChannel::II].SetOffsetScale(-2047, 1.0 / 375);
    in.handler.Handle(DeviceCode::SampleII, 1, 2047 + 375);
    EXPECT_NEAR(in.resamplers[InputChannel::II].LastValue(), 1.0, 1e-12);
}

// ---- long reports ----

TEST(LongReport, ChecksumCountsHeaderAndPayloadButNotItself)
{
    DeviceReport r;
    r.code = 200;
    r.data1 = 0x0102;
    r.length = 3;
    r.payload[0] = 10;
    r.payload[1] = 20;
    r.payload[2] = 250;
    r.checksum = 77; // ignored
    // 0x0102 counts as its two bytes, 2 and 1; 200 + 2 + 1 + 3 + 10 + 20 + 250 = 486, and 486 mod
    // 256 = 230.
    EXPECT_EQ(LongReportChecksum(r), (200 + 2 + 1 + 3 + 10 + 20 + 250) % 256);
}

// ---- stream frames ----

StreamFrame Frame(std::uint16_t counter, std::uint16_t a = 2000, std::uint16_t b = 2000, std::uint16_t c = 2000)
{
    // All three channels default to 2000, so unless given, frames differ only in their counter.
    return {counter, a, b, c};
}

// q, p and n are the oldest, middle and newest frames; accepted is whether the middle one passes.
struct WindowCase {
    const char *name;
    StreamFrame q, p, n;
    bool accepted;
};

class StreamWindowJudgement : public testing::TestWithParam<WindowCase> {};

TEST_P(StreamWindowJudgement, JudgesTheMiddleFrame)
{
    const WindowCase &c = GetParam();
    EXPECT_EQ(StreamFrameWindow::Plausible(c.q, c.p, c.n), c.accepted);
}

// The step from p to n must lie between half and twice the step from q to p: 100 then 200 passes,
// while 100 then 201 and 201 then 100 fail, and so does a standing counter. Steps wrap at 65536,
// so 65500 to 47 is 83. A channel may move 500 between neighbouring frames but not 501, and 0x1000
// to 0 is judged on all 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamWindowJudgement,
    testing::Values(WindowCase{"even", Frame(100), Frame(183), Frame(266), true},
                    WindowCase{"wrapAtMiddle", Frame(65500), Frame(47), Frame(130), true},
                    WindowCase{"wrapAtNewest", Frame(65400), Frame(65483), Frame(30), true},
                    WindowCase{"stepTwiceAsLong", Frame(0), Frame(100), Frame(300), true},
                    WindowCase{"stepMoreThanTwice", Frame(0), Frame(100), Frame(301), false},
                    WindowCase{"stepLessThanHalf", Frame(0), Frame(201), Frame(301), false},
                    WindowCase{"counterStands", Frame(5), Frame(5), Frame(10), false},
                    WindowCase{"jump500", Frame(0, 2000), Frame(83, 2500), Frame(166, 2500), true},
                    WindowCase{"jump501InB", Frame(0, 2000, 2000), Frame(83, 2000, 2501), Frame(166, 2000, 2000),
                               false},
                    WindowCase{"jumpInCAfter", Frame(0), Frame(83), Frame(166, 2000, 2000, 1499), false},
                    WindowCase{"wholeSixteenBits", Frame(0, 0x1000), Frame(83, 0x0000), Frame(166, 0x0000),
                               false}),
    [](const auto &info) { return std::string(info.param.name); });

// A byte source over a plain deque, with the same take/put-back rules as the port's ring.
class DequeSource : public StreamByteSource {
public:
    void Add(const std::vector<std::uint8_t> &bytes)
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    CCritSection &RingLock() override { return lock_; }
    std::size_t ReceivedCount() override { return bytes_.size(); }
    // Each take forgets the one before, so only bytes from the latest take can be put back.
    std::size_t TakeReceived(std::uint8_t *buffer, std::size_t size) override
    {
        std::size_t n = 0;
        taken_.clear();
        for (; n < size && !bytes_.empty(); ++n) {
            buffer[n] = bytes_.front();
            taken_.push_back(bytes_.front());
            bytes_.pop_front();
        }
        return n;
    }
    // Returns the newest taken bytes to the front in their first order: after taking A, B, C,
    // putting back 2 pushes C, then B, leaving B, C ahead of the rest. The count is capped at what
    // the last take held.
    std::size_t PutBackReceived(std::size_t size) override
    {
        size = std::min(size, taken_.size());
        for (std::size_t i = 0; i < size; ++i)
            bytes_.push_front(taken_[taken_.size() - 1 - i]);
        return size;
    }

private:
    CCritSection lock_;
    std::deque<std::uint8_t> bytes_;
    std::vector<std::uint8_t> taken_;
};

// A 10-byte frame: the 0xABCD sync word, then counter, a, b and c, two bytes each. The lone 0xCD
// the tests append is the first byte of this sync, a frame begun but not finished.
std::vector<std::uint8_t> Bytes(const StreamFrame &f)
{
    std::vector<std::uint8_t> b(10);
    WriteLe16(b.data(), 0xABCD);
    WriteLe16(b.data() + 2, f.counter);
    WriteLe16(b.data() + 4, f.a);
    WriteLe16(b.data() + 6, f.b);
    WriteLe16(b.data() + 8, f.c);
    return b;
}

struct StreamRig {
    Inputs in;
    StreamDecoder decoder{in.handler};
    DequeSource source;

    void Add(const std::vector<StreamFrame> &frames)
    {
        for (const StreamFrame &f : frames)
            source.Add(Bytes(f));
    }
};

TEST(StreamDecoder, FirstAcceptedFrameIsTheMiddleOfTheFirstThree)
{
    StreamRig rig;
    // Frame 1000 only serves as the first neighbour; 1083 is the first middle judged, at one tick,
    // and 1166 follows 83 ticks later, at 84.
    rig.Add({Frame(1000, 2100, 2200, 2300), Frame(1083, 2110, 2210, 2310), Frame(1166), Frame(1249)});
    rig.source.Add({0xCD}); // the start of a frame still on its way
    rig.decoder.Run(rig.source);
    const auto ii = rig.in.Take(InputChannel::II);
    const auto iii = rig.in.Take(InputChannel::III);
    const auto v = rig.in.Take(InputChannel::V);
    ASSERT_EQ(ii.size(), 2u) << "frames 2 and 3; the last waits for its successor";
    EXPECT_DOUBLE_EQ(ii[0].time, StreamDecoder::kTick);
    EXPECT_DOUBLE_EQ(ii[0].value, 2110);
    EXPECT_DOUBLE_EQ(iii[0].value, 2210);
    EXPECT_DOUBLE_EQ(v[0].value, 2310);
    EXPECT_NEAR(ii[1].time, 84 * StreamDecoder::kTick, 1e-12);
    EXPECT_EQ(rig.source.ReceivedCount(), 1u) << "a partial frame stays for the next run";
}

TEST(StreamDecoder, OneOutlierDropsThreeFrames)
{
    StreamRig rig;
    std::vector<StreamFrame> frames;
    for (int i = 0; i < 9; ++i)
        frames.push_back(Frame(static_cast<std::uint16_t>(i * 83), 2000, i == 4 ? 2501 : 2000));
    rig.Add(frames);
    rig.decoder.Run(rig.source);
    std::vector<double> counters;
    for (const auto &s : rig.in.Take(InputChannel::III))
        counters.push_back(s.time / StreamDecoder::kTick);
    // The last frame waits for more bytes, so frames 1..6 are judged; 3, 4 and 5 see the outlier.
    const std::vector<double> expected = {1, 84, 84 + 83 * 4};
    ASSERT_EQ(counters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(counters[i], expected[i], 1e-6) << i;
}

TEST(StreamDecoder, FindsTheSyncAfterGarbageAndCountsLongGarbage)
{
    StreamRig rig;
    // Seven junk bytes ahead of the first sync are stepped over without counting as garbage.
    rig.source.Add({0x00, 0xAB, 0xCD, 0x11, 0x22, 0x33, 0x44});
    rig.Add({Frame(10), Frame(93), Frame(176), Frame(259)});
    rig.decoder.Run(rig.source);
    EXPECT_EQ(rig.decoder.AcceptedFrames(), 1u) << "the newest frame waits for more bytes";
    EXPECT_FALSE(rig.decoder.ReceivingGarbage());

    // More than a whole garbage window of patterned bytes, enough for the decoder to raise
    // ReceivingGarbage.
    std::vector<std::uint8_t> junk(StreamDecoder::kGarbageWindowBytes + 100);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<std::uint8_t>(i * 31 + 7);
    rig.source.Add(junk);
    rig.decoder.Run(rig.source);
    EXPECT_TRUE(rig.decoder.ReceivingGarbage());
    EXPECT_LE(rig.source.ReceivedCount(), 20u) << "garbage is consumed, not left to pile up";

    std::vector<StreamFrame> good;
    // Two windows' worth of frames, at 10 bytes each, with steady 83-tick steps.
    for (int i = 0; i < 2 * static_cast<int>(StreamDecoder::kGarbageWindowBytes / 10); ++i)
        good.push_back(Frame(static_cast<std::uint16_t>(1000 + 83 * i)));
    rig.Add(good);
    rig.decoder.Run(rig.source);
    EXPECT_FALSE(rig.decoder.ReceivingGarbage()) << "a window of good frames ends the garbage";
}

TEST(StreamDecoder, AnOddGarbledByteIsNoGarbage)
{
    StreamRig rig;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 3000; ++i) {
        auto frame = Bytes(Frame(static_cast<std::uint16_t>(83 * i), 2000, 2000, 2000));
        // Every 50th frame from frame 7 has one byte flipped; since i % 50 == 7 implies i % 10 ==
        // 7, it is always byte 7, the high byte of b. That is 60 of the 3000 frames.
        if (i % 50 == 7)
            frame[static_cast<size_t>(i % 10)] ^= 0x5A;
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    rig.source.Add(bytes);
    rig.decoder.Run(rig.source);
    EXPECT_FALSE(rig.decoder.ReceivingGarbage());
    EXPECT_GT(rig.decoder.AcceptedFrames(), 2500u);
}

TEST(StreamDecoder, ResettingTheClockEmptiesTheWindow)
{
    StreamRig rig;
    rig.Add({Frame(0), Frame(83), Frame(166)});
    rig.source.Add({0xCD});
    rig.decoder.Run(rig.source);
    // Three frames and a partial one give a single accepted frame, 83.
    ASSERT_EQ(rig.in.Take(InputChannel::II).size(), 1u);
    rig.in.clock.Reset();
    // Without emptying, frame 166 would be judged against 83 and 249 and accepted. The byte
    // left over from before is stepped over on the way to the next sync.
    rig.Add({Frame(249), Frame(332), Frame(415)});
    rig.source.Add({0xCD});
    rig.decoder.Run(rig.source);
    // After the reset, 249 is again only a neighbour, so 332 alone is accepted and restarts at one
    // tick.
    const auto ii = rig.in.Take(InputChannel::II);
    ASSERT_EQ(ii.size(), 1u);
    EXPECT_DOUBLE_EQ(ii[0].time, StreamDecoder::kTick) << "332 is the first frame of the new run";
}

} // namespace
