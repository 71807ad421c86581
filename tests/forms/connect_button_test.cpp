// The start page's connect button on a window driven by its own 5 ms timer: the click finds a
// simulated attachment, the watcher task reports the link in the status label and the button's
// caption, the interface refresh moves the log into the system page, and a second click
// disconnects.
#include "forms/main_form.h"
#include "sim/engine/vitrel_simulator.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ConnectButton, ConnectsAndTheTimerDrivenTasksReportTheLink)
{
    const fs::path folder = fs::temp_directory_path() / ("corvanta-connect-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    Application app(TestApplicationOptions(folder.string()));

    vitrelsim::SimOptions simOptions;
    simOptions.rate = 500;
    vitrelsim::VitrelSimulator sim(simOptions);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;

    DevProxyOptions deviceOptions;
    const std::string port = sim.ptyPath();
    deviceOptions.portList = [port] { return std::vector<std::string>{port}; };
    DesktopProgram program(app, DesktopFormOptions(), deviceOptions);
    TMainForm &form = program.Form();
    DevProxy &device = program.Running().Proxy();
    form.show();

    auto *button = form.findChild<QPushButton *>(QStringLiteral("ConnectButton"));
    auto *status = form.findChild<QLabel *>(QStringLiteral("LinkStatusLabel"));
    auto *log = form.findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"));
    ASSERT_TRUE(button && status && log);

    button->click();
    EXPECT_EQ(app.State().WorkMode, wmDevice);
    EXPECT_TRUE(device.LinkAlive());
    EXPECT_TRUE(RunUntil([&] { return button->text() == QStringLiteral("Отключить"); }, 60s));
    EXPECT_EQ(status->text(), QStringLiteral("Подключение установлено"));
    EXPECT_TRUE(RunUntil([&] { return log->toPlainText().contains(QStringLiteral("Запуск АЦП OK")); }, 60s))
        << log->toPlainText().toStdString();
    EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("Supported Device ver.: 10")));

    // Disconnecting takes the view's status text away with the link.
    form.GraphPage().View().SetStatusText(MString(u"Запись 00:05"));
    button->click();
    EXPECT_FALSE(device.LinkAlive());
    ASSERT_NE(form.GraphPage().View().StatusText(), nullptr);
    EXPECT_TRUE(form.GraphPage().View().StatusText()->text.IsEmpty());
    EXPECT_TRUE(RunUntil([&] { return button->text() == QStringLiteral("Подключить"); }, 60s));
    EXPECT_EQ(status->text(), QStringLiteral("Нет сигнала"));

    form.close();
    sim.stop();
    fs::remove_all(folder);
}

} // namespace
