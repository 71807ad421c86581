// The help window's text: the page's file by work mode, loaded once per change, the missing-file
// text with the path, and opening and closing.
#include "app/graph_help_controller.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class FakeHelpWindow : public GraphHelpUi {
public:
    // Records every path it is asked to load, in order, and answers with loadable. The shown text,
    // the window state and the messages are kept for the test.
    bool LoadHelpFile(const MString &path) override
    {
        loaded.push_back(path.ToUtf8());
        return loadable;
    }
    void SetHelpText(const MString &text) override { shownText = text.ToUtf8(); }
    void ShowWindow() override { shown = true; }
    void CloseWindow() override { shown = false; }
    void ShowMessage(const MString &text) override { messages.push_back(text.ToUtf8()); }

    std::vector<std::string> loaded;
    std::string shownText;
    bool shown = false;
    bool loadable = true;
    std::vector<std::string> messages;
};

using HelpPage = GraphHelpController::HelpPage;

class GraphHelpControllerTest : public testing::Test {
protected:
    GraphHelpControllerTest()
    {
        app = MakeTestApplication(dir.File("appdata"));
        // The folder ends in a slash, so a file name is appended to it directly, giving
        // Help/CGHelpOpen.rtf. Only three help files are created.
        app->State().HelpFolder = MString::FromUtf8(dir.File("Help") + "/");
        app->State().HelpMissingText = u"Нет справки: ";
        std::filesystem::create_directories(dir.File("Help"));
        for (const char *name : {"CGHelpRecord.rtf", "CGHelpOpen.rtf", "VHRHelp.rtf"})
            std::ofstream(dir.File("Help/") + name) << "{\\rtf1 text}";
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    FakeHelpWindow window;
};

TEST_F(GraphHelpControllerTest, EachPageHasItsFileByWorkMode)
{
    GraphHelpController help(*app, window);
    const struct {
        HelpPage page;
        WorkModes mode;
        const char *file;
    } cases[] = {{HelpPage::Cardiogram, wmDevice, "CGHelpRecord.rtf"}, {HelpPage::Cardiogram, wmFile, "CGHelpOpen.rtf"},
                 {HelpPage::Cardiogram, wmNone, ""},                  {HelpPage::Hrv, wmFile, "VHRHelp.rtf"},
                 {HelpPage::Hrv, wmDevice, "VHRHelp.rtf"},            {HelpPage::Other, wmFile, ""}};
    // An empty name means the page has no help file in that mode: the cardiogram with no work
    // mode, and the Other page.
    for (const auto &c : cases) {
        app->State().WorkMode = c.mode;
        EXPECT_EQ(help.HelpFileName(c.page).ToUtf8(), c.file);
    }
}

TEST_F(GraphHelpControllerTest, AFileIsLoadedOncePerChangeOfPageOrMode)
{
    GraphHelpController help(*app, window);
    app->State().WorkMode = wmFile;
    // Five refreshes make three loads. The repeated Cardiogram loads nothing, Other keeps
    // CGHelpOpen shown, and Hrv loads its file. The switch to device mode then loads CGHelpRecord
    // for the same page.
    help.RefreshInterface(HelpPage::Cardiogram);
    help.RefreshInterface(HelpPage::Cardiogram);
    help.RefreshInterface(HelpPage::Other); // keeps what is shown
    help.RefreshInterface(HelpPage::Hrv);
    app->State().WorkMode = wmDevice;
    help.RefreshInterface(HelpPage::Cardiogram);
    ASSERT_EQ(window.loaded.size(), 3u);
    EXPECT_EQ(window.loaded[0], dir.File("Help/CGHelpOpen.rtf"));
    EXPECT_EQ(window.loaded[1], dir.File("Help/VHRHelp.rtf"));
    EXPECT_EQ(window.loaded[2], dir.File("Help/CGHelpRecord.rtf"));
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(GraphHelpControllerTest, AMissingFileShowsTheMissingTextAndIsTriedAgain)
{
    std::filesystem::remove(dir.File("Help/VHRHelp.rtf"));
    GraphHelpController help(*app, window);
    // The missing file is never passed to LoadHelpFile. Instead the window shows the missing text
    // followed by the full path.
    help.GraphHelpBtnClick(HelpPage::Hrv);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.shownText, "Нет справки: " + dir.File("Help/VHRHelp.rtf"));
    EXPECT_TRUE(window.loaded.empty());
    std::ofstream(dir.File("Help/VHRHelp.rtf")) << "{\\rtf1 back}";
    // A missing file is not remembered as shown, so once it exists the next refresh loads it.
    help.RefreshInterface(HelpPage::Hrv);
    EXPECT_EQ(window.loaded.size(), 1u);
}

TEST_F(GraphHelpControllerTest, AnUnreadableFileIsReportedOnceWithItsPath)
{
    window.loadable = false;
    GraphHelpController help(*app, window);
    // A file that fails to load is reported on the first refresh only. The second refresh of the
    // same page adds no message.
    help.RefreshInterface(HelpPage::Hrv);
    help.RefreshInterface(HelpPage::Hrv);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], "Internal Error while loading Help file " + dir.File("Help/VHRHelp.rtf"));
}

TEST_F(GraphHelpControllerTest, APageChangeClosesTheWindow)
{
    GraphHelpController help(*app, window);
    app->State().WorkMode = wmFile;
    help.GraphHelpBtnClick(HelpPage::Cardiogram);
    EXPECT_TRUE(window.shown);
    // Changing page closes an open help window.
    help.PageChanged();
    EXPECT_FALSE(window.shown);
}

} // namespace
