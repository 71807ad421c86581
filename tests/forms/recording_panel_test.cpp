// The desktop program put together, offscreen, recording from the simulated attachment in this
// process: the save panel names the file through the save dialog, the record buttons start and
// stop, and closing the window while recording (as the close signals do) writes the record.
#include "files/cardio_info.h"
#include "forms/qt_text.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class RecordingPanelTest : public SimulatedDesktopTest {
protected:
    // Twice real time: a busy machine still keeps up with the simulator.
    RecordingPanelTest() { simOptions.speed = 2; }

    template <typename W> W *Widget(const char *name)
    {
        W *w = program->Form().findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    void Connect()
    {
        // A slowed-down machine can miss the attachment's answer; a user would press again.
        QPushButton *button = Widget<QPushButton>("ConnectButton");
        for (int press = 0; press < 3 && !program->Live().Proxy().LinkAlive(); ++press)
            button->click();
        ASSERT_TRUE(program->Live().Proxy().LinkAlive());
        EXPECT_EQ(app->State().WorkMode, wmDevice);
    }
};

TEST_F(RecordingPanelTest, SaveRecordAndCloseWhileRecordingKeepsTheRecord)
{
    Connect();
    TMainForm &form = program->Form();
    // The start page shows the save panel once the link is up and no file is chosen.
    ASSERT_TRUE(RunUntil([&] { return Widget<QWidget>("SaveGroupBox")->isVisible(); }));
    Widget<QLineEdit>("NameEdit")->setText(QStringLiteral("Кузнецов"));
    const QString path = QString::fromStdString(dir.File("Кузнецов.cardio"));
    AnswerFileDialog(path);
    Widget<QPushButton>("SaveBitBtn")->click();
    EXPECT_EQ(app->State().RecordFileName, FromQString(path));
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral("Кузнецов.cardio"))) << form.windowTitle().toStdString();
    ASSERT_EQ(Widget<QListWidget>("FilesListBox")->count(), 1);

    form.SetActivePage(Page::GraphTS);
    QPushButton *rec = Widget<QPushButton>("RecBtn");
    ASSERT_TRUE(RunUntil([&] { return rec->isVisible() && rec->isEnabled(); }));
    rec->click();
    ASSERT_TRUE(RunUntil([&] { return program->Live().Buffers().view.LastTime() > 4; }));
    EXPECT_TRUE(Widget<QPushButton>("PauseBtn")->isEnabled());
    EXPECT_TRUE(Widget<QPushButton>("StopBtn")->isEnabled());
    EXPECT_FALSE(rec->isEnabled());
    EXPECT_EQ(program->Panel().StatusText().Find(MString(u"Запись")), 0) << program->Panel().StatusText().ToUtf8();

    // The close signals close the window like its close box.
    form.close();
    CardioInfo info;
    MString why;
    ASSERT_TRUE(ReadCardioInfo(FromQString(path), info, why)) << why.ToUtf8();
    EXPECT_EQ(info.Header.Name, MString(u"Кузнецов"));
    EXPECT_GT(info.LastTime - info.FirstTime, 4);
    EXPECT_GT(info.Records[0], 500);
}

} // namespace
