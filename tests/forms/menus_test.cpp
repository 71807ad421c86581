// The main menu in the desktop program put together offscreen: printing, the picture and the exit
// are in the file menu, the help menu shows the about page, and the file dialogs of printing and
// pictures propose the record's own name beside it.
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Cancels the next file dialog once it is shown and keeps the file it proposed.
void CancelFileDialog(QString *proposed)
{
    // The single-shot timer fires on the next event-loop pass, which is inside the modal dialog's
    // own loop once the action has opened it. If no file dialog is the active modal widget yet,
    // the callback re-arms itself, so it keeps polling until one appears.
    QTimer::singleShot(0, [proposed] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            CancelFileDialog(proposed);
            return;
        }
        *proposed = dialog->selectedFiles().value(0);
        // Rejecting cancels the save, so no picture is written. The proposal is read first;
        // value(0) gives an empty QString when nothing is selected.
        dialog->reject();
    });
}

class Menus : public testing::Test {
protected:
    void SetUp() override
    {
        app = MakeTestApplication(dir.File("appdata"));
        MainFormOptions options = DesktopFormOptions();
        // The other form tests report no printer. Here one is reported, so a missing printer
        // cannot be what disables the print item below.
        options.printerPresent = [] { return true; };
        program = std::make_unique<DesktopProgram>(*app, std::move(options), NoAttachment());
        program->Form().show();
    }
    void TearDown() override { program.reset(); }

    QAction *Action(const char *name) { return program->Form().findChild<QAction *>(QString::fromLatin1(name)); }
    QMenu *Menu(const char *name) { return program->Form().findChild<QMenu *>(QString::fromLatin1(name)); }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

TEST_F(Menus, TheFileMenuPrintsSavesAPictureAndExits)
{
    QMenu *file = Menu("FileMenuItem");
    ASSERT_NE(file, nullptr);
    for (const char *name : {"PrintMenuItem", "SaveAsImageMenuItem", "ExitMenuItem"}) {
        QAction *item = Action(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(file->actions().contains(item)) << name;
    }
    EXPECT_EQ(Action("PrintMenuItem")->text(), QStringLiteral("Печать"));
    EXPECT_EQ(Action("SaveAsImageMenuItem")->text(), QStringLiteral("Сохранить как картинку (PNG)"));
    EXPECT_EQ(Action("ExitMenuItem")->text(), QStringLiteral("Выход"));

    // Nothing to print before a record is viewed.
    emit file->aboutToShow();
    // aboutToShow is emitted by hand because the menu is never opened here. The checks read the
    // states the menu would show when it opens.
    EXPECT_FALSE(Action("PrintMenuItem")->isEnabled());
    EXPECT_FALSE(Action("SaveAsImageMenuItem")->isEnabled());

    // The record's name holds non-Latin letters and a space, so the proposed names below also
    // check that both survive the string conversions.
    const std::string path = dir.File("Петров 2026.cardio");
    ASSERT_TRUE(WriteSimulatedCardio(path, vitrelsim::EcgOptions{}, 20));
    ASSERT_TRUE(program->Recording().OpenRecord(MString::FromUtf8(path)));
    program->Recording().NextConnectButtonClick();
    QApplication::processEvents();
    emit file->aboutToShow();
    EXPECT_TRUE(Action("PrintMenuItem")->isEnabled());
    ASSERT_TRUE(Action("SaveAsImageMenuItem")->isEnabled());

    QString proposed;
    // This is armed before trigger because the dialog's modal loop runs inside trigger(), and from
    // there only the queued timer can read and cancel it.
    CancelFileDialog(&proposed);
    Action("SaveAsImageMenuItem")->trigger();
    EXPECT_EQ(proposed, QString::fromStdString(dir.File("Петров 2026.png")));
    EXPECT_EQ(program->Form().GraphPage().ProposedOutputPath("pdf"), QString::fromStdString(dir.File("Петров 2026.pdf")));

    // Exit both hides the main window and marks the application as closing; both are observed once
    // the posted events are processed.
    Action("ExitMenuItem")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(program->Form().isVisible());
    EXPECT_TRUE(app->State().Closing);
}

TEST_F(Menus, TheHelpMenuShowsTheAboutPage)
{
    QMenu *help = Menu("HelpMenuItem");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), QStringLiteral("Справка"));
    QAction *about = Action("AboutMenuItem");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(help->actions().contains(about));
    EXPECT_NE(Action("PageHelpMenuItem"), nullptr);
    about->trigger();
    EXPECT_EQ(program->Form().ActivePage(), Page::AboutUsTS);
    EXPECT_TRUE(program->Form().IsTabVisible(Page::AboutUsTS));
}

} // namespace
