// The connect button and the link watcher end to end: the simulated attachment on a
// pseudo-terminal behind a named link, the task manager driven like the main window's timer, and a
// fake window. Connecting each variant, failing to, losing the link in four ways and connecting
// again once the attachment is back.

#include "app/connect_controller.h"
#include "device/device_codes.h"
#include "foundation/mtasktimer.h"
#include "device_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace devtest;
using vitrelsim::WireVariant;

// Keeps settings in a map keyed by the UTF-8 form of the key, and a key never written returns the
// default passed in. Tests seed and read "DeviceKind" directly through values.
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

// Records each view call by name in calls and keeps the last link status shown.
class FakeView : public ConnectView {
public:
    explicit FakeView(AppState &state) : state_(state) {}
    // With refuseDeviceMode set, the mode request is dropped and AppState keeps its old mode.
    // DoesNothingOutsideDeviceMode expects the controller to stop there.
    void SetWorkMode(WorkModes mode) override
    {
        if (!refuseDeviceMode)
            state_.WorkMode = mode;
    }
    bool RecordInputsChecked() const override { return recordInputs; }
    void ShowCurrentDateTime() override { calls.push_back("date"); }
    void ShowSystemTab() override { calls.push_back("systemTab"); }
    void ActivateSystemPage() override { calls.push_back("systemPage"); }
    void ActivateStartPage() override { calls.push_back("startPage"); }
    void ClearViewStatusText() override { calls.push_back("clearStatus"); }
    void ApplyViewGeometry() override { calls.push_back("geometry"); }
    void ClearAnnotations() override { calls.push_back("annotations"); }
    void ApplySettings() override { calls.push_back("applySettings"); }
    // Each call overwrites the label, the flag and the caption, so only the latest status is kept.
    void ShowLinkStatus(const MString &label, bool ok, const MString &caption) override
    {
        status = label.ToUtf8();
        statusOk = ok;
        buttonCaption = caption.ToUtf8();
    }
    // Counts how often a call name was recorded; for example, "clearStatus" is 1 after one
    // disconnect.
    int Count(const std::string &call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    bool recordInputs = false;
    bool refuseDeviceMode = false;
    std::vector<std::string> calls;
    std::string status, buttonCaption;
    bool statusOk = false;

private:
    AppState &state_;
};

// Counts each converter hook, so a test can check that one connect ran each of them once.
class CountingHooks : public ConverterHooks {
public:
    void ResetFiltersAndApplyPreset() override { ++filters; }
    void RewindLiveBuffer() override { ++rewinds; }
    void ClearCardiogram() override { ++clears; }
    int filters = 0, rewinds = 0, clears = 0;
};

// A simulated attachment behind a fixed link name, so it can go away and come back at the same place.
class NamedSim {
public:
    // Keeps the link path and the options, so Start can run again after a fault and come back at
    // the same path.
    NamedSim(std::string link, vitrelsim::SimOptions options) : link_(std::move(link)), options_(std::move(options)) {}
    bool Start()
    {
        // Destroys any running simulator first, so its terminal and link name are released before
        // the new one claims the same path.
        sim_.reset();
        vitrelsim::SimOptions o = options_;
        // The options are copied on every start, so faults changed through Options take effect on
        // the next Start.
        o.linkPath = link_;
        sim_ = std::make_unique<vitrelsim::VitrelSimulator>(o);
        return sim_->start(&error_);
    }
    void Stop() { sim_.reset(); }
    vitrelsim::VitrelSimulator &Sim() { return *sim_; }
    vitrelsim::SimOptions &Options() { return options_; }
    const std::string &Error() const { return error_; }

private:
    std::string link_;
    vitrelsim::SimOptions options_;
    std::unique_ptr<vitrelsim::VitrelSimulator> sim_;
    std::string error_;
};

std::string TempLink(const std::string &name)
{
    // The process id in the directory keeps parallel runs apart. The same name always yields the
    // same path, which is how a simulator and its rig's port list agree.
    const std::string dir = testing::TempDir() + "/connect-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// proxy uses clock, inputs, settings and lines, all declared before it, so they exist when it is
// built and when it logs. The stream task, controller and watcher follow proxy and manager for the
// same reason.
struct ConnectRig {
    explicit ConnectRig(std::vector<std::string> ports)
        : proxy(clock, inputs, Log(), &settings, Options(std::move(ports)))
    {
    }
    DeviceLog Log()
    {
        DeviceLog log;
        // Every DeviceLog built here appends to lines, so the proxy and the controller log into
        // one list.
        log.addLine = [this](const MString &line) { lines.push_back(line.ToUtf8()); };
        // english is read on each translation, not when the log is built, so changing it later
        // affects the next label shown.
        log.translate = [this](const MString &text) {
            return english && text == MString(u"Нет сигнала") ? MString(u"No signal") : text;
        };
        return log;
    }
    static DevProxyOptions Options(std::vector<std::string> ports)
    {
        DevProxyOptions o;
        // The port list is copied into the lambda, so it stays valid after the constructor
        // returns.
        o.portList = [ports] { return ports; };
        // A 200 ms pause between scans keeps a full search short.
        o.passPause = 200ms;
        return o;
    }
    // Ticks the scheduler like the main window's 5 ms timer until the condition holds.
    bool RunUntil(const std::function<bool()> &condition)
    {
        // Manager tasks run only when the driver ticks, so without this polling the stream task
        // and the watcher would never act.
        return Eventually([&] {
            driver.Tick();
            return condition();
        });
    }
    // A machine slowed down by a sanitizer and other builds may keep the attachment from answering
    // a search in time; the user then presses the button again.
    void PressUntilConnected()
    {
        // Presses at most three times, stopping as soon as the link is alive.
        for (int press = 0; press < 3 && !proxy.LinkAlive(); ++press)
            controller.ConnectButtonClick();
    }
    bool Logged(const std::string &line) const { return std::count(lines.begin(), lines.end(), line) > 0; }
    int Times(const std::string &line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
    // The lines appear in this order (others may come in between).
    bool InOrder(const std::vector<std::string> &expected) const
    {
        // Each expected line is searched for after the previous match: lines A, X, B pass for {A,
        // B}, while lines B, A fail.
        auto at = lines.begin();
        for (const std::string &line : expected) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end())
                return false;
            ++at;
        }
        return true;
    }
    // Formats the whole log for failure messages.
    std::string Dump() const
    {
        std::ostringstream out;
        for (const std::string &line : lines)
            out << "  " << line << "\n";
        return out.str();
    }

    std::array<TimeInterpolator, 14> inputs;
    AcquisitionClock clock;
    MemorySettings settings;
    std::vector<std::string> lines;
    bool english = false; // "Нет сигнала" is translated
    AppState state;
    FakeView view{state};
    CountingHooks hooks;
    DevProxy proxy;
    std::shared_ptr<MTmCore> core = std::make_shared<MTmCore>();
    MTaskManager manager{core};
    tCh340DevHandler streamTask{proxy, manager};
    ConnectController controller{proxy, state, view, Log(), &hooks};
    tConnectChecker watcher{proxy, controller, manager};
    TaskTimerDriver driver{manager};
};

int KindOf(WireVariant variant)
{
    // Maps a wire variant to the kind the search stores in "DeviceKind" and tries first next time.
    return variant == WireVariant::Stream ? dkStream : variant == WireVariant::Legacy ? dkLegacy : dkCommand;
}

struct VariantCase {
    const char *name;
    WireVariant variant;
    int hardware;
    const char *firmwareLine;
    bool chest, aux;
};

class ConnectsEachVariant : public testing::TestWithParam<VariantCase> {};

TEST_P(ConnectsEachVariant, LogsInOrderAndStartsTheConverter)
{
    const VariantCase &c = GetParam();
    NamedSim sim(TempLink(std::string("v-") + c.name), SimFor(c.variant, -1, c.hardware));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // Given the same name, TempLink returns the simulator's own path.
    ConnectRig rig({TempLink(std::string("v-") + c.name)});
    // The stored kind makes the search try this variant's scan first.
    rig.settings.values["DeviceKind"] = KindOf(c.variant);
    rig.view.recordInputs = true;
    // The connect must clear a name left over from an earlier recording.
    rig.state.RecordFileName = u"old.cardio";

    // The click finds the device and starts the converter before it returns. The "connected" line
    // appears only later, through the ticked tasks.
    rig.controller.ConnectButtonClick();
    EXPECT_EQ(rig.state.WorkMode, wmDevice);
    EXPECT_TRUE(rig.state.RecordFileName.IsEmpty());
    EXPECT_TRUE(rig.InOrder({"Подключение к устройству", "Устройство не подключено. Поиск устройства...",
                             c.firmwareLine, "Настройка АЦП", "Запуск преобразования АЦП", "Запуск АЦП OK"}))
        << rig.Dump();
    EXPECT_EQ(rig.state.HasChestLead, c.chest);
    EXPECT_EQ(rig.state.HasAuxInputs, c.aux);
    // The legacy case brings neither capability, so settings must not be applied again.
    EXPECT_EQ(rig.view.Count("applySettings"), c.chest || c.aux ? 1 : 0) << "only when a capability changed";
    EXPECT_EQ(rig.hooks.filters, 1);
    EXPECT_EQ(rig.hooks.rewinds, 1);
    EXPECT_EQ(rig.hooks.clears, 1);
    // The menu's record flag is read at the click and passed to the sample handler.
    EXPECT_TRUE(rig.proxy.Samples().RecordUserInputs()) << "captured from the menu at the click";

    ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Подключение установлено"); })) << rig.Dump();
    EXPECT_EQ(rig.view.status, "Подключение установлено");
    EXPECT_TRUE(rig.view.statusOk);
    EXPECT_EQ(rig.view.buttonCaption, "Отключить");
    // Lead II samples reach the interpolator only while the tasks are being ticked.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.inputs[InputChannel::II].Count() > 100; })) << "samples flow";
    EXPECT_TRUE(rig.proxy.LinkAlive());

    // Pressed again: disconnects.
    rig.state.RecordState = rsRecording;
    // With recording under way, the disconnect must reset it to waiting.
    rig.controller.ConnectButtonClick();
    EXPECT_FALSE(rig.proxy.LinkAlive());
    EXPECT_EQ(rig.state.RecordState, rsWaiting);
    EXPECT_EQ(rig.view.Count("clearStatus"), 1);
    EXPECT_EQ(rig.view.Count("geometry"), 1);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Устройство отключено"); }));
    // After a disconnect the label falls back to "Нет сигнала" and the button offers to connect
    // again.
    EXPECT_EQ(rig.view.status, "Нет сигнала");
    EXPECT_EQ(rig.view.buttonCaption, "Подключить");
}

// The firmware lines follow what DevProxy reports for each variant: stream shows 10.5 and legacy
// 6.0 whatever the simulator was given.
INSTANTIATE_TEST_SUITE_P(
    Variants, ConnectsEachVariant,
    testing::Values(VariantCase{"command", WireVariant::Command, 3, "Прошивка v.10.3", true, false},
                    VariantCase{"commandAux", WireVariant::Command, 2, "Прошивка v.10.2", false, true},
                    VariantCase{"stream", WireVariant::Stream, 3, "Прошивка v.10.5", true, false},
                    VariantCase{"legacy", WireVariant::Legacy, 3, "Прошивка v.6.0", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConnectController, NothingAnswers)
{
    // A missing port makes all three scans fail.
    ConnectRig rig({"/nonexistent/ttyVITREL"});
    // Paused recording must also end up waiting when the connect fails.
    rig.state.RecordState = rsPaused;
    rig.controller.ConnectButtonClick();
    EXPECT_TRUE(rig.InOrder({"Подключение к устройству", "Устройство не подключено. Поиск устройства...",
                             "No supported devices were found!", "Критическая ошибка! Устройство не удалось подключить."}))
        << rig.Dump();
    EXPECT_FALSE(rig.Logged("Настройка АЦП"));
    EXPECT_EQ(rig.view.Count("systemPage"), 1);
    EXPECT_EQ(rig.state.RecordState, rsWaiting);
    // A failed search stores kind 0.
    EXPECT_EQ(rig.settings.values["DeviceKind"], 0);
}

TEST(ConnectController, DoesNothingOutsideDeviceMode)
{
    ConnectRig rig({"/nonexistent/ttyVITREL"});
    // With the device mode refused, the click must log nothing and make no view calls.
    rig.view.refuseDeviceMode = true;
    rig.controller.ConnectButtonClick();
    EXPECT_TRUE(rig.lines.empty());
    EXPECT_TRUE(rig.view.calls.empty());
}

TEST(ConnectController, KeepaliveReachesTheCommandProtocol)
{
    NamedSim sim(TempLink("keepalive"), SimFor(WireVariant::Command, 10, 3));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ConnectRig rig({TempLink("keepalive")});
    rig.controller.ConnectButtonClick();
    // The click connects before it returns, so the link is alive here without any ticking.
    ASSERT_TRUE(rig.proxy.LinkAlive());
    // Sampling is stopped and the test waits, so earlier acknowledgements settle before the
    // baseline is read.
    rig.proxy.SendByName(u"stop");
    std::this_thread::sleep_for(300ms);
    const std::uint64_t before = rig.proxy.Commands().Acknowledgements();
    // The keepalive goes from the controller to the command link and must be acknowledged.
    rig.controller.SendKeepalive();
    EXPECT_TRUE(Eventually([&] { return rig.proxy.Commands().Acknowledgements() > before; }));
}

// Bytes no attachment sends in that order.
std::vector<std::uint8_t> Garbage(std::size_t size, std::uint32_t seed)
{
    // Each seed gives its own byte sequence, and the loss test raises the seed on every poll so
    // the noise never repeats.
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t &b : bytes) {
        // The same linear congruential step as the fixed-seed generator, which takes bits 16 to 23
        // for each byte.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// Silence: the attachment stops sending but keeps the port; Kill: the simulator ends; Garbage: noise
// on the line; Unplug: the attachment pulls its own cable while sampling.
enum class Fault { Silence, Kill, Garbage, Unplug };

struct LossCase {
    const char *name;
    WireVariant variant;
    Fault fault;
};

class LinkLoss : public testing::TestWithParam<LossCase> {};

TEST(ConnectController, ADeliberateDisconnectIsNoLostLinkAndItsStatusFollowsTheLanguage)
{
    const std::string link = TempLink("deliberate");
    NamedSim sim(link, SimFor(WireVariant::Command, -1, 3));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ConnectRig rig({link});
    rig.settings.values["DeviceKind"] = KindOf(WireVariant::Command);
    rig.PressUntilConnected();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Подключение установлено"); })) << rig.Dump();
    // Pressed while connected, the button disconnects.
    rig.controller.ConnectButtonClick(); // "Отключить"
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Устройство отключено"); })) << rig.Dump();
    // A deliberate disconnect must not be reported by the watcher as a lost link, and it must not
    // open the start page.
    EXPECT_FALSE(rig.Logged("Слежение: Потеряна связь с устройством!")) << rig.Dump();
    EXPECT_EQ(rig.view.Count("startPage"), 0);
    EXPECT_EQ(rig.view.status, "Нет сигнала");
    // Another language chosen: the label says it again in that language.
    rig.english = true;
    // Only the label passes through translate again. The button caption stays as it was.
    rig.controller.ShowLinkStatusAgain();
    EXPECT_EQ(rig.view.status, "No signal");
    EXPECT_EQ(rig.view.buttonCaption, "Подключить");
}

TEST_P(LinkLoss, IsReportedAndConnectingAgainWorks)
{
    const LossCase &c = GetParam();
    const std::string link = TempLink(std::string("loss-") + c.name);
    vitrelsim::SimOptions options = SimFor(c.variant, -1, 3);
    options.rate = 3000;
    NamedSim sim(link, options);
    // Silence starts one second after the first sample, which follows the click within moments.
    if (c.fault == Fault::Silence)
        sim.Options().faults.silenceAfter = 1.0;
    if (c.fault == Fault::Unplug)
        sim.Options().faults.closeAfter = 1.0;
    // The fault times were written into the options before Start, which copies them.
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ConnectRig rig({link});
    rig.settings.values["DeviceKind"] = KindOf(c.variant);
    rig.PressUntilConnected();
    // Assumes the first sample follows the click closely, so silence or unplugging begins about
    // one second from now. The Kill and Garbage cases move this to the moment they begin.
    auto faultStart = std::chrono::steady_clock::now() + 1s;
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Подключение установлено"); })) << rig.Dump();
    rig.state.RecordState = rsRecording;

    if (c.fault == Fault::Kill) {
        faultStart = std::chrono::steady_clock::now();
        sim.Stop(); // the terminal and its name vanish, as when the cable is pulled
    }
    if (c.fault == Fault::Garbage)
        faultStart = std::chrono::steady_clock::now();
    std::uint32_t seed = 1;
    // In the garbage case every poll injects 2000 fresh bytes, so noise keeps coming until the
    // loss is logged.
    ASSERT_TRUE(rig.RunUntil([&] {
        if (c.fault == Fault::Garbage)
            sim.Sim().inject(Garbage(2000, seed++));
        return rig.Logged("Слежение: Потеряна связь с устройством!");
    })) << rig.Dump();
    // The time from the estimated fault start to the loss message. It is written to the test's XML
    // report instead of being checked.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - faultStart).count();
    // Reported, not asserted: the machine may be busy.
    RecordProperty("loss_reported_after_s", std::to_string(seconds));
    // The loss must end recording, open the start page once and show the no-signal label as not
    // ok.
    EXPECT_EQ(rig.state.RecordState, rsWaiting);
    EXPECT_EQ(rig.view.Count("startPage"), 1);
    EXPECT_EQ(rig.view.status, "Нет сигнала");
    EXPECT_FALSE(rig.view.statusOk);

    // The attachment comes back at the same place; pressing the button connects again.
    sim.Options().faults = {};
    // Faults were cleared just before, so the restarted simulator at the same path behaves
    // normally.
    ASSERT_TRUE(sim.Start()) << sim.Error();
    rig.PressUntilConnected();
    // The second connection logs the "connected" line a second time.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Times("Подключение установлено") == 2; })) << rig.Dump();
    // Baseline for lead II; any change proves that samples arrive after reconnecting.
    const int before = rig.inputs[InputChannel::II].Count();
    EXPECT_TRUE(rig.RunUntil([&] { return rig.inputs[InputChannel::II].Count() != before; })) << "samples flow again";
}

// Twelve cases: each of the three variants with each of the four faults.
INSTANTIATE_TEST_SUITE_P(
    Faults, LinkLoss,
    testing::Values(LossCase{"commandSilent", WireVariant::Command, Fault::Silence},
                    LossCase{"commandKilled", WireVariant::Command, Fault::Kill},
                    LossCase{"commandGarbage", WireVariant::Command, Fault::Garbage},
                    LossCase{"streamSilent", WireVariant::Stream, Fault::Silence},
                    LossCase{"streamKilled", WireVariant::Stream, Fault::Kill},
                    LossCase{"streamGarbage", WireVariant::Stream, Fault::Garbage},
                    LossCase{"legacySilent", WireVariant::Legacy, Fault::Silence},
                    LossCase{"legacyKilled", WireVariant::Legacy, Fault::Kill},
                    LossCase{"legacyGarbage", WireVariant::Legacy, Fault::Garbage},
                    LossCase{"commandUnplugged", WireVariant::Command, Fault::Unplug},
                    LossCase{"streamUnplugged", WireVariant::Stream, Fault::Unplug},
                    LossCase{"legacyUnplugged", WireVariant::Legacy, Fault::Unplug}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
