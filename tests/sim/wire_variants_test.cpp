// The attachment's side of the three wire variants, checked from the computer's end of a real
// pseudo-terminal with frames written by hand.
#include "pty_client.h"

#include "sim/engine/wire_protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vitrelsim;
using namespace simtest;

namespace {

// Only the wire variant differs from the defaults here; each test sets any other option it needs
// before constructing SimOnPty.
SimOptions optionsFor(WireVariant variant)
{
    SimOptions o;
    o.variant = variant;
    return o;
}

::testing::AssertionResult nextReportIs(PtyClient &client, uint8_t code, uint16_t data1, uint16_t data2)
{
    // Reads exactly one report and compares all three fields. Returning an AssertionResult lets
    // EXPECT_TRUE print the received triple beside the expected one instead of a bare false.
    Report r;
    if (client.readReport(r) != PtyClient::Result::Ok)
        return ::testing::AssertionFailure() << "no report where " << int(code) << " was expected";
    if (r.code != code || r.data1 != data1 || r.data2 != data2)
        return ::testing::AssertionFailure() << "got (" << int(r.code) << ", " << r.data1 << ", " << r.data2
                                             << "), expected (" << int(code) << ", " << data1 << ", " << data2
                                             << ")";
    return ::testing::AssertionSuccess();
}

// Reads reports until the one with this code and data1 arrives; false if it never does.
bool skipUntil(PtyClient &client, uint8_t code, uint16_t data1, size_t limit = 200000)
{
    // Stops at the first failed read or after `limit` reports, so a device that keeps streaming
    // without ever sending the wanted report cannot hang the test.
    Report r;
    for (size_t i = 0; i < limit; ++i) {
        if (client.readReport(r) != PtyClient::Result::Ok)
            return false;
        if (r.code == code && r.data1 == data1)
            return true;
    }
    return false;
}

// One firmware and hardware pair of the command variant. `channels` gives the analog report codes
// in the order they arrive for each sample, `ticksPerSecond` is the counter's rate, and
// `maxSample` is the largest analog reading allowed.
struct CommandCase {
    int firmware;
    int hardware;
    std::vector<uint8_t> channels; // report codes of one sample, digital inputs aside
    uint64_t ticksPerSecond;
    uint16_t maxSample;
};

// Lets gtest describe a failing parameter by firmware and hardware instead of dumping the struct's
// bytes.
void PrintTo(const CommandCase &c, std::ostream *os) { *os << "firmware " << c.firmware << ", hardware " << c.hardware; }

class CommandVariant : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandVariant, AnswersVersionAndStreamsSamplesUntilStop)
{
    const CommandCase &c = GetParam();
    SimOptions o = optionsFor(WireVariant::Command);
    o.firmware = c.firmware;
    o.hardware = c.hardware;
    // At 250000 ticks a second and 3000 samples a second, the counter steps about 83 per sample.
    // It passes 65535 after about 5536 / 83 ≈ 67 samples.
    o.counterStart = 60000; // wraps within the first hundred samples
    SimOnPty s(o);
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();

    // The version reply carries firmware in data1 and hardware in data2. It is followed by a
    // Processed report whose data1 names the command just handled.
    ASSERT_TRUE(client.send(commandFrame(code::kVersion)));
    EXPECT_TRUE(nextReportIs(client, code::kVersion, uint16_t(c.firmware), uint16_t(c.hardware)));
    EXPECT_TRUE(nextReportIs(client, code::kProcessed, code::kVersion, 0));

    // Start is only acknowledged; the samples that follow are checked below.
    ASSERT_TRUE(client.send(commandFrame(code::kStartAdc)));
    EXPECT_TRUE(nextReportIs(client, code::kProcessed, code::kStartAdc, 0));

    bool wrapped = false;
    uint16_t previous = 0;
    for (uint64_t k = 0; k < 700; ++k) {
        // Computed from k on each pass rather than by adding to the previous value, so truncation
        // never builds up. For example, at 250000 ticks, k = 3 gives 60000 + 750000 / 3000 =
        // 60250, which is masked to 16 bits after the wrap.
        const auto counter = uint16_t((o.counterStart + k * c.ticksPerSecond / 3000) & 0xFFFF);
        std::vector<uint8_t> expected = c.channels;
        // The digital input reports follow the analog ones on samples 0, 30, 60 and so on.
        if (k % 30 == 0) { // digital inputs about 100 times a second
            expected.push_back(code::kSampleDI1);
            expected.push_back(code::kSampleDI2);
        }
        for (uint8_t channel : expected) {
            Report r;
            ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok) << "sample " << k;
            ASSERT_EQ(r.code, channel) << "sample " << k;
            ASSERT_EQ(r.data1, counter) << "sample " << k;
            // Digital inputs are 0 or 1; analog readings may go up to the case's maxSample.
            const uint16_t limit = channel == code::kSampleDI1 || channel == code::kSampleDI2 ? 1 : c.maxSample;
            ASSERT_LE(r.data2, limit) << "sample " << k << " channel " << int(channel);
        }
        // The k > 0 guard keeps the starting value of `previous` (0) from being counted as a wrap.
        wrapped = wrapped || (k > 0 && counter < previous);
        previous = counter;
    }
    // This shows the run really crossed 65535, so the & 0xFFFF in the expected counter was
    // exercised.
    EXPECT_TRUE(wrapped);

    ASSERT_TRUE(client.send(commandFrame(code::kStop)));
    // Samples already in flight may come before the stop's acknowledgement, so they are skipped.
    // After it, 300 ms of silence shows the stream has ended.
    ASSERT_TRUE(skipUntil(client, code::kProcessed, code::kStop));
    EXPECT_TRUE(client.readUntilQuiet(300ms).empty()) << "samples after the stop was acknowledged";
}

// The hardware values decide the channel list and sample ceiling. The firmware 9 and 20 cases tick
// at 288000 instead of 250000.
INSTANTIATE_TEST_SUITE_P(
    Hardware, CommandVariant,
    ::testing::Values(CommandCase{10, 3, {4, 5, 10}, 250000, 4095}, CommandCase{10, 5, {4, 5, 10}, 250000, 4095},
                      CommandCase{10, 2, {4, 5, 6, 7}, 250000, 1023}, CommandCase{10, 1, {4, 5}, 250000, 1023},
                      CommandCase{9, 3, {4, 5, 10}, 288000, 4095}, CommandCase{20, 4, {4, 5}, 288000, 4095}),
    [](const ::testing::TestParamInfo<CommandCase> &info) {
        // Gives suffixes such as firmware10_hardware3. They must be unique, so no firmware and
        // hardware pair may appear twice in the list.
        return "firmware" + std::to_string(info.param.firmware) + "_hardware" + std::to_string(info.param.hardware);
    });

TEST(CommandVariantReplies, EveryCommandIsAnsweredThenAcknowledged)
{
    SimOnPty s(optionsFor(WireVariant::Command));
    ASSERT_TRUE(s.ready()) << s.error();
    // One command with its 16-bit data word and the replies expected for it, in order.
    struct Step {
        uint8_t code;
        uint16_t data;
        std::vector<Report> replies;
    };
    // An EEPROM write's data holds the address in its high byte and the value in its low byte:
    // 0x0755 stores 0x55 at 7, and 0xFF00 stores 0 at 255, each read back next. Address 8, never
    // written, reads 0xFF, and 256 reads 0xFFFF. Writes, keepalive, code 3 and stop get only the
    // acknowledgement.
    const Step steps[] = {
        {code::kPing, 0x1234, {{code::kPing, 0x1234, 0}, {code::kProcessed, code::kPing, 0}}},
        {code::kPing, 1099, {{code::kPing, 1099, 0}, {code::kProcessed, code::kPing, 0}}},
        {code::kEepromRead, 8, {{code::kEepromRead, 8, 0xFF}, {code::kProcessed, code::kEepromRead, 0}}},
        {code::kEepromWrite, 0x0755, {{code::kProcessed, code::kEepromWrite, 0}}},
        {code::kEepromRead, 7, {{code::kEepromRead, 7, 0x55}, {code::kProcessed, code::kEepromRead, 0}}},
        {code::kEepromWrite, 0xFF00, {{code::kProcessed, code::kEepromWrite, 0}}},
        {code::kEepromRead, 255, {{code::kEepromRead, 255, 0x00}, {code::kProcessed, code::kEepromRead, 0}}},
        {code::kEepromRead, 256, {{code::kEepromRead, 256, 0xFFFF}, {code::kProcessed, code::kEepromRead, 0}}},
        {code::kKeepalive, 0, {{code::kProcessed, code::kKeepalive, 0}}},
        {3, 0, {{code::kProcessed, 3, 0}}}, // user_cmd_3: nothing to do, still acknowledged
        {code::kStop, 0, {{code::kProcessed, code::kStop, 0}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE("command " + std::to_string(step.code));
        ASSERT_TRUE(s.client().send(commandFrame(step.code, step.data)));
        for (const Report &r : step.replies)
            EXPECT_TRUE(nextReportIs(s.client(), r.code, r.data1, r.data2));
    }
    // Nothing may follow the last acknowledgement.
    EXPECT_TRUE(s.client().readUntilQuiet(200ms).empty());
}

TEST(CommandVariantReplies, CommandSplitAcrossWritesIsJoinedAndAStrayByteIsForgotten)
{
    SimOnPty s(optionsFor(WireVariant::Command));
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();
    const std::vector<uint8_t> ping = commandFrame(code::kPing, 321);
    // Sends the first two bytes on their own, so the frame has to be held until the rest comes in
    // the second write.
    ASSERT_TRUE(client.send({ping.begin(), ping.begin() + 2}));
    ASSERT_TRUE(client.send({ping.begin() + 2, ping.end()}));
    EXPECT_TRUE(nextReportIs(client, code::kPing, 321, 0));
    EXPECT_TRUE(nextReportIs(client, code::kProcessed, code::kPing, 0));

    // A lone byte with nothing after it must not shift every later command.
    ASSERT_TRUE(client.send({0x42}));
    // The lone byte gets no reply. The ping after it is answered with its own data, 777, so the
    // stray byte was dropped rather than taken as the start of the next frame.
    EXPECT_TRUE(client.readUntilQuiet(400ms).empty());
    ASSERT_TRUE(client.send(commandFrame(code::kPing, 777)));
    EXPECT_TRUE(nextReportIs(client, code::kPing, 777, 0));
}

TEST(StreamVariant, SendsSyncedTenByteFramesThatIgnoreCommands)
{
    SimOnPty s(optionsFor(WireVariant::Stream));
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();
    constexpr size_t kFrames = 2000;
    std::vector<uint8_t> bytes(kFrames * 10);
    // Half the frames are read before the commands and half after, so any effect the commands had
    // would show in the second half.
    ASSERT_EQ(client.readExact(bytes.data(), bytes.size() / 2), PtyClient::Result::Ok);
    // It has no commands: these must change nothing.
    ASSERT_TRUE(client.send(commandFrame(code::kStop)));
    ASSERT_TRUE(client.send(commandFrame(code::kVersion)));
    ASSERT_EQ(client.readExact(bytes.data() + bytes.size() / 2, bytes.size() / 2), PtyClient::Result::Ok);

    auto field = [&](size_t frame, size_t offset) {
        // A little-endian 16-bit field at `offset` within frame `frame`.
        return uint16_t(bytes[frame * 10 + offset] | bytes[frame * 10 + offset + 1] << 8);
    };
    for (size_t k = 0; k < kFrames; ++k) {
        // Each 10-byte frame is the sync bytes 0xCD 0xAB, the counter at offset 2, and three
        // readings at offsets 4, 6 and 8.
        ASSERT_EQ(bytes[k * 10], 0xCD) << "frame " << k;
        ASSERT_EQ(bytes[k * 10 + 1], 0xAB) << "frame " << k;
        // The counter starts at 0 and advances 250000 / 3000 per frame, so frame 3 reads 250.
        ASSERT_EQ(field(k, 2), uint16_t((k * 250000 / 3000) & 0xFFFF)) << "frame " << k;
        for (size_t offset : {4, 6, 8}) {
            // Each reading must fit in 12 bits.
            ASSERT_LE(field(k, offset), 0x0FFF);
            // The program drops frames that jump by more than 500 counts; a clean signal never does.
            if (k > 0) {
                ASSERT_LE(std::abs(int(field(k, offset)) - int(field(k - 1, offset))), 500) << "frame " << k;
            }
        }
    }
}

TEST(LegacyVariant, AnswersWithoutAcknowledgementsAndStartsOnlyOnItsOwnStartCode)
{
    SimOptions o = optionsFor(WireVariant::Legacy);
    // At 96 ticks a sample, the counter passes 65535 on sample 6, since 65000 + 6 × 96 = 65576.
    o.counterStart = 65000;
    SimOnPty s(o);
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();

    ASSERT_TRUE(client.send(legacyFrame(code::kVersion)));
    // The legacy version reply carries 6 in data1 and 0 in data2, with no Processed report after
    // it.
    EXPECT_TRUE(nextReportIs(client, code::kVersion, 6, 0));
    ASSERT_TRUE(client.send(legacyFrame(code::kPing, 512)));
    EXPECT_TRUE(nextReportIs(client, code::kPing, 512, 0));
    // The write gets no reply. The read of 0x10 returning 0xAB shows 0x10AB was split into address
    // 0x10 and value 0xAB.
    ASSERT_TRUE(client.send(legacyFrame(code::kEepromWrite, 0x10AB)));
    ASSERT_TRUE(client.send(legacyFrame(code::kEepromRead, 0x10)));
    EXPECT_TRUE(nextReportIs(client, code::kEepromRead, 0x10, 0xAB));
    // The command variant's start code means nothing here, and keepalive and stop say nothing.
    ASSERT_TRUE(client.send(legacyFrame(code::kStartAdc)));
    ASSERT_TRUE(client.send(legacyFrame(code::kKeepalive)));
    ASSERT_TRUE(client.send(legacyFrame(code::kStop)));
    EXPECT_TRUE(client.readUntilQuiet(400ms).empty());

    ASSERT_TRUE(client.send(legacyFrame(code::kLegacyStartAdc)));
    for (uint64_t k = 0; k < 700; ++k) {
        // Unlike the command variant, a legacy report holds the sample in data1 and the counter in
        // data2.
        const auto counter = uint16_t((o.counterStart + k * 96) & 0xFFFF); // 1/288000 s ticks at 3000 Hz
        // Each sample gives a right-channel report and then a left-channel one.
        for (uint8_t channel : {code::kLegacyRightChannel, code::kLegacyLeftChannel}) {
            Report r;
            ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok);
            ASSERT_EQ(r.code, channel) << "sample " << k;
            ASSERT_LE(r.data1, 1023) << "sample " << k; // the sample, 10 bits
            ASSERT_EQ(r.data2, counter) << "sample " << k;
        }
    }
    ASSERT_TRUE(client.send(legacyFrame(code::kStop)));
    // Any reports still arriving after the stop are accepted, as long as they are whole 5-byte
    // reports of the two channel codes.
    const std::vector<uint8_t> tail = client.readUntilQuiet(500ms);
    ASSERT_EQ(tail.size() % 5, 0u);
    for (size_t i = 0; i < tail.size(); i += 5)
        EXPECT_TRUE(tail[i] == code::kLegacyRightChannel || tail[i] == code::kLegacyLeftChannel);
}

} // namespace
