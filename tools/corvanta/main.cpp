// corvanta: the desktop program.
#include "app/application.h"
#include "app/command_line.h"
#include "close_signals.h"
#include "desktop_program.h"
#include "record_at_once.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <functional>

namespace
{

// Closes like the window's close box. A modal dialog is dismissed first and the close waits until
// its handler has returned, so no handler runs on after the window has closed.
void CloseWhenNoDialog(TMainForm &form)
{
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(10, &form, [&form] { CloseWhenNoDialog(form); });
        return;
    }
    form.close();
}

} // namespace

int main(int argc, char **argv)
{
    // Past a file size limit a write fails and is reported like a full disk, rather than the
    // signal ending the program with the file half written.
    std::signal(SIGXFSZ, SIG_IGN);
    close_signals::Install();
    QApplication qtApp(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Corvanta"));

    Application app;
    MainFormOptions options;
    options.commandLine = CommandLineFromArgs(argc, argv);
    DesktopProgram program(app, std::move(options));
    TMainForm &form = program.Form();
    close_signals::Watch(&form, [&form] { CloseWhenNoDialog(form); });
    RecordAtOnce recordAtOnce(app, program);
    form.show();
    return qtApp.exec();
}
