// The help window of the cardiogram and HRV pages, offscreen: "Справка" (the page's button or the
// help menu's item) opens it with the page's help for the work mode, a page change closes it, and a
// missing help file shows the missing-file text with the file's path; putting the record away
// closes it too.
#include "forms/cg_help_form.h"
#include "forms/hrv_page.h"
#include "forms/secondary_windows.h"
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

struct HelpCase {
    const char *name;
    bool delivered; // the program's data folder, or one without help files
};

class HelpWindow : public testing::TestWithParam<HelpCase> {
protected:
    void SetUp() override
    {
        const std::string record = dir.File("rec.cardio");
        ASSERT_TRUE(WriteSimulatedCardio(record, vitrelsim::EcgOptions{}, 15));
        const std::string data = GetParam().delivered ? std::string(CORVANTA_BIN_DIR) + "/data" : dir.File("nodata");
        app = std::make_unique<Application>(TestApplicationOptions(dir.File("appdata"), data));
        MainFormOptions options = DesktopFormOptions();
        options.commandLine = MString::FromUtf8(record);
        program = std::make_unique<DesktopProgram>(*app, std::move(options), NoAttachment());
        program->Form().show();
        ASSERT_TRUE(RunUntil([&] { return program->Form().ActivePage() == Page::GraphTS; }));
    }
    void TearDown() override { program.reset(); }
    QPushButton *CardiogramHelpButton()
    {
        // The HRV page has a button of the same name.
        for (auto *button : program->Form().findChildren<QPushButton *>(QStringLiteral("GraphHelpBtn")))
            if (!program->Form().VsrPage().isAncestorOf(button))
                return button;
        return nullptr;
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

TEST_P(HelpWindow, OpensWithThePagesHelpAndClosesOnAPageChange)
{
    TCGHelpForm &help = program->Windows().Help();
    EXPECT_FALSE(help.isVisible());
    CardiogramHelpButton()->click();
    ASSERT_TRUE(help.isVisible());
    const std::string text = help.GraphPageHelpRichEdit->toPlainText().toStdString();
    const std::string path = app->State().HelpFolder.ToUtf8() + "CGHelpOpen.rtf";
    if (GetParam().delivered) {
        // The help of viewing a record, in the language the program chose.
        EXPECT_TRUE(text.rfind("Просмотр записи", 0) == 0 || text.rfind("Viewing a recording", 0) == 0) << text;
    } else {
        EXPECT_EQ(text, app->Translate(app->State().HelpMissingText).ToUtf8() + path);
        EXPECT_FALSE(app->State().HelpMissingText.IsEmpty());
    }
    program->Form().SetActivePage(Page::ConnectTS);
    emit program->Form().findChild<QTabWidget *>(QStringLiteral("MainPageControl"))->currentChanged(0);
    EXPECT_FALSE(help.isVisible());
}

TEST_P(HelpWindow, ClosesWhenTheRecordIsPutAway)
{
    TCGHelpForm &help = program->Windows().Help();
    CardiogramHelpButton()->click();
    ASSERT_TRUE(help.isVisible());
    // The window's logic asks its window to close the help; no page change is involved.
    program->Form().Controller().ClearCurrentRecord();
    EXPECT_FALSE(help.isVisible());
}

TEST_P(HelpWindow, TheHrvPageAndTheHelpMenuOpenTheirPagesHelp)
{
    TCGHelpForm &help = program->Windows().Help();
    auto *pageHelp = program->Form().findChild<QAction *>(QStringLiteral("PageHelpMenuItem"));
    ASSERT_NE(pageHelp, nullptr);
    auto *pages = program->Form().findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
    program->Form().SetActivePage(Page::ConnectTS);
    emit pages->currentChanged(0);
    EXPECT_FALSE(pageHelp->isEnabled()) << "the start page has no page help";

    program->Form().SetActivePage(Page::VsrAnalyseTS);
    emit pages->currentChanged(0);
    EXPECT_TRUE(pageHelp->isEnabled());
    auto *button = program->Form().VsrPage().findChild<QPushButton *>(QStringLiteral("GraphHelpBtn"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(help.isVisible());
    const std::string text = help.GraphPageHelpRichEdit->toPlainText().toStdString();
    if (GetParam().delivered)
        EXPECT_TRUE(text.find("вариабельност") != std::string::npos || text.find("variability") != std::string::npos) << text;
    else
        EXPECT_NE(text.find(app->State().HelpFolder.ToUtf8() + "VHRHelp.rtf"), std::string::npos) << text;

    program->Form().SetActivePage(Page::GraphTS);
    emit pages->currentChanged(0);
    EXPECT_FALSE(help.isVisible());
    pageHelp->trigger();
    ASSERT_TRUE(help.isVisible());
    if (!GetParam().delivered) {
        EXPECT_NE(help.GraphPageHelpRichEdit->toPlainText().toStdString().find("CGHelpOpen.rtf"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, HelpWindow, testing::Values(HelpCase{"delivered", true}, HelpCase{"missing", false}),
                         [](const testing::TestParamInfo<HelpCase> &info) { return std::string(info.param.name); });

} // namespace
