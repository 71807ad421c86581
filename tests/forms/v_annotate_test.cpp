// The chest-electrode annotation window with the simulated attachment's chest electrode: it shows
// while a recording shows V, F3 and then F5 two seconds later store two annotations at their
// seconds, V's title follows them while the record is paged, and the reopened file has them.
#include "forms/qt_text.h"
#include "forms/secondary_windows.h"
#include "forms/v_annotate_form.h"
#include "signal/leads.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class VAnnotateTest : public SimulatedDesktopTest {
protected:
    VAnnotateTest()
    {
        simOptions.speed = 2;
        simOptions.hardware = 3; // with the chest electrode
    }

    template <typename W> W *Widget(const char *name)
    {
        W *w = program->Form().findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // The V strip's title on the cardiogram.
    std::string VTitle()
    {
        CardiogramView &view = program->Form().GraphPage().View();
        MAutoLock lock(view.Graph().Lock());
        const G2dChannel *v = view.VChannel() < 0 ? nullptr : view.Graph().GetChannel(view.VChannel());
        return v ? v->title.ToUtf8() : std::string("<no V>");
    }

    int Annotation(int second)
    {
        const MVarArray *item = program->Recording().Annotations().Find(MVariant(second));
        return item ? static_cast<int>(item->Value.AsString().Length()) : -1;
    }
};

TEST_F(VAnnotateTest, FunctionKeysAnnotateTheRecordingAndTheFileKeepsThem)
{
    TMainForm &form = program->Form();
    QPushButton *connect = Widget<QPushButton>("ConnectButton");
    for (int press = 0; press < 3 && !program->Live().Proxy().LinkAlive(); ++press)
        connect->click();
    ASSERT_TRUE(program->Live().Proxy().LinkAlive());
    ASSERT_TRUE(RunUntil([&] { return app->State().HasChestLead; }));
    // V among the shown leads.
    app->Settings().WriteIntSetting(SettingKey::GraphLeadsMask, SettingDefault::GraphLeadsMask | LeadMaskBit(LeadV));
    form.Controller().ApplySettings();

    ASSERT_TRUE(RunUntil([&] { return Widget<QWidget>("SaveGroupBox")->isVisible(); }));
    const QString path = QString::fromStdString(dir.File("chest.cardio"));
    AnswerFileDialog(path);
    Widget<QPushButton>("SaveBitBtn")->click();
    form.SetActivePage(Page::GraphTS);
    TVAnnotateForm &window = program->Windows().VAnnotate();
    QPushButton *rec = Widget<QPushButton>("RecBtn");
    ASSERT_TRUE(RunUntil([&] { return rec->isVisible() && rec->isEnabled(); }));
    // Not recording yet: the window is hidden and F3 stores nothing.
    QTest::keyClick(&form, Qt::Key_F3);
    EXPECT_FALSE(window.isVisible());
    rec->click();
    ASSERT_TRUE(RunUntil([&] { return window.isVisible(); })) << "the annotation window did not show";
    EXPECT_EQ(program->Recording().Annotations().ChildCount(), 0);

    FileBuffer &record = program->Live().Buffers().view;
    ASSERT_TRUE(RunUntil([&] { return record.LastTime() > 3; }));
    QTest::keyClick(&form, Qt::Key_F3);
    const int first = static_cast<int>(std::trunc(record.LastTime()));
    ASSERT_TRUE(RunUntil([&] { return record.LastTime() >= first + 2; }));
    QTest::keyClick(&form, Qt::Key_F5);
    const int second = static_cast<int>(std::trunc(record.LastTime()));
    MVarArray &annotations = program->Recording().Annotations();
    ASSERT_EQ(annotations.ChildCount(), 2);
    // A key press lands in the second the record had reached (or the one before, while samples were arriving).
    EXPECT_NEAR(annotations.Child(0)->Key.AsInt(), first, 1);
    EXPECT_NEAR(annotations.Child(1)->Key.AsInt(), second, 1);
    EXPECT_GE(annotations.Child(1)->Key.AsInt() - annotations.Child(0)->Key.AsInt(), 1);
    EXPECT_EQ(annotations.Child(0)->Value.AsString().ToUtf8(), "V3");
    EXPECT_EQ(annotations.Child(1)->Value.AsString().ToUtf8(), "V5");
    EXPECT_NE(VTitle().find(" : V5"), std::string::npos) << VTitle();
    const int firstKey = annotations.Child(0)->Key.AsInt(), secondKey = annotations.Child(1)->Key.AsInt();

    QPushButton *stop = Widget<QPushButton>("StopBtn");
    ASSERT_TRUE(RunUntil([&] { return stop->isEnabled(); }));
    stop->click();
    ASSERT_TRUE(RunUntil([&] { return !window.isVisible(); }));
    QTest::keyClick(&form, Qt::Key_F8);
    EXPECT_EQ(program->Recording().Annotations().ChildCount(), 2);

    // The file, opened again, has both; the V title follows them page by page.
    ASSERT_TRUE(RunUntil([&] { return app->State().RecordState == rsWaiting; }));
    form.close();
    program.reset();
    app = MakeTestApplication(dir.File("appdata2"));
    MainFormOptions options = DesktopFormOptions();
    options.commandLine = FromQString(path);
    program = std::make_unique<DesktopProgram>(*app, std::move(options), NoAttachment());
    program->Form().show();
    app->Settings().WriteIntSetting(SettingKey::GraphLeadsMask, SettingDefault::GraphLeadsMask | LeadMaskBit(LeadV));
    // Fast paper: a page of about two seconds, so the pages fall between the annotations.
    app->Settings().WriteIntSetting(SettingKey::GraphSpeed, 100);
    program->Form().Controller().ApplySettings();
    MVarArray &reopened = program->Recording().Annotations();
    ASSERT_EQ(reopened.ChildCount(), 2);
    EXPECT_EQ(reopened.Child(0)->Key.AsInt(), firstKey);
    EXPECT_EQ(reopened.Child(1)->Key.AsInt(), secondKey);
    CardiogramView &view = program->Form().GraphPage().View();
    const double span = view.Graph().VisibleSpan();
    view.ShowPage(0, false);
    EXPECT_NE(VTitle().find(" : V3"), std::string::npos) << VTitle(); // before both: the first one's text
    view.ShowPage(secondKey + 0.5 - span / 2, false);
    EXPECT_NE(VTitle().find(" : V5"), std::string::npos) << VTitle();
}

} // namespace
