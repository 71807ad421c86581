// The chest-electrode annotations: what a button or F-key stores and when, the texts kept in the
// settings, and when the window shows.
#include "app/v_annotate_controller.h"
#include "signal/leads.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Stands in for both the annotation window and the view. Edits, focus and visibility are plain
// fields, and ShowAt records where the window was placed. AnnotateV records each second and text
// it is asked to mark and returns vShown.
class FakeAnnotateWindow : public VAnnotateUi, public VAnnotateView {
public:
    MString EditText(int index) const override { return edits[static_cast<size_t>(index)]; }
    void SetEditText(int index, const MString &text) override { edits[static_cast<size_t>(index)] = text; }
    void FocusButton(int index) override { focused = index; }
    bool IsShown() const override { return shown; }
    // The fixed 200 by 300 size is what the placement check in the show test subtracts from the
    // work area.
    WindowSize Size() const override { return {200, 300}; }
    void ShowAt(int left, int top) override
    {
        shown = true;
        at = {left, top};
    }
    void HideWindow() override { shown = false; }
    bool AnnotateV(int second, const MString &text) override
    {
        marked.push_back({second, text.ToUtf8()});
        return vShown;
    }

    std::array<MString, 8> edits;
    int focused = -1;
    bool shown = false;
    bool vShown = true;
    std::pair<int, int> at{0, 0};
    std::vector<std::pair<int, std::string>> marked;
};

class VAnnotateControllerTest : public testing::Test {
protected:
    // Each test starts with a live device recording that has a chest lead and shows V. The clock
    // returns the fixture's now, so a test sets the time by assigning it. FormShow runs before any
    // test and fills the edit texts.
    VAnnotateControllerTest()
    {
        app = MakeTestApplication(dir.File("appdata"));
        AppState &state = app->State();
        state.WorkMode = wmDevice;
        state.HasChestLead = true;
        state.RecordState = rsRecording;
        state.VisibleLeadsMask = 0x7C3; // with V
        controller = std::make_unique<VAnnotateController>(*app, window, window, annotations, [this] { return now; });
        controller->FormShow();
    }

    std::string At(int second) const
    {
        const MVarArray *item = annotations.Find(MVariant(second));
        return item ? item->Value.AsString().ToUtf8() : "<none>";
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    FakeAnnotateWindow window;
    MVarArray annotations;
    double now = 0;
    std::unique_ptr<VAnnotateController> controller;
};

TEST_F(VAnnotateControllerTest, TextsStartAsV1ToV8AndEditsAreKept)
{
    EXPECT_EQ(window.edits[0].ToUtf8(), "V1");
    EXPECT_EQ(window.edits[7].ToUtf8(), "V8");
    controller->EditChange(1, u"V2 справа");
    // Indices 8 and -1 fall outside the eight texts and change nothing.
    controller->EditChange(8, u"nowhere");
    controller->EditChange(-1, u"nowhere");
    EXPECT_EQ(controller->StoredText(1).ToUtf8(), "V2 справа");
    EXPECT_EQ(controller->StoredText(0).ToUtf8(), "V1");

    // Kept under VAnnotate -> index -> Text, through a save and a load of the settings.
    const MString path = MString::FromUtf8(dir.File("settings.bin"));
    ASSERT_TRUE(app->Settings().SaveSettings(path));
    // A second application with its own app-data folder loads the saved file, so the text must
    // have reached the settings tree and not just the controller.
    auto other = MakeTestApplication(dir.File("appdata2"));
    ASSERT_TRUE(other->Settings().LoadSettings(path));
    const MVarArray *text = other->Settings().Tree().Find(MVariant(MString(u"VAnnotate")));
    ASSERT_NE(text, nullptr);
    text = text->Find(MVariant(1));
    ASSERT_NE(text, nullptr);
    text = text->Find(MVariant(MString(u"Text")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Value.AsString().ToUtf8(), "V2 справа");
    // An empty stored text gives the default back.
    controller->EditChange(1, MString());
    EXPECT_EQ(controller->StoredText(1).ToUtf8(), "V2");
}

TEST_F(VAnnotateControllerTest, AnAnnotationIsStoredAtTheWholeSecondAndMarkedOnV)
{
    // 12.7 s and 14.9 s are stored under seconds 12 and 14. Button index k gives the text Vk+1, so
    // 2 gives V3 and 4 gives V5.
    now = 12.7;
    controller->Annotate(2);
    now = 14.9;
    controller->Annotate(4);
    // The last pressed button keeps the focus.
    EXPECT_EQ(window.focused, 4);
    EXPECT_EQ(At(12), "V3");
    EXPECT_EQ(At(14), "V5");
    EXPECT_EQ(annotations.ChildCount(), 2);
    EXPECT_EQ(window.marked, (std::vector<std::pair<int, std::string>>{{12, "V3"}, {14, "V5"}}));
}

TEST_F(VAnnotateControllerTest, TwoPressesInOneSecondKeepTheLast)
{
    now = 7.1;
    controller->Annotate(2);
    now = 7.8;
    // Both presses fall in second 7, so the later one, index 5, replaces the first.
    controller->Annotate(5);
    EXPECT_EQ(annotations.ChildCount(), 1);
    EXPECT_EQ(At(7), "V6");
}

TEST_F(VAnnotateControllerTest, EditingATextChangesOnlyLaterAnnotations)
{
    now = 3;
    controller->Annotate(1);
    window.edits[1] = u"V2 bis";
    // The edit field and the stored text both change, as when the user types.
    controller->EditChange(1, u"V2 bis");
    now = 9;
    controller->Annotate(1);
    // The earlier annotation keeps the text it was made with.
    EXPECT_EQ(At(3), "V2");
    EXPECT_EQ(At(9), "V2 bis");
}

TEST_F(VAnnotateControllerTest, NothingIsStoredOutsideLiveWorkWithTheChestElectrode)
{
    const struct {
        WorkModes mode;
        bool chest;
    } cases[] = {{wmFile, true}, {wmNone, true}, {wmDevice, false}};
    now = 5;
    // File mode, no mode and a recording without a chest lead each store nothing.
    for (const auto &c : cases) {
        app->State().WorkMode = c.mode;
        app->State().HasChestLead = c.chest;
        controller->Annotate(0);
        EXPECT_EQ(window.focused, 0); // the button still takes the focus
    }
    // Indices outside 0..7 do nothing at all.
    app->State().WorkMode = wmDevice;
    app->State().HasChestLead = true;
    window.focused = -1;
    // Out-of-range indices, 255 included, do not even move the focus.
    for (int index : {-1, 8, 255})
        controller->Annotate(index);
    EXPECT_EQ(window.focused, -1);
    EXPECT_EQ(annotations.ChildCount(), 0);
    EXPECT_TRUE(window.marked.empty());
}

TEST_F(VAnnotateControllerTest, FunctionKeysReachTheWindowOnlyWhileItIsShown)
{
    now = 4;
    // While the window is hidden the key is ignored.
    controller->KeyDown(2);
    EXPECT_EQ(annotations.ChildCount(), 0);
    window.shown = true;
    controller->KeyDown(2);
    // 255 is out of range and adds nothing, even with the window shown.
    controller->KeyDown(255);
    EXPECT_EQ(annotations.ChildCount(), 1);
    EXPECT_EQ(At(4), "V3");
}

TEST_F(VAnnotateControllerTest, TheWindowShowsOnlyWhileALiveRecordingShowsV)
{
    const WorkArea main{100, 50, 1000, 700};
    // The window sits 50 pixels in from the right and 100 from the bottom of the work area: left
    // is 100 + 1000 - 200 - 50 = 850, and top is 50 + 700 - 300 - 100 = 350.
    controller->RefreshInterface(true, main);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.at, std::make_pair(100 + 1000 - 200 - 50, 50 + 700 - 300 - 100));

    const std::function<void(AppState &)> changes[] = {
        [](AppState &s) { s.HasChestLead = false; },
        [](AppState &s) { s.WorkMode = wmFile; },
        [](AppState &s) { s.RecordState = rsPaused; },
        [](AppState &s) { s.RecordState = rsWaiting; },
        [](AppState &s) { s.VisibleLeadsMask &= ~static_cast<int>(LeadMaskBit(LeadV)); },
    };
    // Each change alone hides the window, and restoring the saved state shows it again, so no
    // change is masked by an earlier one.
    for (const auto &change : changes) {
        AppState saved = app->State();
        change(app->State());
        controller->RefreshInterface(true, main);
        EXPECT_FALSE(window.shown);
        app->State() = saved;
        controller->RefreshInterface(true, main);
        EXPECT_TRUE(window.shown);
    }
    controller->RefreshInterface(false, main); // another page
    EXPECT_FALSE(window.shown);
}

} // namespace
