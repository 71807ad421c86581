// The older firmware's link against the simulated attachment: 3-byte commands, the sample reports
// with counter and sample swapped, unknown reports, and its port scan.

#include "device/acquisition_clock.h"
#include "device/device_codes.h"
#include "device/old_device.h"
#include "device/sample_data_handler.h"
#include "device_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>

namespace {

using namespace devtest;
using vitrelsim::WireVariant;

// Builds a five-byte legacy report: the code byte, then data1 at offset 1 and data2 at offset 3,
// each written by WriteLe16. For the sample reports below, data1 carries the sample and data2 the
// counter, so Report(LegacyRightChannel, 2100, 7) becomes lead II value 2100 at counter 7.
std::vector<std::uint8_t> Report(std::uint8_t code, std::uint16_t data1, std::uint16_t data2)
{
    std::vector<std::uint8_t> r(5);
    r[0] = code;
    WriteLe16(r.data() + 1, data1);
    WriteLe16(r.data() + 3, data2);
    return r;
}

// Member order matters: inputs and clock exist before handler is built on them, and sim is started
// before link takes its resolver. Destruction runs in reverse, so link, which holds a pointer to
// handler, goes first.
struct LegacyRig {
    explicit LegacyRig(vitrelsim::SimOptions options) : sim(std::move(options)), link(sim.Resolver())
    {
        link.SetSampleHandler(&handler);
        link.SetBaudRate(576000);
        // Port 1 is the port SimPort's resolver answers by default; any other number resolves to
        // an empty path.
        link.SetPortNumber(1);
    }

    std::array<TimeInterpolator, 14> inputs;
    AcquisitionClock clock;
    SampleDataHandler handler{clock, inputs};
    SimPort sim;
    OldCom::OldDeviceCommands link;
};

TEST(LegacyLink, OpensAndAnswers)
{
    LegacyRig rig(SimFor(WireVariant::Legacy));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.link.Open());
    EXPECT_TRUE(rig.link.Connected());
    EXPECT_EQ(rig.link.QueryVersion(), 6);
    // The argument packs the EEPROM address into the high byte and the value into the low byte: (3
    // << 8) | 0x42 writes 0x42 at address 3, which the eeread reply then shows.
    EXPECT_TRUE(rig.link.SendCommandByName("eewrite", (3 << 8) | 0x42));
    EXPECT_TRUE(rig.link.SendCommandByName("eeread", 3));
    EXPECT_TRUE(Eventually([&] { return rig.link.EepromAddress() == 3; }));
    EXPECT_EQ(rig.link.EepromData(), 0x42);
    EXPECT_FALSE(rig.link.SendCommandByName("nosuchcommand"));
    EXPECT_FALSE(rig.link.SendCommand(2)) << "the new firmware's startadc is not in the old table";
    EXPECT_TRUE(rig.link.SendCommandByName("stop"));
    EXPECT_TRUE(rig.link.StopSent());
    EXPECT_TRUE(rig.link.Close());
    EXPECT_FALSE(rig.link.Connected());
    EXPECT_FALSE(rig.link.SendCommandByName("ver")) << "a closed link sends nothing";
}

TEST(LegacyLink, StartAdcIsCode107AndSamplesFlow)
{
    LegacyRig rig(SimFor(WireVariant::Legacy));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.link.Open());
    // Handing over the version picks the tick length; any version but 10 counts in kTickOther.
    rig.handler.SetFirmwareVersion(rig.link.QueryVersion());
    // The simulator starts sampling on 107 only.
    ASSERT_TRUE(rig.link.SendCommandByName("startadc"));
    EXPECT_TRUE(Eventually([&] { return rig.inputs[InputChannel::II].Count() > 50; }));
    EXPECT_TRUE(Eventually([&] { return rig.inputs[InputChannel::III].Count() > 50; }));
    EXPECT_EQ(rig.inputs[InputChannel::V].Count(), 0);
    // 1/288000 s ticks at 500 Hz: 576 ticks between samples.
    const double span = rig.inputs[0].LastTime() - rig.inputs[0].FirstTime();
    // Count samples leave Count - 1 gaps, so the span divided by that is the mean spacing.
    EXPECT_NEAR(span / (rig.inputs[0].Count() - 1), 576 * SampleDataHandler::kTickOther, 1e-9);
}

TEST(LegacyLink, RightChannelReportIsLeadIIWithCounterSecond)
{
    LegacyRig rig(SimFor(WireVariant::Legacy));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.link.Open());
    // No startadc is sent here, so the injected report is the only sample the link decodes, and
    // the exact counts below can hold.
    rig.sim.Sim().inject(Report(DeviceCode::LegacyRightChannel, 2100, 7));
    ASSERT_TRUE(Eventually([&] { return rig.inputs[InputChannel::II].Count() == 1; }));
    EXPECT_EQ(rig.inputs[InputChannel::II].LastValue(), 2100);
    EXPECT_EQ(rig.clock.Get().previousCounter, 7);
    rig.sim.Sim().inject(Report(DeviceCode::LegacyLeftChannel, 1900, 9));
    ASSERT_TRUE(Eventually([&] { return rig.inputs[InputChannel::III].Count() == 1; }));
    EXPECT_EQ(rig.inputs[InputChannel::III].LastValue(), 1900);
    // The left report's counter 9 is two past lead II's 7, so lead III lands two ticks after the
    // clock's elapsed time, which the lead II sample set.
    EXPECT_NEAR(rig.inputs[InputChannel::III].LastTime() - rig.clock.Elapsed(), 2 * SampleDataHandler::kTickOther, 1e-12);
}

TEST(LegacyLink, UnknownReportEmptiesTheQueue)
{
    LegacyRig rig(SimFor(WireVariant::Legacy));
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.link.Open());
    // Code 77 is not a known report; the valid sample packed right behind it in the same write is
    // what the flush may take along.
    std::vector<std::uint8_t> bytes = Report(77, 0, 0);
    const auto sample = Report(DeviceCode::LegacyRightChannel, 1000, 1);
    bytes.insert(bytes.end(), sample.begin(), sample.end());
    rig.sim.Sim().inject(bytes);
    ASSERT_TRUE(Eventually([&] { return rig.link.QueueFlushes() == 1; }));
    rig.sim.Sim().inject(Report(DeviceCode::LegacyRightChannel, 1001, 2));
    ASSERT_TRUE(Eventually([&] { return rig.inputs[InputChannel::II].LastValue() == 1001; }));
    // The sample behind the unknown report goes with it when both come in one read; a loaded machine
    // may hand the line over in two reads, and then it is read whole, never out of step.
    EXPECT_LE(rig.inputs[InputChannel::II].Count(), 2);
}

TEST(LegacyLink, SilenceWhileSamplingEndsTheLink)
{
    vitrelsim::SimOptions options = SimFor(WireVariant::Legacy);
    // The simulator falls silent after this delay; the link is expected to drop the connection by
    // itself once samples stop, and Close still succeeds afterwards.
    options.faults.silenceAfter = 0.3;
    LegacyRig rig(options);
    ASSERT_TRUE(rig.sim.Started()) << rig.sim.Error();
    ASSERT_TRUE(rig.link.Open());
    ASSERT_TRUE(rig.link.SendCommandByName("startadc"));
    ASSERT_TRUE(Eventually([&] { return rig.inputs[0].Count() > 0; }));
    EXPECT_TRUE(Eventually([&] { return !rig.link.Connected(); }));
    EXPECT_TRUE(rig.link.Close());
}

// found is the expected PortScan result, and lines the exact log lines, in order.
struct LegacyScanCase {
    const char *name;
    int firmware;
    bool found;
    std::vector<std::string> lines;
};

class LegacyScan : public testing::TestWithParam<LegacyScanCase> {};

TEST_P(LegacyScan, LogsWhatItFinds)
{
    const LegacyScanCase &c = GetParam();
    // The simulator sits on port 2, and the test expects PortNumber to report 2 whether or not the
    // version is accepted.
    SimPort sim(SimFor(WireVariant::Legacy, c.firmware), 2);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    OldCom::OldDeviceCommands link(sim.Resolver());
    std::vector<std::string> lines;
    DeviceLog log;
    // Lines are converted to UTF-8 so they compare against each case's std::string literals.
    log.addLine = [&](const MString &line) { lines.push_back(line.ToUtf8()); };
    EXPECT_EQ(link.PortScan(6, 576000, log), c.found);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(link.Connected(), c.found);
    EXPECT_EQ(link.PortNumber(), 2);
}

// Firmware 6 is found and logged with two lines; firmware 5 is seen on the port but rejected,
// adding a third line, and the link ends unconnected. Each case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Firmware, LegacyScan,
    testing::Values(LegacyScanCase{"expected", 6, true,
                                   {"Обнаружено устройство на порту СОМ2", "Поддерживаемая версия устройства: 6"}},
                    LegacyScanCase{"other", 5, false,
                                   {"Обнаружено устройство на порту СОМ2", "Неподдерживаемая версия устройства: 5",
                                    "Совместимых устройств не найдено"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
