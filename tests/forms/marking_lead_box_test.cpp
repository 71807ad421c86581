// The contour page's marking-lead list on a two-lead recording, in the desktop program put
// together offscreen: choosing a lead there takes, ticks the menu's item, and reaches the settings
// file and the log file while the program runs, not only when it closes.
#include "app/settings_store.h"
#include "forms/checked_combo_box.h"
#include "signal/leads.h"
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MarkingLeadBox : public testing::Test {
protected:
    void SetUp() override
    {
        app = MakeTestApplication(dir.File("appdata"));
        program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), NoAttachment());
        program->Form().show();
    }
    void TearDown() override { program.reset(); }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

TEST_F(MarkingLeadBox, ChoosingALeadInTheListTakesAndIsStoredAtOnce)
{
    const std::string path = dir.File("two leads.cardio");
    ASSERT_TRUE(WriteSimulatedCardio(path, vitrelsim::EcgOptions{}, 20));
    TMainForm &form = program->Form();
    ASSERT_TRUE(program->Recording().OpenRecord(MString::FromUtf8(path)));
    program->Recording().NextConnectButtonClick();
    form.SetTabVisible(Page::AnalyzeTS, true);
    form.SetActivePage(Page::AnalyzeTS);
    form.Controller().MainPageControlChange();
    QApplication::processEvents();

    auto *box = form.findChild<TCheckedComboBox *>(QStringLiteral("CAMarkingLeadCB"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // No chest lead: I@0, I, II, III, aVR, aVL, aVF.
    ASSERT_EQ(box->count(), 7);
    QTest::mousePress(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(box->view()->isVisible());
    QWidget *list = box->view()->viewport();
    const QPoint second = box->view()->visualRect(box->model()->index(2, 0)).center();
    QTest::mousePress(list, Qt::LeftButton, {}, second);
    QTest::mouseRelease(list, Qt::LeftButton, {}, second);
    QApplication::processEvents();
    box->hidePopup();

    EXPECT_EQ(app->State().CAMarkingLead, LeadII);
    EXPECT_EQ(box->Ticks(), (std::vector<bool>{false, false, true, false, false, false, false}));
    EXPECT_TRUE(form.Action(MenuItem::MarkingII)->isChecked());

    // One interface refresh later the files hold the change, before any close.
    form.Controller().RefreshInterface();
    SettingsStore stored;
    ASSERT_TRUE(stored.LoadSettings(app->State().SettingsFilePath));
    EXPECT_EQ(stored.ReadIntSetting(SettingKey::CAMarkingLead, -1), LeadII);
    EXPECT_FALSE(ReadWholeFile(app->State().LogFilePath.ToUtf8()).empty());
}

} // namespace
