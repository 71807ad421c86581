/*
 * Tests the main window built offscreen against a fresh application in a temporary folder. Each
 * test builds a TMainForm with Show, finds child widgets and actions by object name, and checks
 * captions, ticks, stored settings and the files written when the window closes or is destroyed.
 * The settings and the log live in the test folder, with the data folder beneath it. So a second
 * MakeTestApplication on the same folder reads back what an earlier form wrote. The application
 * must exist before any form, and stored choices reach the state only once a form is built.
 */
#include "forms/main_form.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"
#include "tests/forms/simulated_desktop.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

class MainFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A new application per test, rooted in the test's own folder, so no setting or log line
        // carries over from another test.
        app_ = MakeTestApplication(folder_.string(), (folder_ / "data").string());
    }

    // The default work area is large enough for the window's usual size; a smaller one makes the
    // form clamp itself and switch to small-display mode.
    std::unique_ptr<TMainForm> Show(WorkArea area = {0, 0, 1920, 1040})
    {
        auto form = std::make_unique<TMainForm>(*app_, WindowAlone(), DesktopFormOptions(area));
        form->show();
        return form;
    }

    template <typename T> static T *Find(const QObject &form, const char *name)
    {
        T *child = form.findChild<T *>(QString::fromLatin1(name));
        // A missing child is a non-fatal failure that names the object, so the test goes on and
        // the caller gets a null pointer.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Members initialise in declaration order, so folder_ is read from a directory that already
    // exists; app_ is destroyed before dir_, so the application lets go of its files before the
    // folder is removed.
    TempDir dir_;
    const fs::path folder_ = dir_.Path();
    std::unique_ptr<Application> app_;
};

TEST_F(MainFormTest, FirstStartShowsTheStartPageAndTheDefaults)
{
    auto form = Show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Corvanta"));

    auto *pages = Find<QTabWidget>(*form, "MainPageControl");
    const struct {
        const char *name;
        const char16_t *caption;
        bool visible;
    } tabs[] = {
        {"ConnectTS", u"Начало работы", true},
        {"GraphTS", u"Просмотр кардиограммы", false},
        {"AnalyzeTS", u"Контурный анализ", false},
        {"VsrAnalyseTS", u"Анализ ВСР", false},
        {"CAMatrixTS", u"Редактор БД диагнозов", false},
        {"DSPTS", u"Система/Фильтр", false},
        {"AboutUsTS", u"О программе", true},
        {"NorvaleAboutTS", u"Контакты", true},
    };
    // Exactly eight pages in this order; at first start only the start page, About and Contacts
    // are shown.
    ASSERT_EQ(pages->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), QString::fromLatin1(tabs[i].name));
        EXPECT_EQ(pages->tabText(i), QString::fromUtf16(tabs[i].caption));
        EXPECT_EQ(pages->isTabVisible(i), tabs[i].visible) << tabs[i].name;
    }
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("ConnectTS"));

    // The defaults are paper speed 25 and amplitude 10, and every entry of the lead list is
    // ticked.
    EXPECT_EQ(Find<QSpinBox>(*form, "GraphSpeedEdit")->value(), 25);
    EXPECT_EQ(Find<QSpinBox>(*form, "GraphAmplEdit")->value(), 10);
    auto *leads = Find<QComboBox>(*form, "LeadsComboBox");
    ASSERT_EQ(leads->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(leads->itemData(i, Qt::CheckStateRole).toInt(), Qt::Checked) << i;
    auto *filter = Find<QGroupBox>(*form, "FilterRG");
    EXPECT_EQ(filter->title(), QStringLiteral("Цифровой фильтр"));
    // The radio buttons come back in child order, so index 3 is the standard filter with the 50 Hz
    // notch and index 4 turns filtering off.
    const QList<QRadioButton *> items = filter->findChildren<QRadioButton *>();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[3]->isChecked());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Стандарт (режектор 50Гц)"));
    EXPECT_EQ(items[4]->text(), QStringLiteral("Выключен"));

    auto *connectPage = pages->widget(0);
    // isVisibleTo judges visibility relative to the start page, which does not depend on the
    // window being mapped on a screen.
    EXPECT_TRUE(Find<QLabel>(*form, "ConnectHumanImage")->isVisibleTo(connectPage));
    EXPECT_FALSE(Find<QLabel>(*form, "ConnectAnimalImage")->isVisibleTo(connectPage));
    EXPECT_FALSE(Find<QPushButton>(*form, "NextConnectButton")->isVisibleTo(connectPage));
    EXPECT_EQ(Find<QPushButton>(*form, "NextConnectButton")->text(), QStringLiteral("Далее >>"));
    EXPECT_EQ(Find<QPushButton>(*form, "ConnectButton")->text(), QStringLiteral("Подключить"));
    EXPECT_TRUE(Find<QPlainTextEdit>(*form, "LogMemo")->isReadOnly());

    EXPECT_TRUE(form->Action(MenuItem::Human)->isChecked());
    EXPECT_TRUE(form->Action(MenuItem::Vsr5Minutes)->isChecked());
    EXPECT_TRUE(form->Action(MenuItem::RecDelay10)->isChecked());
    EXPECT_TRUE(form->Action(MenuItem::MarkingI0)->isChecked());
    EXPECT_FALSE(form->Action(MenuItem::MarkingV)->isEnabled());
    EXPECT_FALSE(form->Action(MenuItem::UpdateReady)->isVisible());

    // The task timer runs from construction with a 5 ms period.
    auto *timer = Find<QTimer>(*form, "TaskManTimer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5);
    EXPECT_EQ(Find<QStatusBar>(*form, "MainStatusBar")->currentMessage(), QString());
}

TEST_F(MainFormTest, MainMenuIsCompleteAndInOrder)
{
    auto form = Show();
    QStringList top;
    // The top-level menus are compared as a whole list, so a missing, extra or moved menu fails
    // the check.
    for (QAction *action : form->menuBar()->actions())
        top << action->text();
    // The translator adds its language menu; help comes last.
    EXPECT_EQ(top, (QStringList{QStringLiteral("Файл"), QStringLiteral("Доступна новая версия"),
                                QStringLiteral("Настройки"), QStringLiteral("Language"), QStringLiteral("Справка")}));

    const char *names[] = {"OpenFileMenuItem",
                           "EdfExportMenuItem",
                           "TextExportMenuItem",
                           "UpdateReadyItem",
                           "RR_HR_MenuItem",
                           "EcgLineColorMenuItem",
                           "EcgGridLineColorMenuItem",
                           "RecOptionRequireStopApprovalMainMenuItem",
                           "RecordInputsMainMenuItem",
                           "RecDelay5SecItem",
                           "RecDelay10SecItem",
                           "RecDelay15SecItem",
                           "HumanMainMenuItem",
                           "AnimalMainMenuItem",
                           "VsrLength1MinuteMainMenuItem",
                           "VsrLength3MinuteMainMenuItem",
                           "VsrLength5MinuteMainMenuItem",
                           "VsrLength10MinuteMainMenuItem",
                           "QrsStandardMenuItem",
                           "QrsPreciseMenuItem",
                           "DiagDbImportMenuItem",
                           "DiagDbExportMenuItem",
                           "DiagDbEditMenuItem",
                           "RecentDbMenuItem",
                           "CAMarkingLeadMainMenuItem_I0",
                           "CAMarkingLeadMainMenuItem_I",
                           "CAMarkingLeadMainMenuItem_II",
                           "CAMarkingLeadMainMenuItem_III",
                           "CAMarkingLeadMainMenuItem_aVR",
                           "CAMarkingLeadMainMenuItem_aVL",
                           "CAMarkingLeadMainMenuItem_aVF",
                           "CAMarkingLeadMainMenuItem_V"};
    // The lookup is the check: Find records the failure for any name that has no action.
    for (const char *name : names)
        Find<QAction>(*form, name);
    EXPECT_EQ(Find<QAction>(*form, "OpenFileMenuItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    auto *marking = Find<QMenu>(*form, "CAMarkingLeadMenuItem");
    // The marking submenu holds one item per marking lead listed above, eight in all.
    EXPECT_EQ(marking->actions().size(), 8);
    EXPECT_EQ(marking->actions().front()->text(), QStringLiteral("I, приведенное к 0*"));
}

TEST_F(MainFormTest, MenuRadioGroupsAndChecksStoreTheirSettings)
{
    auto form = Show();
    SettingsStore &settings = app_->Settings();
    const struct {
        MenuItem item;
        const char16_t *key;
        int stored;
    } clicks[] = {
        {MenuItem::Vsr1Minute, u"Options_VsrDuration", 60},
        {MenuItem::Animal, u"Options_IsHuman", 0},
        {MenuItem::RecDelay5, u"RecDelaySec", 5},
        {MenuItem::RRInsteadOfHR, u"Options_RRinsteadOfHR", 1},
        {MenuItem::MarkingAVF, u"Options_CAMarkingLead", 10},
        {MenuItem::RequireStopApproval, u"Options_RequireStopApproval", 1},
        {MenuItem::QrsPrecise, u"Options_QrsDetector", 1},
    };
    // Each trigger must store its value and leave its own item ticked; for example, one minute of
    // VSR is stored as 60.
    for (const auto &c : clicks) {
        form->Action(c.item)->trigger();
        EXPECT_EQ(settings.ReadIntSetting(c.key, -1), c.stored) << MString(c.key).ToUtf8();
        EXPECT_TRUE(form->Action(c.item)->isChecked()) << MString(c.key).ToUtf8();
    }
    // Items in the same group as those triggered lose their default tick, so each group acts as a
    // radio group.
    EXPECT_FALSE(form->Action(MenuItem::Vsr5Minutes)->isChecked());
    EXPECT_FALSE(form->Action(MenuItem::Human)->isChecked());
    EXPECT_FALSE(form->Action(MenuItem::RecDelay10)->isChecked());
    EXPECT_FALSE(form->Action(MenuItem::MarkingI0)->isChecked());
    EXPECT_FALSE(form->Action(MenuItem::QrsStandard)->isChecked());
    auto *connectPage = Find<QTabWidget>(*form, "MainPageControl")->widget(0);
    EXPECT_TRUE(Find<QLabel>(*form, "ConnectAnimalImage")->isVisibleTo(connectPage));
    EXPECT_FALSE(Find<QLabel>(*form, "ConnectHumanImage")->isVisibleTo(connectPage));
    // The contour page's lead combo follows the menu: aVF is the seventh marking item, index 6.
    EXPECT_EQ(Find<QComboBox>(*form, "CAMarkingLeadCB")->itemData(6, Qt::CheckStateRole).toInt(),
              Qt::Checked);

    // A delay that no item offers leaves every delay item unticked.
    settings.WriteIntSetting(u"RecDelaySec", 7);
    // ApplySettings reads the stored values back into the menus; 7 matches none of 5, 10 or 15.
    form->Controller().ApplySettings();
    for (MenuItem item : {MenuItem::RecDelay5, MenuItem::RecDelay10, MenuItem::RecDelay15})
        EXPECT_FALSE(form->Action(item)->isChecked());
}

TEST_F(MainFormTest, QrsDetectorChoiceSwitchesAndSurvivesARestart)
{
    {
        auto form = Show();
        EXPECT_TRUE(form->Action(MenuItem::QrsStandard)->isChecked());
        EXPECT_FALSE(form->Action(MenuItem::QrsPrecise)->isChecked());
        EXPECT_EQ(app_->State().QrsDetector, QrsDetectorKind::Standard);
        auto *menu = Find<QMenu>(*form, "QrsDetectorMenuItem");
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->title(), QStringLiteral("Детектор QRS"));
        menu->actions()[1]->trigger();
        EXPECT_EQ(app_->State().QrsDetector, QrsDetectorKind::Precise);
        EXPECT_FALSE(form->Action(MenuItem::QrsStandard)->isChecked());
        EXPECT_TRUE(form->Action(MenuItem::QrsPrecise)->isChecked());
    }
    // The next run reads the choice back from the settings file.
    app_ = MakeTestApplication(folder_.string(), (folder_ / "data").string());
    // The application state keeps the default until a window is built and loads the stored choice.
    EXPECT_EQ(app_->State().QrsDetector, QrsDetectorKind::Standard) << "not read before the window";
    {
        auto form = Show();
        EXPECT_EQ(app_->State().QrsDetector, QrsDetectorKind::Precise);
        EXPECT_TRUE(form->Action(MenuItem::QrsPrecise)->isChecked());
        EXPECT_FALSE(form->Action(MenuItem::QrsStandard)->isChecked());
        form->Action(MenuItem::QrsStandard)->trigger();
        // Going back to the standard detector stores 0.
        EXPECT_EQ(app_->Settings().ReadIntSetting(u"Options_QrsDetector", -1), 0);
        EXPECT_EQ(app_->State().QrsDetector, QrsDetectorKind::Standard);
    }
}

TEST_F(MainFormTest, OnlyTheUsersTabChangeRunsThePageHandler)
{
    // The page handler ends by closing the help window.
    struct PageObserver : SessionObserver {
        // Every hook is empty except the help-window close, which counts how often the page
        // handler ran.
        int helpClosed = 0;
        void CardiogramModeChanged(WorkModes) override {}
        void RebuildCardiogramView() override {}
        void RebuildFilterGraph() override {}
        void RedrawFilterGraph() override {}
        void RecomputePrintPages() override {}
        void PatientKindChanged(bool) override {}
        void RefreshCardiogramPage(bool) override {}
        void ClearViewStatusText() override {}
        void ApplyViewGeometry() override {}
        void ClearAnnotations() override {}
        void ClearLiveCardiogram() override {}
        void CloseHelpWindow() override { ++helpClosed; }
        void StopAboutAnimation() override {}
        void ShowContourPage() override {}
        void RebuildContourPage() override {}
        void RefreshContourPage(bool) override {}
    } hooks;
    MainFormOptions options;
    options.workArea = WorkArea{0, 0, 1920, 1040};
    options.printerPresent = [] { return false; };
    options.observer = &hooks;
    TMainForm form(*app_, WindowAlone(), std::move(options));
    form.show();
    auto *pages = Find<QTabWidget>(form, "MainPageControl");
    form.SetTabVisible(Page::GraphTS, true);
    const int before = hooks.helpClosed;
    // Page changes made by the program itself must not run the handler, so the count stays put.
    form.SetActivePage(Page::GraphTS); // the program's own change
    form.SetActivePage(Page::ConnectTS);
    EXPECT_EQ(hooks.helpClosed, before);
    // setCurrentIndex fires the same signal as a user's click on the tab, so each call runs the
    // handler once more.
    pages->setCurrentIndex(static_cast<int>(Page::GraphTS)); // as a click on the tab does
    EXPECT_EQ(hooks.helpClosed, before + 1);
    pages->setCurrentIndex(static_cast<int>(Page::ConnectTS));
    EXPECT_EQ(hooks.helpClosed, before + 2);
}

TEST_F(MainFormTest, EveryPageMayBeResized)
{
    auto form = Show();
    auto *pages = Find<QTabWidget>(*form, "MainPageControl");
    // The start page comes again last to check it after the other pages have been shown.
    for (Page page : {Page::ConnectTS, Page::DSPTS, Page::GraphTS, Page::ConnectTS}) {
        form->SetTabVisible(page, true);
        pages->setCurrentIndex(static_cast<int>(page));
        // No page may cap the window's width.
        EXPECT_EQ(form->maximumWidth(), QWIDGETSIZE_MAX) << static_cast<int>(page);
        form->resize(1100, 760);
        QApplication::processEvents();
        EXPECT_EQ(form->size(), QSize(1100, 760)) << static_cast<int>(page);
        // Shrinking back makes the next page's resize to 1100x760 a real change.
        form->resize(900, 600);
        QApplication::processEvents();
    }
}

TEST_F(MainFormTest, TickingALeadInTheListStoresTheVisibleLeads)
{
    auto form = Show();
    form->SetTabVisible(Page::GraphTS, true);
    form->SetActivePage(Page::GraphTS);
    auto *leads = Find<QComboBox>(*form, "LeadsComboBox");
    // The popup must be open so that the click lands on its list viewport.
    leads->showPopup();
    QWidget *list = leads->view()->viewport();
    QTest::mouseClick(list, Qt::LeftButton, {},
                      leads->view()->visualRect(leads->model()->index(1, 0)).center());
    EXPECT_EQ(leads->itemData(1, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // II (bit 0) is gone; I, III, aVR, aVL, aVF and the "no lead" bit remain.
    EXPECT_EQ(app_->Settings().ReadIntSetting(u"Graph_LeadsMask", -1), (1923 & ~1) | (1 << 14));
    leads->hidePopup();
}

TEST_F(MainFormTest, StatusBarShowsTheLongHint)
{
    auto form = Show();
    auto *files = Find<QWidget>(*form, "FilesListBox");
    EXPECT_EQ(files->statusTip(), QStringLiteral("Щелкните имя файла, чтобы открыть"));
    // The enter event is sent straight to the list, so no real mouse is needed to bring its status
    // tip to the status bar.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(files, &enter);
    EXPECT_EQ(form->statusBar()->currentMessage(), QStringLiteral("Щелкните имя файла, чтобы открыть"));
}

TEST_F(MainFormTest, SmallWorkAreaClampsTheWindowAndLogsIt)
{
    // A 700x450 work area is smaller than the window, so the window takes exactly that size, sets
    // SmallDisplay and queues a log line with the size.
    auto form = Show({0, 0, 700, 450});
    EXPECT_EQ(form->width(), 700);
    EXPECT_EQ(form->height(), 450);
    EXPECT_TRUE(app_->State().SmallDisplay);
    EXPECT_GE(app_->Log().PendingLog().Find(u"> Работаю в режиме маленького дисплея: 700x450"), 0)
        << app_->Log().PendingLog().ToUtf8();
}

TEST_F(MainFormTest, HelpTextsComeFromTheLanguageFolderOrSayWhatIsMissing)
{
    // Help files are read from data/lang/ru/Help.
    const fs::path help = folder_ / "data/lang/ru/Help";
    fs::create_directories(help);
    // Valid rich text is shown as plain text in the filter help.
    std::ofstream(help / "Filter.rtf") << R"({\rtf1\ansi Filters: \b the choice\b0.})";
    // A file that does not parse as rich text gets a placeholder message that ends with its full
    // path.
    std::ofstream(help / "02Open.rtf") << "not rich text";
    auto form = Show();
    EXPECT_TRUE(
        Find<QTextEdit>(*form, "FilterHelpRichEdit")->toPlainText().contains(QStringLiteral("the choice")));
    const QString start = Find<QTextEdit>(*form, "SelectRegimHelpRichEdit")->toPlainText();
    EXPECT_TRUE(start.startsWith(QStringLiteral("Здесь должна быть справочная"))) << start.toStdString();
    EXPECT_TRUE(start.endsWith(QString::fromStdString((help / "02Open.rtf").string())))
        << start.toStdString();
}

TEST_F(MainFormTest, ClosingWritesTheLogAndDestroyingWritesTheSettings)
{
    auto form = Show();
    // Closing writes the log file but not the settings.
    form->close();
    EXPECT_FALSE(form->isVisible());
    std::ifstream log(folder_ / "corvanta.log");
    std::string line, last;
    // Only the last line of the log file is kept, and it must be the closing message.
    while (std::getline(log, line))
        last = line;
    EXPECT_NE(last.find("> Программа закрыта"), std::string::npos) << last;
    // The comparison starts at the ninth character of the memo's last line, so the leading part of
    // the line is not compared.
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "LogMemo")->toPlainText().split('\n').last().mid(8),
              QStringLiteral("> Программа закрыта"));
    // The settings file does not exist yet while the form is alive.
    EXPECT_FALSE(fs::exists(folder_ / "corvanta.bin"));
    // Destroying the form is what writes corvanta.bin.
    form.reset();

    MVarArray saved;
    ASSERT_TRUE(saved.LoadFromFile(MString((folder_ / "corvanta.bin").string())));
    std::set<std::string> keys;
    // Exactly these eight keys are saved: the language, the patient kind, the VSR length and the
    // window's place and size.
    for (int i = 0; i < saved.ChildCount(); ++i)
        keys.insert(saved.Child(i)->Key.AsString().ToUtf8());
    // The window's place comes back at the next start.
    EXPECT_EQ(keys, (std::set<std::string>{"Lang_Name", "Options_IsHuman", "Options_VsrDuration", "Window_Height",
                                           "Window_Left", "Window_Maximized", "Window_Top", "Window_Width"}));
}

} // namespace
