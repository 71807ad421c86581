// Finding the attachment: the three scans, the order "DeviceKind" gives them, the version rules,
// the capabilities each variant brings, and the converter start with its scales.

#include "device/dev_proxy.h"
#include "device/device_codes.h"
#include "device/device_tasks.h"
#include "device_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>

namespace {

using namespace devtest;
using vitrelsim::WireVariant;

// Settings kept in a map by the UTF-8 key; a missing key returns the given default.
class MemorySettings : public DeviceSettings {
public:
    int ReadIntSetting(const MString &key, int defaultValue) const override
    {
        const auto it = values.find(key.ToUtf8());
        return it == values.end() ? defaultValue : it->second;
    }
    void WriteIntSetting(const MString &key, int value) override { values[key.ToUtf8()] = value; }
    std::map<std::string, int> values;
};

// proxy is declared last, so the clock, inputs, settings and log list exist before it and are
// destroyed after it.
struct ProxyRig {
    explicit ProxyRig(std::vector<std::string> ports)
        : proxy(clock, inputs, Log(), &settings, Options(std::move(ports)))
    {
    }
    DeviceLog Log()
    {
        DeviceLog log;
        log.addLine = [this](const MString &line) { lines.push_back(line.ToUtf8()); };
        return log;
    }
    static DevProxyOptions Options(std::vector<std::string> ports)
    {
        DevProxyOptions o;
        o.portList = [ports] { return ports; };
        // Shorter than the program's second, but long enough for an attachment to forget a
        // half-received frame of the variant tried before.
        o.passPause = 200ms;
        return o;
    }
    bool Logged(const std::string &line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // Index of the first matching line, or lines.size() when it is absent, which the order check
    // treats as a failure.
    std::ptrdiff_t Position(const std::string &line) const
    {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    }

    std::array<TimeInterpolator, 14> inputs;
    AcquisitionClock clock;
    MemorySettings settings;
    std::vector<std::string> lines;
    DevProxy proxy;
};

// firmware and hardware go to the simulator. expectFirmware and expectHardware are what the proxy
// must report, and kind is what it must store in "DeviceKind".
struct FindCase {
    const char *name;
    WireVariant variant;
    int firmware, hardware;
    const char *variantName;
    int expectFirmware, expectHardware;
    bool chest, aux;
    int kind;
};

class FindsEachVariant : public testing::TestWithParam<FindCase> {};

TEST_P(FindsEachVariant, WithItsVersionAndCapabilities)
{
    const FindCase &c = GetParam();
    SimPort sim(SimFor(c.variant, c.firmware, c.hardware));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    // A missing port comes first: it is skipped without a word.
    ProxyRig rig({"/nonexistent/ttyVITREL0", sim.Path()});
    // Ports are numbered from 1 in list order, so the simulator is port 2.
    ASSERT_TRUE(rig.proxy.FindDevice()) << testing::PrintToString(rig.lines);
    EXPECT_STREQ(rig.proxy.VariantName(), c.variantName);
    EXPECT_EQ(rig.proxy.Firmware(), c.expectFirmware);
    EXPECT_EQ(rig.proxy.Hardware(), c.expectHardware);
    EXPECT_EQ(rig.proxy.HasChestLead(), c.chest);
    EXPECT_EQ(rig.proxy.HasAuxInputs(), c.aux);
    EXPECT_EQ(rig.proxy.Port(), 2);
    EXPECT_EQ(rig.proxy.PortPath(), sim.Path());
    EXPECT_EQ(rig.settings.values["DeviceKind"], c.kind);
    EXPECT_TRUE(rig.proxy.LinkAlive());
    EXPECT_EQ(rig.proxy.FirmwareVersion(), c.expectFirmware);
    // No line may mention the missing port.
    for (const std::string &line : rig.lines)
        EXPECT_EQ(line.find("/nonexistent"), std::string::npos) << line;
    // The older firmware may echo the new frames, but is never taken for the command protocol.
    EXPECT_FALSE(rig.Logged("Supported Device ver.: 6"));
    rig.proxy.CloseLink();
    EXPECT_TRUE(Eventually([&] { return !rig.proxy.LinkAlive(); }));
}

// Under the command protocol, a chest lead comes only with firmware 10 and hardware 3, and
// auxiliary inputs with hardware 2; firmware 7 gives neither. Stream and legacy report 10.5 and
// 6.0 whatever the simulator was given, and store kinds 0 and 2.
INSTANTIATE_TEST_SUITE_P(
    Variants, FindsEachVariant,
    testing::Values(FindCase{"commandChest", WireVariant::Command, 10, 3, "command", 10, 3, true, false, 1},
                    FindCase{"commandAux", WireVariant::Command, 10, 2, "command", 10, 2, false, true, 1},
                    FindCase{"commandOtherFirmware", WireVariant::Command, 7, 3, "command", 7, 3, false, false, 1},
                    FindCase{"stream", WireVariant::Stream, -1, 3, "stream", 10, 5, true, false, 0},
                    FindCase{"legacy", WireVariant::Legacy, -1, 3, "legacy", 6, 0, false, false, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DevProxy, RejectsVersion20AndGoesOn)
{
    // The version-20 attachment sits on the first port, so the search must reject it and move on
    // to the second.
    SimPort newer(SimFor(WireVariant::Command, 20, 3));
    SimPort good(SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(newer.Started() && good.Started());
    ProxyRig rig({newer.Path(), good.Path()});
    ASSERT_TRUE(rig.proxy.FindDevice());
    EXPECT_EQ(rig.proxy.Port(), 2);
    const std::vector<std::string> expected = {
        "Searching for supported devices at speed 576000",
        "Testing port COM1",
        "The device found at the port COM1",
        "Unsupported Device ver.: 20",
        "Testing port COM2",
        "The device found at the port COM2",
        "Supported Device ver.: 10",
    };
    // An exact match: no line may be added, dropped or reordered. With nothing stored, the command
    // scan runs first.
    EXPECT_EQ(rig.lines, expected);
}

struct OrderCase {
    int storedKind;
    WireVariant variant;
};

// Stream, command and legacy map to the kinds stored as 0, 1 and 2.
int KindOf(WireVariant v) { return v == WireVariant::Stream ? dkStream : v == WireVariant::Legacy ? dkLegacy : dkCommand; }

// What a scan that found nothing leaves in the log (the stream scan says nothing).
std::vector<std::string> MissLines(int kind)
{
    // The command scan logs a header and a miss line, the legacy scan logs one miss line, and the
    // stream scan logs nothing.
    if (kind == dkCommand)
        return {"Searching for supported devices at speed 576000", "No supported devices were found!"};
    if (kind == dkLegacy)
        return {"Совместимых устройств не найдено"};
    return {};
}

class KindOrder : public testing::TestWithParam<OrderCase> {};

// Whichever kind is stored, the search goes on from there (0, 1, 2, 0, ...) and every variant is
// found as itself: the older firmware is never taken for the command protocol, nor the reverse.
TEST_P(KindOrder, EachVariantIsFoundAsItselfWhicheverKindComesFirst)
{
    const OrderCase &c = GetParam();
    SimPort sim(SimFor(c.variant));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ProxyRig rig({sim.Path()});
    rig.settings.values["DeviceKind"] = c.storedKind;
    ASSERT_TRUE(rig.proxy.FindDevice()) << testing::PrintToString(rig.lines);
    const int found = KindOf(c.variant);
    EXPECT_EQ(rig.proxy.DeviceKind(), found);
    EXPECT_EQ(rig.settings.values["DeviceKind"], found);
    EXPECT_STREQ(rig.proxy.VariantName(), c.variant == WireVariant::Stream ? "stream"
                                          : c.variant == WireVariant::Legacy ? "legacy"
                                                                             : "command");

    std::vector<std::string> inOrder;
    std::vector<int> tried;
    // Walks the kinds modulo 3 from the stored one up to the found one. For stored 2 and the
    // command variant it collects the legacy miss, then kind 0's misses, which are none.
    for (int kind = c.storedKind; kind != found; kind = (kind + 1) % 3) {
        tried.push_back(kind);
        for (const std::string &line : MissLines(kind))
            inOrder.push_back(line);
    }
    // The accepting line for the found variant comes last. The stream variant logs none.
    if (found == dkCommand)
        inOrder.push_back("Supported Device ver.: 10");
    if (found == dkLegacy)
        inOrder.push_back("Поддерживаемая версия устройства: 6");
    // Each line must come after the one before it, and Position returns the first occurrence.
    std::ptrdiff_t last = -1;
    for (const std::string &line : inOrder) {
        const std::ptrdiff_t at = rig.Position(line);
        ASSERT_LT(at, static_cast<std::ptrdiff_t>(rig.lines.size())) << line << "\n" << testing::PrintToString(rig.lines);
        EXPECT_GT(at, last) << line;
        last = at;
    }
    auto triedOrFound = [&](int kind) {
        return kind == found || std::find(tried.begin(), tried.end(), kind) != tried.end();
    };
    // A scan that was neither tried nor successful must leave no line behind.
    if (!triedOrFound(dkCommand)) {
        EXPECT_FALSE(rig.Logged("Searching for supported devices at speed 576000"));
    }
    if (!triedOrFound(dkLegacy)) {
        EXPECT_FALSE(rig.Logged("Совместимых устройств не найдено"));
    }
    // The command scan must never accept legacy firmware.
    EXPECT_FALSE(rig.Logged("Supported Device ver.: 6"));
    rig.proxy.CloseLink();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindOrder,
    testing::Values(OrderCase{0, WireVariant::Stream}, OrderCase{0, WireVariant::Command},
                    OrderCase{0, WireVariant::Legacy}, OrderCase{1, WireVariant::Stream},
                    OrderCase{1, WireVariant::Command}, OrderCase{1, WireVariant::Legacy},
                    OrderCase{2, WireVariant::Stream}, OrderCase{2, WireVariant::Command},
                    OrderCase{2, WireVariant::Legacy}),
    [](const auto &info) {
        const WireVariant v = info.param.variant;
        return "stored" + std::to_string(info.param.storedKind) +
               (v == WireVariant::Stream ? "_stream" : v == WireVariant::Legacy ? "_legacy" : "_command");
    });

TEST(DevProxy, AnOddStoredKindMeansTheCommandProtocol)
{
    SimPort sim(SimFor(WireVariant::Command));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ProxyRig rig({sim.Path()});
    // 9 is outside 0 to 2 and must count as the command kind. The command scan then finds the
    // device before the legacy scan runs.
    rig.settings.values["DeviceKind"] = 9;
    ASSERT_TRUE(rig.proxy.FindDevice());
    EXPECT_EQ(rig.settings.values["DeviceKind"], dkCommand);
    EXPECT_FALSE(rig.Logged("Совместимых устройств не найдено"));
}

TEST(DevProxy, NothingThereAfterThreeTries)
{
    ProxyRig rig({"/nonexistent/a", "/nonexistent/b"});
    // Starting from kind 1 the order is command, legacy, stream, and after all three miss, kind 0
    // is stored.
    rig.settings.values["DeviceKind"] = 1;
    EXPECT_FALSE(rig.proxy.FindDevice());
    EXPECT_FALSE(rig.proxy.LinkAlive());
    EXPECT_EQ(rig.settings.values["DeviceKind"], 0);
    const std::vector<std::string> expected = {
        "Searching for supported devices at speed 576000", "No supported devices were found!",
        "Совместимых устройств не найдено"};
    EXPECT_EQ(rig.lines, expected) << "command, legacy, stream (silent)";
}

TEST(DevProxy, UnopenablePortIsLoggedWithItsError)
{
    // An ordinary file opens but is not a terminal, so setting up the terminal fails with errno
    // 25. The port is logged with that error.
    const std::string path = testing::TempDir() + "/not-a-terminal";
    { std::ofstream(path) << "x"; }
    ProxyRig rig({path});
    rig.settings.values["DeviceKind"] = 1;
    EXPECT_FALSE(rig.proxy.FindDevice());
    EXPECT_TRUE(rig.Logged("Port " + path + ", error: 25")) << "ENOTTY";
}

struct StreamProbeCase {
    const char *name;
    std::vector<int> syncAt; // byte offsets of 0xABCD
    bool looksLikeStream;
};

class StreamProbe : public testing::TestWithParam<StreamProbeCase> {};

TEST_P(StreamProbe, NeedsTwoSyncWordsOneFrameApart)
{
    // The 0x11 filler cannot form a sync word, so only the words placed by the case can match.
    std::vector<std::uint8_t> bytes(1000, 0x11);
    for (const int at : GetParam().syncAt)
        WriteLe16(bytes.data() + at, StreamDecoder::kSync);
    EXPECT_EQ(DevProxy::LooksLikeStream(bytes.data(), bytes.size()), GetParam().looksLikeStream);
}

// Two sync words exactly ten bytes apart are needed. In 1000 bytes the first may start at 979 but
// not at 980, and a single word or a nine-byte gap fails.
INSTANTIATE_TEST_SUITE_P(Cases, StreamProbe,
                         testing::Values(StreamProbeCase{"atStart", {0, 10}, true},
                                         StreamProbeCase{"anywhere", {503, 513}, true},
                                         StreamProbeCase{"lastPlace", {979, 989}, true},
                                         StreamProbeCase{"tooLate", {980, 990}, false},
                                         StreamProbeCase{"nineApart", {100, 109}, false},
                                         StreamProbeCase{"alone", {100}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

class RecordingHooks : public ConverterHooks {
public:
    void ResetFiltersAndApplyPreset() override { calls.push_back("filters"); }
    void RewindLiveBuffer() override { calls.push_back("rewind"); }
    void ClearCardiogram() override { calls.push_back("clear"); }
    std::vector<std::string> calls;
};

struct ScaleCase {
    const char *name;
    WireVariant variant;
    int hardware;
    // ii and ai are the values a raw 1000 must read back as, once the converter start has set the
    // scales.
    double ii; // value stored for raw 1000 on lead II
    double ai; // and on AI1
};

class ConverterStart : public testing::TestWithParam<ScaleCase> {};

TEST_P(ConverterStart, SetsScalesAndStarts)
{
    const ScaleCase &c = GetParam();
    SimPort sim(SimFor(c.variant, -1, c.hardware));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ProxyRig rig({sim.Path()});
    // The stored kinds are 0 for stream, 1 for command and 2 for legacy.
    rig.settings.values["DeviceKind"] = c.variant == WireVariant::Stream ? 0 : c.variant == WireVariant::Legacy ? 2 : 1;
    ASSERT_TRUE(rig.proxy.FindDevice());
    // Clears the search lines, so only the converter start is compared.
    rig.lines.clear();
    RecordingHooks hooks;
    ASSERT_TRUE(rig.proxy.SetupAndStartConverter(&hooks));
    // The hooks must run in this order: filters, then rewind, then clear.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"filters", "rewind", "clear"}));
    const std::vector<std::string> expected = {"Настройка АЦП", "Запуск преобразования АЦП", "Запуск АЦП OK"};
    EXPECT_EQ(rig.lines, expected);
    // The stream variant's samples arrive only through its task, which is this loop here.
    EXPECT_TRUE(Eventually([&] {
        // Stream samples arrive only when this loop services the stream.
        if (c.variant == WireVariant::Stream)
            rig.proxy.ServiceStream();
        return rig.inputs[InputChannel::II].Count() > 50;
    }));
    // The simulated ECG is a few millivolts at most once scaled.
    EXPECT_LT(std::abs(rig.inputs[InputChannel::II].LastValue()), 5.0);
    rig.proxy.SendByName(u"stop");
    rig.proxy.CloseLink();

    // After the link is closed, each interpolator is cleared and given a single raw 1000. Its
    // value then shows the scale the converter start left on that channel.
    TimeInterpolator &ii = rig.inputs[InputChannel::II];
    TimeInterpolator &ai = rig.inputs[InputChannel::AI1];
    ii.Clear();
    ai.Clear();
    ii.Append(1, 1000, true);
    ai.Append(1, 1000, true);
    EXPECT_NEAR(ii.LastValue(), c.ii, 1e-12);
    EXPECT_NEAR(ai.LastValue(), c.ai, 1e-12);
}

// Twelve-bit hardware reads lead II as (1000 − 2047) / 375, about −2.79, and leaves AI1 at 1000.
// Ten-bit reads (1000 − 512) / 290, about 1.68, and AI1 as 1000 / 930, about 1.08. Legacy uses the
// ten-bit scales even with hardware 3.
INSTANTIATE_TEST_SUITE_P(
    Hardware, ConverterStart,
    testing::Values(ScaleCase{"twelveBit", WireVariant::Command, 3, (1000 - 2047) / 375.0, 1000},
                    ScaleCase{"tenBitWithInputs", WireVariant::Command, 2, (1000 - 512) / 290.0, 1000 / 930.0},
                    ScaleCase{"stream", WireVariant::Stream, 3, (1000 - 2047) / 375.0, 1000},
                    ScaleCase{"legacy", WireVariant::Legacy, 3, (1000 - 512) / 290.0, 1000 / 930.0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DevProxy, ConverterThatNeverStartsClosesTheLink)
{
    SimPort sim(SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ProxyRig rig({sim.Path()});
    ASSERT_TRUE(rig.proxy.FindDevice());
    // The attachment goes quiet: nothing acknowledges "startadc" any more.
    rig.proxy.Commands().SetReplyTimeoutMs(20);
    // The 20 ms reply timeout set above keeps the unanswered tries short, and stopping the
    // simulator silences every reply.
    sim.Sim().stop();
    rig.lines.clear();
    // Called without hooks, the start must fail.
    EXPECT_FALSE(rig.proxy.SetupAndStartConverter(nullptr));
    const auto failures = std::count(rig.lines.begin(), rig.lines.end(), std::string("Запуск АЦП не выполнен!"));
    // Eleven tries, whether unanswered or refused once the link went down.
    EXPECT_EQ(failures, 11);
    // After the last failed try the link is closed.
    EXPECT_FALSE(rig.proxy.LinkAlive());
}

} // namespace
