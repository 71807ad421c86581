// The command-protocol link against the simulated attachment on a pseudo-terminal: opening with
// the link test, the version and eeprom replies, samples after "startadc", malformed and unknown
// reports, and a line that dies or turns to garbage.

#include "device/acquisition_clock.h"
#include "device/device_codes.h"
#include "device/device_commands.h"
#include "device/sample_data_handler.h"
#include "device_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>

namespace {

using namespace devtest;
using vitrelsim::WireVariant;

// Lays out a five-byte report: the code byte, then data1 in bytes 1 and 2 and data2 in bytes 3 and
// 4, each written by WriteLe16. For example, Report(DeviceCode::Ping, 4321, 0) is the ping code,
// 4321 and two zero bytes.
std::vector<std::uint8_t> Report(std::uint8_t code, std::uint16_t data1, std::uint16_t data2)
{
    std::vector<std::uint8_t> r(5);
    r[0] = code;
    WriteLe16(r.data() + 1, data1);
    WriteLe16(r.data() + 3, data2);
    return r;
}

// A command link on a simulator, with the sample commands registered as the program does.
struct CommandRig {
    // The link gets its port paths from the simulator's resolver, so the port number that Open
    // sets leads to the simulated terminal.
    explicit CommandRig(vitrelsim::SimOptions options) : sim(std::move(options)), link(sim.Resolver())
    {
        link.SetBaudRate(576000);
        // Registers every code from StartAdc up to LastUserCommand inclusive, and each one passes
        // code, data1 and data2 to the sample handler. Only StartAdc gets the name "startadc",
        // which the tests look up by name. The others are named "user_cmd_" followed by the code.
        for (std::uint8_t code = DeviceCode::StartAdc; code <= DeviceCode::LastUserCommand; ++code) {
            link.RegisterCommand(
                code, [this](const DeviceReport &r) { handler.Handle(r.code, r.data1, r.data2); },
                code == DeviceCode::StartAdc ? MString(u"startadc") : MString(u"user_cmd_") + MString(int(code)),
                u"additional device command");
        }
    }
    // The port number must be set before Open, because Open asks the resolver for that number's
    // path.
    bool Open()
    {
        link.SetPortNumber(1);
        return link.Open();
    }

    std::array<TimeInterpolator, 14> inputs;
    AcquisitionClock clock;
    SampleDataHandler handler{clock, inputs};
    SimPort sim;
    // Members are destroyed in reverse order, so the link goes first. After that, no registered
    // lambda can reach the handler, the clock or the inputs.
    DeviceCommands link;
};

TEST(CommandLink, OpensAnswersAndAcknowledges)
{
    // The 10 and 3 passed to SimFor are the version and hardware variant that the expectations
    // below read back.
    CommandRig rig(SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.Open());
    EXPECT_TRUE(rig.link.IsConnected());
    EXPECT_GE(rig.link.PingEcho(), -1);
    EXPECT_EQ(rig.link.QueryVersion(), 10);
    EXPECT_EQ(rig.link.HardwareVariant(), 3);
    // Polled, because acknowledgements come in asynchronously after the opening exchange.
    EXPECT_TRUE(Eventually([&] { return rig.link.Acknowledgements() > 0; })) << "every command is acknowledged";

    // eeprom: write 0x5A at address 17, then read it back.
    EXPECT_EQ(rig.link.SendCommandByName(u"eewrite", (17 << 8) | 0x5A), 1);
    // The eewrite before this line packs the address into the high byte and the value into the low
    // byte: (17 << 8) | 0x5A is 0x115A. The read takes only the address.
    EXPECT_EQ(rig.link.SendCommandByName(u"eeread", 17), 1);
    // The eeprom reply arrives asynchronously, so the test waits for the address to become 17
    // before it reads the data.
    EXPECT_TRUE(Eventually([&] { return rig.link.EepromAddress() == 17; }));
    EXPECT_EQ(rig.link.EepromData(), 0x5A);

    // SendCommandByName returns 1 when a command went out and 0 when the name is unknown or the
    // link is closed.
    EXPECT_EQ(rig.link.SendCommandByName(u"nosuchcommand"), 0);
    EXPECT_EQ(rig.link.SendCommandByName(u"Ver"), 0) << "names compare exactly";
    EXPECT_TRUE(rig.link.Close());
    EXPECT_FALSE(rig.link.IsConnected());
    EXPECT_EQ(rig.link.SendCommandByName(u"ver"), 0) << "a closed link sends nothing";
}

TEST(CommandLink, RegisteringACodeAgainReplacesIt)
{
    // A link that was never opened still accepts registrations and lookups by name and by code.
    DeviceCommands link;
    link.RegisterCommand(7, {}, u"first", u"a");
    link.RegisterCommand(7, {}, u"second", u"b");
    // Registering code 7 a second time also drops the first name, so "first" no longer resolves.
    EXPECT_FALSE(link.FindCommand(u"first"));
    ASSERT_TRUE(link.FindCommand(7));
    EXPECT_EQ(link.FindCommand(7)->name, MString(u"second"));
    // "ver" is found even though this test never registers it, so the link comes with commands of
    // its own.
    EXPECT_EQ(link.FindCommand(u"ver")->help, MString(u"возвращает пользователю версию прошивки устройства"));
}

TEST(CommandLink, NothingOnThePortMeansNoLink)
{
    // The resolver maps every port number to a path that does not exist, so Open finds nothing to
    // open.
    DeviceCommands link([](int) { return std::string("/nonexistent/vitrel"); });
    link.SetPortNumber(1);
    EXPECT_FALSE(link.Open());
    // 2 is the POSIX ENOENT error number for a missing file, which the link keeps after the failed
    // open.
    EXPECT_EQ(link.LastOpenError(), 2);
    EXPECT_FALSE(link.IsConnected());
}

class VersionReported : public testing::TestWithParam<int> {};

// QueryVersion returns whatever version the simulator is given, including 20, which DevProxy
// rejects during its search.
TEST_P(VersionReported, AsTheAttachmentSaysIt)
{
    CommandRig rig(SimFor(WireVariant::Command, GetParam(), 3));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.link.QueryVersion(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionReported, testing::Values(0, 7, 20));

// fed lists the channels that must collect more than 50 samples after "startadc", and empty lists
// those that must collect none. recordInputs goes to SetRecordUserInputs.
struct SampleCase {
    const char *name;
    int hardware;
    bool recordInputs;
    std::vector<int> fed;
    std::vector<int> empty;
};

class SamplesAfterStart : public testing::TestWithParam<SampleCase> {};

TEST_P(SamplesAfterStart, ReachTheirResamplers)
{
    const SampleCase &c = GetParam();
    CommandRig rig(SimFor(WireVariant::Command, 10, c.hardware));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.Open());
    // The handler learns the firmware version and the record flag before "startadc", so the very
    // first samples are sorted under them.
    rig.handler.SetFirmwareVersion(rig.link.QueryVersion());
    rig.handler.SetRecordUserInputs(c.recordInputs);
    ASSERT_EQ(rig.link.SendCommandByName(u"startadc"), 1);
    for (const int channel : c.fed)
        EXPECT_TRUE(Eventually([&] { return rig.inputs[static_cast<size_t>(channel)].Count() > 50; })) << channel;
    for (const int channel : c.empty)
        EXPECT_EQ(rig.inputs[static_cast<size_t>(channel)].Count(), 0) << channel;
    // At 500 Hz the counter moves 500 ticks of 4 us per sample.
    const double span = rig.inputs[0].LastTime() - rig.inputs[0].FirstTime();
    const int samples = rig.inputs[0].Count();
    // N samples span N − 1 intervals, so 101 samples covering 0.2 s give 0.002 s each.
    EXPECT_NEAR(span / (samples - 1), 0.002, 1e-9);
    EXPECT_EQ(rig.link.SendCommandByName(u"stop"), 1);
}

// Hardware 3 feeds lead V and no auxiliary input. Hardware 2 feeds AI and DI channels only when
// inputs are recorded, and never feeds V.
INSTANTIATE_TEST_SUITE_P(
    Variants, SamplesAfterStart,
    testing::Values(SampleCase{"chest", 3, false, {InputChannel::II, InputChannel::III, InputChannel::V},
                               {InputChannel::AI1, InputChannel::DI1}},
                    SampleCase{"auxRecorded", 2, true,
                               {InputChannel::II, InputChannel::III, InputChannel::AI1, InputChannel::AI2,
                                InputChannel::DI1, InputChannel::DI2},
                               {InputChannel::V}},
                    SampleCase{"auxNotRecorded", 2, false, {InputChannel::II, InputChannel::III},
                               {InputChannel::AI1, InputChannel::AI2, InputChannel::DI1, InputChannel::V}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLink, UnknownReportEmptiesTheQueue)
{
    CommandRig rig(SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.Open());
    // Waiting for the version first ensures the opening's replies have been read before the
    // injected bytes arrive.
    ASSERT_EQ(rig.link.QueryVersion(), 10);
    // One write: the version report behind the unknown one is thrown away with it when both come in
    // one read; a loaded machine may hand the line over in two reads, and then it is read whole.
    std::vector<std::uint8_t> bytes = Report(50, 1, 2);
    // Code 50 is unknown to the link, so it is the report that makes the link empty its queue.
    const auto version = Report(DeviceCode::Version, 9, 9);
    bytes.insert(bytes.end(), version.begin(), version.end());
    rig.sim.Sim().inject(bytes);
    // Exactly one flush is expected, whether the version report went with it or was read
    // separately.
    ASSERT_TRUE(Eventually([&] { return rig.link.QueueFlushes() == 1; }));
    rig.sim.Sim().inject(Report(DeviceCode::Ping, 4321, 0));
    // 4321 matches nothing sent before, so seeing it proves that reading resumed after the flush.
    ASSERT_TRUE(Eventually([&] { return rig.link.PingEcho() == 4321; })) << "the next report is read again";
    const int firmware = rig.link.FirmwareVersion();
    // 10 if the version report was flushed together with the unknown one, 9 if it arrived in a
    // separate read and was taken.
    EXPECT_TRUE(firmware == 10 || firmware == 9) << firmware << ": never a report read out of step";
}

// lengthByte is the length the frame's fifth byte claims, payloadSent is how many payload bytes
// actually follow, and lengthSeen is the length the handler must receive.
struct LongCase {
    const char *name;
    std::uint8_t lengthByte;
    int payloadSent;
    bool goodChecksum;
    bool handled;
    int lengthSeen;
};

class LongReports : public testing::TestWithParam<LongCase> {};

TEST_P(LongReports, AreCheckedAndCapped)
{
    const LongCase &c = GetParam();
    CommandRig rig(SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    // The lambda writes seen while the test later reads it, so both sides lock this mutex.
    std::mutex mutex;
    std::vector<DeviceReport> seen;
    rig.link.RegisterCommand(
        210,
        [&](const DeviceReport &r) {
            std::lock_guard lock(mutex);
            seen.push_back(r);
        },
        u"longone", u"test");
    ASSERT_TRUE(rig.Open());

    // This report only feeds LongReportChecksum. Its length is capped at 32, just as the receiver
    // is expected to cap it.
    DeviceReport r;
    r.code = 210;
    r.data1 = 0x1234;
    r.length = c.lengthByte > 32 ? 32 : c.lengthByte;
    // Payload byte i is i * 5 + 1, so byte 11 is 56. This lets the check below tell whether the
    // last byte received is the right one.
    for (int i = 0; i < 32; ++i)
        r.payload[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 5 + 1);
    // Header order: the code, the low byte 0x34 of data1, its high byte 0x12, the checksum at
    // index 3, then the claimed length.
    std::vector<std::uint8_t> bytes = {r.code, 0x34, 0x12, 0, c.lengthByte};
    // A bad case adds 1 to the correct checksum, so it is off by exactly one.
    bytes[3] = static_cast<std::uint8_t>(LongReportChecksum(r) + (c.goodChecksum ? 0 : 1));
    // In "cappedAt32" the header claims 40 bytes but only 32 follow, so the ping must begin
    // exactly where a capped read stops.
    bytes.insert(bytes.end(), r.payload.begin(), r.payload.begin() + c.payloadSent);
    // Outside the opening's own ping values (100..1099): a late echo of the opening, read after it,
    // must not pass for this one.
    constexpr std::uint16_t kAfter = 4321;
    // The ping goes out in the same write, so reading it proves that the long report before it was
    // consumed up to its end, whether it was handled or rejected.
    const auto ping = Report(DeviceCode::Ping, kAfter, 0);
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    rig.sim.Sim().inject(bytes);

    ASSERT_TRUE(Eventually([&] { return rig.link.PingEcho() == kAfter; })) << "the report after it is read";
    std::lock_guard lock(mutex);
    // Once the ping has been seen, the report ahead of it has already been dealt with, so the
    // count is final.
    ASSERT_EQ(seen.size(), c.handled ? 1u : 0u);
    if (c.handled && c.lengthSeen > 0) {
        EXPECT_EQ(seen[0].data1, 0x1234);
        EXPECT_EQ(seen[0].length, c.lengthSeen);
        // For "plain", lengthSeen 12 means payload[11] must equal 56. The "empty" case skips this
        // check.
        EXPECT_EQ(seen[0].payload[static_cast<size_t>(c.lengthSeen - 1)], (c.lengthSeen - 1) * 5 + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongReports,
                         testing::Values(LongCase{"plain", 12, 12, true, true, 12},
                                         LongCase{"empty", 0, 0, true, true, 0},
                                         LongCase{"cappedAt32", 40, 32, true, true, 32},
                                         LongCase{"badChecksum", 12, 12, false, false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLink, KeepsTheLinkAliveWhileIdle)
{
    CommandRig rig(SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.Open());
    // Let the answers to the link test and the version query come in first.
    ASSERT_EQ(rig.link.QueryVersion(), 10);
    std::this_thread::sleep_for(200ms);
    // The sleep before this line lets the answers to the opening and the version query arrive.
    // Only after that is the baseline taken, and at least two more acknowledgements must follow
    // with nothing sent.
    const std::uint64_t before = rig.link.Acknowledgements();
    // Nothing is sent by us: the acknowledgements come from the link's own keepalives.
    EXPECT_TRUE(Eventually([&] { return rig.link.Acknowledgements() >= before + 2; }));
    EXPECT_TRUE(rig.link.IsConnected());
}

// Each case sets one of silenceAfter and closeAfter in seconds and -1 for the other. The garbage
// case injects noise instead.
struct FaultCase {
    const char *name;
    double silenceAfter;
    double closeAfter;
    bool garbage;
};

// Bytes no attachment sends in that order.
std::vector<std::uint8_t> Garbage(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // A fixed seed gives the same bytes on every run.
    std::uint32_t x = 12345;
    for (std::uint8_t &b : bytes) {
        // A linear congruential step with 32-bit wrap-around. Bits 16 to 23 become the byte,
        // because the low bits of such a generator repeat with short periods.
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

class LostLine : public testing::TestWithParam<FaultCase> {};

TEST_P(LostLine, EndsTheLinkAndAllowsANewOne)
{
    const FaultCase &c = GetParam();
    vitrelsim::SimOptions options = SimFor(WireVariant::Command, 10, 3);
    options.rate = 3000;
    options.faults.silenceAfter = c.silenceAfter;
    options.faults.closeAfter = c.closeAfter;
    auto rig = std::make_unique<CommandRig>(options);
    ASSERT_TRUE(rig->sim.Started()) << rig->sim.Error();
    ASSERT_TRUE(rig->Open());
    // Set by hand to match the simulator's 10, because this test never queries the version.
    rig->handler.SetFirmwareVersion(10);
    ASSERT_EQ(rig->link.SendCommandByName(u"startadc"), 1);
    ASSERT_TRUE(Eventually([&] { return rig->inputs[0].Count() > 0; }));
    if (c.garbage) {
        // Up to eight bursts of 16000 bytes, 100 ms apart, stopping as soon as the link drops.
        for (int i = 0; i < 8 && rig->link.IsConnected(); ++i) {
            rig->sim.Sim().inject(Garbage(16000));
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_TRUE(Eventually([&] { return !rig->link.IsConnected(); })) << "the loss is noticed";
    EXPECT_TRUE(rig->link.Close());
    // In the garbage case the simulator keeps running and answering, so only the silent and closed
    // cases must refuse a new Open.
    if (!c.garbage) {
        EXPECT_FALSE(rig->link.Open()) << "nobody answers";
    }

    // The attachment comes back on a new terminal; a link connects to it.
    rig->sim.Sim().stop();
    // The old simulator is stopped first, and the new DeviceCommands takes the fresh simulator's
    // resolver instead of reusing the old link.
    SimPort fresh(SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(fresh.Started()) << fresh.Error();
    DeviceCommands again(fresh.Resolver());
    again.SetBaudRate(576000);
    again.SetPortNumber(1);
    EXPECT_TRUE(again.Open());
    EXPECT_EQ(again.QueryVersion(), 10);
}

INSTANTIATE_TEST_SUITE_P(Faults, LostLine,
                         testing::Values(FaultCase{"silent", 0.3, -1, false}, FaultCase{"cablePulled", -1, 0.3, false},
                                         FaultCase{"garbage", -1, -1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLink, ASlightlyNoisyLineStaysUp)
{
    vitrelsim::SimOptions options = SimFor(WireVariant::Command, 10, 3);
    options.rate = 3000;
    // Corruption is kept rare enough that the link is expected to ride it out.
    options.faults.corruptProbability = 0.0005;
    CommandRig rig(options);
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.link.SendCommandByName(u"startadc"), 1);
    // About two seconds of samples with the odd garbled byte.
    ASSERT_TRUE(Eventually([&] { return rig.inputs[0].Count() >= 6000 || !rig.link.IsConnected(); }));
    // The wait above also ends when the link drops, so a failure shows at once instead of after
    // the full timeout.
    EXPECT_TRUE(rig.link.IsConnected());
}

} // namespace
