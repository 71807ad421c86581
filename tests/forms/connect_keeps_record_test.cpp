// A recording opened from the recent-files list, then "Подключить" pressed, in the desktop program
// put together offscreen with the simulated attachment in this process: live work starts without
// a file, and the recording keeps every byte, through the connection and the close.
#include "forms/qt_text.h"
#include "tests/app/simulated_recording.h"
#include "tests/forms/simulated_desktop.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ConnectKeepsRecord : public SimulatedDesktopTest {};

TEST_F(ConnectKeepsRecord, ARecordingChosenInTheRecentListKeepsItsBytesAfterConnect)
{
    const std::string path = dir.File("Иванов.cardio");
    ASSERT_TRUE(WriteSimulatedCardio(path, vitrelsim::EcgOptions{}, 20));
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    ASSERT_GT(bytes.size(), 100000u);

    TMainForm &form = program->Form();
    program->Recording().AddRecentFile(MString::FromUtf8(path));
    auto *list = form.findChild<QListWidget *>(QStringLiteral("FilesListBox"));
    auto *connect = form.findChild<QPushButton *>(QStringLiteral("ConnectButton"));
    ASSERT_TRUE(list && connect);
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(app->State().WorkMode, wmFile);
    ASSERT_EQ(app->State().RecordFileName, MString::FromUtf8(path));

    for (int press = 0; press < 3 && !program->Live().Proxy().LinkAlive(); ++press)
        connect->click();
    ASSERT_TRUE(program->Live().Proxy().LinkAlive());
    EXPECT_EQ(app->State().WorkMode, wmDevice);
    EXPECT_TRUE(app->State().RecordFileName.IsEmpty()) << app->State().RecordFileName.ToUtf8();
    // Samples flow and the interface refreshes run over the connection for a while.
    ASSERT_TRUE(RunUntil([&] { return program->Live().Buffers().live.LastTime() > 2; }));
    EXPECT_EQ(ReadWholeFile(path), bytes) << "connecting rewrote the recording";

    form.close();
    program.reset();
    EXPECT_EQ(ReadWholeFile(path), bytes) << "closing rewrote the recording";
}

} // namespace
