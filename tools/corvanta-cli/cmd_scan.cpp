// corvanta-cli scan [--json]: finds the attachment the way the connect button does (the stored
// "DeviceKind" first, then the other variants) and says what answered. The scan's log lines go to
// stderr; nothing is started on the attachment and the settings file is left as it is.
#include "cli_command.h"

#include "app/application.h"
#include "app/connect_controller.h"
#include "device/dev_proxy.h"
#include "device/device_tasks.h"
#include "foundation/json.h"
#include "foundation/mtasktimer.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

const char *const kUsage = "scan [--json]";
// How long the watcher may take to see the link, driven like the window's 5 ms timer.
constexpr auto kWatchPatience = 5s;

class StderrWatch : public LinkWatchListener {
public:
    explicit StderrWatch(const DeviceLog &log) : log_(log) {}
    void LinkEstablished() override
    {
        established = true;
        log_.Translated(u"Подключение установлено");
    }
    void LinkLost() override { log_.Translated(u"Слежение: Потеряна связь с устройством!"); }
    bool established = false;

private:
    const DeviceLog &log_;
};

int runScan(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    if (!args.empty())
        return cliUsageError(kUsage);

    // The desktop program's settings, so the stored "DeviceKind" decides what is tried first.
    ApplicationOptions options;
    options.ExecutablePath = ExecutablePath();
    const int slash = options.ExecutablePath.Find(u"/corvanta-cli");
    if (slash >= 0)
        options.ExecutablePath = options.ExecutablePath.Mid(0, slash) + u"/corvanta";
    Application app(options);
    app.PrepareAppDataFolder();
    app.LoadSettings();

    DeviceLog log;
    log.addLine = [](const MString &line) { std::fprintf(stderr, "%s\n", line.ToUtf8().c_str()); };
    log.translate = [&app](const MString &text) { return app.Translate(text); };

    std::array<TimeInterpolator, 14> inputs;
    AcquisitionClock clock;
    StoreDeviceSettings settings(app.Settings());
    DevProxy proxy(clock, inputs, log, &settings);

    log.Translated(u"Устройство не подключено. Поиск устройства...");
    if (!proxy.FindDevice()) {
        log.Translated(u"Критическая ошибка! Устройство не удалось подключить.");
        return kCliFailed;
    }
    log.Translated(u"Прошивка v.", MString(proxy.FirmwareVersion()) + u"." + MString(proxy.Hardware()));

    // The same tasks as in the program, driven from a loop until the watcher has seen the link.
    StderrWatch watch(log);
    tCh340DevHandler streamTask(proxy, app.TaskManager());
    tConnectChecker watcher(proxy, watch, app.TaskManager());
    TaskTimerDriver driver(app.TaskManager());
    const auto deadline = std::chrono::steady_clock::now() + kWatchPatience;
    while (!watch.established && std::chrono::steady_clock::now() < deadline) {
        driver.Tick();
        std::this_thread::sleep_for(5ms);
    }

    const std::string path = proxy.PortPath();
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("variant", proxy.VariantName());
        out.Set("port", proxy.Port());
        out.Set("path", path);
        out.Set("firmware", proxy.Firmware());
        out.Set("hardware", proxy.Hardware());
        out.Set("has_chest_lead", proxy.HasChestLead());
        out.Set("has_aux_inputs", proxy.HasAuxInputs());
        std::printf("%s\n", JsonWrite(out, 2).c_str());
    } else {
        std::printf("variant: %s\nport: %d\npath: %s\nfirmware: %d\nhardware: %d\nchest lead: %s\naux inputs: %s\n",
                    proxy.VariantName(), proxy.Port(), path.c_str(), proxy.Firmware(), proxy.Hardware(),
                    proxy.HasChestLead() ? "yes" : "no", proxy.HasAuxInputs() ? "yes" : "no");
    }
    proxy.CloseLink();
    return kCliOk;
}

const CliCommand kScan("scan", kUsage, runScan);

} // namespace
