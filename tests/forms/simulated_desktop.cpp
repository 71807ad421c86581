/*
 * Helpers shared by the offscreen desktop tests: a polling wait on the event loop, a file-dialog
 * answerer, and option builders that make the program see either no serial port or only the
 * simulator's. The fixture's SetUp creates the private app data, starts the simulator from
 * simOptions, then builds the program wired to it. TearDown destroys the program before stopping
 * the simulator, so the program lets go of the port first.
 */
#include "tests/forms/simulated_desktop.h"

#include "tests/app/test_application.h"
#include "tests/forms/window_alone.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <string>
#include <vector>

bool RunUntil(const std::function<bool()> &done, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        // The deadline is checked only between passes, and each pass processes events for at most
        // 20 ms.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

SessionControl &WindowAlone()
{
    static NoSession nothing;
    return nothing;
}

MainFormOptions DesktopFormOptions(WorkArea area)
{
    MainFormOptions options;
    options.workArea = area;
    options.printerPresent = [] { return false; };
    return options;
}

DevProxyOptions NoAttachment()
{
    DevProxyOptions device;
    device.portList = [] { return std::vector<std::string>{}; };
    return device;
}

DevProxyOptions AttachmentAt(const vitrelsim::VitrelSimulator &sim)
{
    DevProxyOptions device;
    device.portList = [&sim] { return std::vector<std::string>{sim.ptyPath()}; };
    device.passPause = std::chrono::milliseconds(10);
    return device;
}

void AnswerFileDialog(const QString &path)
{
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            AnswerFileDialog(path);
            return;
        }
        dialog->selectFile(path);
        // accept is queued rather than called, so it runs from the dialog's own event loop after
        // this timer callback has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

SimulatedDesktopTest::SimulatedDesktopTest()
{
    simOptions.rate = 500;
}

void SimulatedDesktopTest::SetUp()
{
    app = MakeTestApplication(dir.File("appdata"));
    sim = std::make_unique<vitrelsim::VitrelSimulator>(simOptions);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), AttachmentAt(*sim));
    program->Form().show();
}

void SimulatedDesktopTest::TearDown()
{
    program.reset();
    if (sim)
        sim->stop();
}
