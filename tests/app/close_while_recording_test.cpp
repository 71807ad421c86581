// Closing the program while a recording runs, with the window's logic, the recording control, a real
// live path and a real record file: the close writes the record and lets go of its file, and nothing
// that comes after it (a refresh already under way when the close came, the save button, another
// close, a start) may cut the file or start it anew.
#include "app/main_controller.h"
#include "app/session.h"
#include "files/cardio_info.h"
#include "tests/app/fake_main_window.h"
#include "tests/app/fake_recording_ui.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What may happen around the close, in the order a case lists them.
enum class Event {
    Close,           // the window's close
    Refresh,         // the interface refresh of the task timer
    Save,            // "Сохранить"
    Rec,             // "Начать запись"
    LinkLost,        // the link watcher finding the link gone
    Stop,            // "Окончить запись"
    Pause,           // "Пауза"
};

struct CloseCase {
    const char *name;
    std::vector<Event> events;
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

class CloseWhileRecording : public testing::TestWithParam<CloseCase> {
protected:
    CloseWhileRecording()
    {
        app = MakeTestApplication(dir.File("appdata"));
        DevProxyOptions device;
        device.portList = [] { return std::vector<std::string>{}; };
        session = std::make_unique<Session>(*app, device);
        live = &session->Live();
        controller = std::make_unique<MainController>(*app, ui, *session, window);
        session->AttachWindow(*controller, recordingUi);
        controller->FormCreate();
        MainController::ShowEnvironment screen;
        screen.workArea = {0, 0, 1920, 1040};
        screen.windowSize = {816, 550};
        screen.caption = u"Corvanta";
        controller->FormShow(screen);
        controller->SetWorkMode(wmDevice);
    }

    RecordingController &Rec() { return session->Recording(); }
    std::string RecordPath() { return dir.File("rec.cardio"); }

    // Samples of leads II and III into the active buffer, as the processing pass stores them.
    void Feed(double from, double to)
    {
        std::vector<double> t, v;
        for (double x = from; x < to; x += 0.002) {
            t.push_back(x);
            v.push_back(std::sin(x * 7));
        }
        for (int channel : {0, 1})
            live->Buffers().Active().Store(v.data(), t.data(), static_cast<int>(t.size()), channel);
    }

    void Do(Event event)
    {
        switch (event) {
        case Event::Close:
            controller->FormClose();
            break;
        case Event::Refresh:
            controller->RefreshInterface();
            // The recording control's own share too, should anything still call it.
            session->RefreshRecording();
            break;
        case Event::Save:
            Rec().SaveBitBtnClick();
            break;
        case Event::Rec:
            Rec().PauseBtnClick(RecordButton::Rec);
            break;
        case Event::LinkLost:
            app->State().RecordState = rsWaiting;
            break;
        case Event::Stop:
            Rec().PauseBtnClick(RecordButton::Stop);
            break;
        case Event::Pause:
            Rec().PauseBtnClick(RecordButton::Pause);
            break;
        }
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    FakeUi ui;
    RecordingHooks window; // the window's observer
    FakeRecordingUi recordingUi;
    // After the windows it reports to; the window's logic goes first.
    std::unique_ptr<Session> session;
    LiveSignalPath *live = nullptr;
    std::unique_ptr<MainController> controller;
};

TEST_P(CloseWhileRecording, KeepsEverySampleWhateverComesAfterTheClose)
{
    recordingUi.savePaths.push_back(MString::FromUtf8(RecordPath()));
    recordingUi.name = u"Петров";
    Rec().PauseBtnClick(RecordButton::Rec);
    ASSERT_EQ(app->State().RecordState, rsRecording);
    ASSERT_TRUE(live->Buffers().ViewIsActive());
    // The periodic refresh runs while the recording does.
    Do(Event::Refresh);
    Feed(0, 6);
    Do(Event::Refresh);

    std::string atClose;
    for (Event event : GetParam().events) {
        Do(event);
        if (event == Event::Close && atClose.empty())
            atClose = Bytes(RecordPath());
    }
    ASSERT_FALSE(atClose.empty());
    const std::string atEnd = Bytes(RecordPath());
    EXPECT_TRUE(atEnd == atClose) << "the file the close wrote is kept as it is: " << atClose.size()
                                  << " bytes at the close, " << atEnd.size() << " at the end";
    EXPECT_EQ(app->State().RecordState, rsWaiting);

    CardioInfo info;
    MString why;
    ASSERT_TRUE(ReadCardioInfo(MString::FromUtf8(RecordPath()), info, why)) << why.ToUtf8();
    EXPECT_EQ(info.Header.Name, MString(u"Петров"));
    EXPECT_NEAR(info.LastTime, 6 - 0.002, 0.003);
    EXPECT_GT(info.Records[0], 100);
    EXPECT_GT(info.Records[1], 100);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CloseWhileRecording,
    testing::Values(CloseCase{"CloseAlone", {Event::Close}},
                    CloseCase{"RefreshAfterTheClose", {Event::Close, Event::Refresh, Event::Refresh}},
                    CloseCase{"SaveAfterTheClose", {Event::Close, Event::Save}},
                    CloseCase{"StartAfterTheClose", {Event::Close, Event::Rec, Event::Refresh}},
                    CloseCase{"CloseTwice", {Event::Close, Event::Close, Event::Refresh}},
                    CloseCase{"LinkLostThenClose", {Event::LinkLost, Event::Close, Event::Refresh}},
                    CloseCase{"LinkLostAfterTheClose", {Event::Close, Event::LinkLost, Event::Refresh}},
                    CloseCase{"StoppedAndWrittenBeforeTheClose", {Event::Stop, Event::Refresh, Event::Close,
                                                                  Event::Refresh}},
                    CloseCase{"PausedAtTheClose", {Event::Pause, Event::Refresh, Event::Close, Event::Refresh}}),
    [](const testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

} // namespace
