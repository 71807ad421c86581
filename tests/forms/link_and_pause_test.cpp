// The link and the record buttons as a user meets them, in the desktop program put together
// offscreen with the simulated attachment in this process: a deliberate disconnect is logged as
// one, opening a file says that it ended live work, and a paused recording offers "Продолжить"
// and can be ended; ending a recording keeps the link.
#include "files/cardio_info.h"
#include "tests/app/simulated_recording.h"
#include "tests/forms/simulated_desktop.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LinkAndPause : public SimulatedDesktopTest {
protected:
    LinkAndPause() { simOptions.speed = 2; }

    template <typename W> W *Widget(const char *name)
    {
        W *w = program->Form().findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    bool LinkAlive() { return program->Live().Proxy().LinkAlive(); }
    void Connect()
    {
        // A slowed-down machine can miss the attachment's answer; a user would press again.
        QPushButton *button = Widget<QPushButton>("ConnectButton");
        for (int press = 0; press < 3 && !LinkAlive(); ++press)
            button->click();
        ASSERT_TRUE(LinkAlive());
        ASSERT_TRUE(RunUntil([&] { return button->text() == QStringLiteral("Отключить"); }));
    }
    QString Log() { return Widget<QPlainTextEdit>("LogMemo")->toPlainText(); }
};

TEST_F(LinkAndPause, ADeliberateDisconnectIsNotLoggedAsALostLink)
{
    Connect();
    Widget<QPushButton>("ConnectButton")->click();
    ASSERT_FALSE(LinkAlive());
    ASSERT_TRUE(RunUntil([&] { return Log().contains(QStringLiteral("Устройство отключено")); })) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Потеряна связь"))) << Log().toStdString();
    EXPECT_EQ(Widget<QPushButton>("ConnectButton")->text(), QStringLiteral("Подключить"));
}

TEST_F(LinkAndPause, OpeningAFileSaysThatItEndedLiveWork)
{
    const std::string path = dir.File("record.cardio");
    ASSERT_TRUE(WriteSimulatedCardio(path, vitrelsim::EcgOptions{}, 20));
    program->Recording().AddRecentFile(MString::FromUtf8(path));
    Connect();
    auto *list = Widget<QListWidget>("FilesListBox");
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(app->State().WorkMode, wmFile);
    EXPECT_FALSE(LinkAlive());
    EXPECT_EQ(program->Form().statusBar()->currentMessage(), QStringLiteral("Устройство отключено"));
    ASSERT_TRUE(RunUntil([&] { return Log().contains(QStringLiteral("Устройство отключено")); })) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Потеряна связь"))) << Log().toStdString();
}

TEST_F(LinkAndPause, APausedRecordingOffersToContinueAndCanBeEnded)
{
    Connect();
    const std::string path = dir.File("paused.cardio");
    program->Recording().SaveAs(MString::FromUtf8(path));
    TMainForm &form = program->Form();
    form.SetTabVisible(Page::GraphTS, true);
    form.SetActivePage(Page::GraphTS);
    auto *rec = Widget<QPushButton>("RecBtn");
    auto *pause = Widget<QPushButton>("PauseBtn");
    auto *stop = Widget<QPushButton>("StopBtn");
    ASSERT_TRUE(RunUntil([&] { return rec->isVisible() && rec->isEnabled(); }));
    EXPECT_EQ(pause->text(), QStringLiteral("Пауза"));
    rec->click();
    ASSERT_TRUE(RunUntil([&] { return program->Live().Buffers().view.LastTime() > 2; }));

    pause->click();
    ASSERT_TRUE(RunUntil([&] { return pause->text() == QStringLiteral("Продолжить"); }));
    EXPECT_TRUE(stop->isEnabled()) << "a paused recording cannot be ended";
    stop->click();
    EXPECT_EQ(app->State().RecordState, rsWaiting);
    ASSERT_TRUE(RunUntil([&] { return pause->text() == QStringLiteral("Пауза") && rec->isEnabled(); }));
    // Ending the recording keeps the link: the next one may start at once.
    for (int refresh = 0; refresh < 4; ++refresh)
        form.Controller().RefreshInterface();
    EXPECT_TRUE(LinkAlive());
    CardioInfo info;
    MString why;
    ASSERT_TRUE(ReadCardioInfo(MString::FromUtf8(path), info, why)) << why.ToUtf8();
    EXPECT_GT(info.LastTime - info.FirstTime, 2);
}

} // namespace
