// The start page's connect button on a window driven by its own 5 ms timer: the click finds a
// simulated attachment, the watcher task reports the link in the status label and the button's
// caption, the interface refresh moves the log into the system page, and a second click
// disconnects.
#include "app/device_shell.h"
#include "forms/main_form.h"
#include "sim/engine/vitrel_simulator.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lets the window's timer run until the condition holds; generous, the machine may be busy.
bool RunEventsUntil(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(ConnectButton, ConnectsAndTheTimerDrivenTasksReportTheLink)
{
    const fs::path folder = fs::temp_directory_path() / ("corvanta-connect-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ApplicationOptions appOptions;
    appOptions.ExecutablePath = u"/opt/corvanta/bin/corvanta";
    const std::string appData = folder.string();
    appOptions.Env = [appData](const char *name) -> std::optional<std::string> {
        if (std::string(name) == "CORVANTA_APPDATA")
            return appData;
        return std::nullopt;
    };
    Application app(std::move(appOptions));

    vitrelsim::SimOptions simOptions;
    simOptions.rate = 500;
    vitrelsim::VitrelSimulator sim(simOptions);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;

    DevProxyOptions deviceOptions;
    const std::string port = sim.ptyPath();
    deviceOptions.portList = [port] { return std::vector<std::string>{port}; };
    DeviceShell device(app, deviceOptions);
    MainFormOptions options;
    options.workArea = WorkArea{0, 0, 1920, 1040};
    options.printerPresent = [] { return false; };
    options.hooks = &device;
    TMainForm form(app, std::move(options));
    device.AttachWindow(form.Controller(), form);
    form.show();

    auto *button = form.findChild<QPushButton *>(QStringLiteral("ConnectButton"));
    auto *status = form.findChild<QLabel *>(QStringLiteral("LinkStatusLabel"));
    auto *log = form.findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"));
    ASSERT_TRUE(button && status && log);

    button->click();
    EXPECT_EQ(app.State().WorkMode, wmDevice);
    EXPECT_TRUE(device.Proxy().LinkAlive());
    EXPECT_TRUE(RunEventsUntil([&] { return button->text() == QStringLiteral("Отключить"); }));
    EXPECT_EQ(status->text(), QStringLiteral("Подключение установлено"));
    EXPECT_TRUE(RunEventsUntil([&] { return log->toPlainText().contains(QStringLiteral("Запуск АЦП OK")); }))
        << log->toPlainText().toStdString();
    EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("Supported Device ver.: 10")));

    button->click();
    EXPECT_FALSE(device.Proxy().LinkAlive());
    EXPECT_TRUE(RunEventsUntil([&] { return button->text() == QStringLiteral("Подключить"); }));
    EXPECT_EQ(status->text(), QStringLiteral("Нет сигнала"));

    form.close();
    sim.stop();
    fs::remove_all(folder);
}

} // namespace
