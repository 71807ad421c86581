// The cardiogram page's options changed through the window, in the desktop program put together
// offscreen: the picture takes the new speed, gain and colours at once, not at the next change.
#include "forms/qt_text.h"
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the next colour dialog with `colour` once it is shown.
void AnswerColourDialog(const QColor &colour)
{
    // A zero timer runs when the event loop next spins, which happens inside the dialog's own loop
    // once it is shown.
    QTimer::singleShot(0, [colour] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            // No modal dialog yet: the check is scheduled again until one appears.
            AnswerColourDialog(colour);
            return;
        }
        dialog->setCurrentColor(colour);
        // Queued so accept runs from the dialog's loop after this callback returns, closing it
        // with the colour just set.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

class CardiogramOptions : public testing::Test {
protected:
    // Opens a simulated record and passes the connect step so the cardiogram view has a graph to
    // draw; processEvents lets queued work finish before each test.
    void SetUp() override
    {
        app = MakeTestApplication(dir.File("appdata"));
        program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), NoAttachment());
        program->Form().show();
        const std::string path = dir.File("record.cardio");
        ASSERT_TRUE(WriteSimulatedCardio(path, vitrelsim::EcgOptions{}, 20));
        ASSERT_TRUE(program->Recording().OpenRecord(MString::FromUtf8(path)));
        program->Recording().NextConnectButtonClick();
        QApplication::processEvents();
    }
    void TearDown() override { program.reset(); }

    std::string SpeedCaption() { return program->Form().GraphPage().View().SpeedText()->text.ToUtf8(); }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

TEST_F(CardiogramOptions, TheSpeedAndGainCaptionShowsTheValueJustSet)
{
    TMainForm &form = program->Form();
    auto *speed = form.findChild<QSpinBox *>(QStringLiteral("GraphSpeedEdit"));
    auto *gain = form.findChild<QSpinBox *>(QStringLiteral("GraphAmplEdit"));
    ASSERT_TRUE(speed && gain);
    // The defaults are 25 mm/s and 10 mm/mV.
    ASSERT_EQ(SpeedCaption(), "25 мм/с  10 мм/мВ");
    speed->setValue(30);
    // No events are processed between setValue and these checks, so settings and caption must
    // change synchronously.
    EXPECT_EQ(form.GraphPage().View().settings.speed, 30);
    EXPECT_EQ(SpeedCaption(), "30 мм/с  10 мм/мВ");
    gain->setValue(20);
    EXPECT_EQ(form.GraphPage().View().settings.gain, 20);
    EXPECT_EQ(SpeedCaption(), "30 мм/с  20 мм/мВ");
}

TEST_F(CardiogramOptions, ANewColourIsDrawnAtOnce)
{
    TMainForm &form = program->Form();
    CardiogramView &view = form.GraphPage().View();
    auto *line = form.findChild<QAction *>(QStringLiteral("EcgLineColorMenuItem"));
    auto *grid = form.findChild<QAction *>(QStringLiteral("EcgGridLineColorMenuItem"));
    ASSERT_TRUE(line && grid);

    AnswerColourDialog(QColor(0, 128, 0));
    line->trigger();
    EXPECT_EQ(view.settings.lineColour, 0x008000); // 0x00BBGGRR
    {
        G2dGraph &graph = view.Graph();
        // The graph is read under its lock.
        MAutoLock lock(graph.Lock());
        ASSERT_GT(graph.ChannelCount(), 0);
    }
    AnswerColourDialog(QColor(255, 0, 0));
    grid->trigger();
    // Red (255, 0, 0) in 0x00BBGGRR order is 0x0000FF.
    EXPECT_EQ(view.settings.gridColour, 0x0000FF);
}

TEST(StatusBar, ShowsNoPlaceholderAtStart)
{
    TempDir dir;
    auto app = MakeTestApplication(dir.File("appdata"));
    DesktopProgram program(*app, DesktopFormOptions(), NoAttachment());
    program.Form().show();
    QApplication::processEvents();
    EXPECT_EQ(program.Form().statusBar()->currentMessage(), QString());
}

TEST_F(CardiogramOptions, TheCaptionNamesNoDatabaseWhenTheUserLoadedNone)
{
    // The title names only the program and the record file.
    EXPECT_EQ(program->Form().windowTitle(), QStringLiteral("Corvanta - record.cardio"));
}

} // namespace
