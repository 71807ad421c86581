// The database editor page's logic through a fake page: adding and bounding a rule, a bound that is
// no number refused with its cell kept, deleting, naming, saving to the user's base on leaving
// (asked first), export and import with the recent list, and files that are no rule base.
#include "app/diagnosis_editor_controller.h"
#include "signal/signalhost.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace {

struct Host : SignalHost {
    std::vector<std::string> log;
    void AddLogLine(const MString &text) override { log.push_back(text.ToUtf8()); }
};

struct FakePage : DiagnosisEditorUi {
    std::vector<DiagnosisListItem> items;
    int selected = -1;
    DiagnosisFields fields;
    std::vector<MString> captions;
    bool deleteEnabled = false;
    MString name;
    std::vector<std::string> messages;
    std::deque<bool> answers; // Confirm's answers, in order; none left: No
    int confirmations = 0;
    MString pathToGive; // the file dialogs' answer; empty: cancelled
    int badParam = -1;
    bool badUpper = false;

    void ShowGridCaptions(const std::vector<MString> &, const std::vector<MString> &c) override { captions = c; }
    void ShowList(const std::vector<DiagnosisListItem> &i, int row) override
    {
        items = i;
        selected = row;
    }
    int SelectedRow() const override { return selected; }
    void ShowFields(const DiagnosisFields &f) override { fields = f; }
    DiagnosisFields Fields() const override { return fields; }
    void ShowBadCell(int param, bool upper, const MString &message) override
    {
        badParam = param;
        badUpper = upper;
        messages.push_back(message.ToUtf8());
    }
    void SetDeleteEnabled(bool enabled) override { deleteEnabled = enabled; }
    void ShowDbName(const MString &n) override { name = n; }
    MString DbNameText() const override { return name; }
    void ShowMessage(const MString &text) override { messages.push_back(text.ToUtf8()); }
    bool Confirm(const MString &, const MString &) override
    {
        ++confirmations;
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    bool AskSavePath(const FileDialogRequest &, MString &path) override
    {
        path = pathToGive;
        return !path.IsEmpty();
    }
    bool AskOpenPath(const FileDialogRequest &, MString &path) override
    {
        path = pathToGive;
        return !path.IsEmpty();
    }
    std::string RowText(int row) const { return items.at(static_cast<size_t>(row)).text.ToUtf8(); }
};

// A delivered base of two rules and the editor over it, with a user's base in the folder.
struct Editor {
    TempDir dir;
    Host host;
    FakePage page;
    DiagnosisDatabases databases{&host};
    std::vector<std::pair<std::string, std::string>> recent;
    int captions = 0;
    DiagnosisEditorController editor{databases, host,
                                     {[this](const MString &p, const MString &l) {
                                          recent.emplace_back(p.ToUtf8(), l.ToUtf8());
                                      },
                                      [this] { ++captions; }}};

    Editor()
    {
        CADiagnoseMatrix delivered;
        for (const char16_t *text : {u"Тахикардия", u"Брадикардия"})
            delivered.AddDiagnosis()->Item(MVariant(u"Diag")).Value = MVariant(MString(text));
        CADiagnoseMatrix::SetBound(*delivered.Diagnosis(0), piHeartRate, false, 100);
        CADiagnoseMatrix::SetBound(*delivered.Diagnosis(1), piHeartRate, true, 60);
        delivered.SetName(u"Встроенная");
        EXPECT_TRUE(delivered.Save(Path("delivered.data")));
        databases.LoadDelivered(Path("delivered.data"), Path("user.data"));
        editor.AttachPage(&page);
    }
    MString Path(const char *name) const { return MString::FromUtf8(dir.File(name)); }
    // The heart rate 75 per minute alone.
    DiagnoseResult At75()
    {
        ParameterVector v{};
        v[piHeartRate] = 75;
        return databases.Matrix().Evaluate(v);
    }
};

TEST(DiagnosisEditor, ARuleAddedOnThePageTakesEffectAtOnceAndIsSavedOnLeavingWhenTheUserSaysSo)
{
    Editor e;
    e.editor.CAMatrixTSShow();
    ASSERT_EQ(e.page.items.size(), 2u);
    EXPECT_EQ(e.page.RowText(0), "1. Тахикардия");
    EXPECT_EQ(e.page.captions.size(), static_cast<size_t>(kParamCount));
    EXPECT_EQ(e.page.fields.minText[piHeartRate].ToUtf8(), "100") << "the first rule is shown";
    EXPECT_TRUE(e.page.deleteEnabled);
    EXPECT_EQ(e.page.name.ToUtf8(), "Встроенная");

    e.editor.CAMatrixAddNewButtonClick();
    EXPECT_EQ(e.editor.Current(), 2);
    EXPECT_EQ(e.page.RowText(2), "3. Новый диагноз");
    e.page.fields.text = u"  Норма по ЧСС  ";
    e.page.fields.kind = 0;
    e.page.fields.minText[piHeartRate] = u"60";
    e.page.fields.maxText[piHeartRate] = u"90,5"; // either separator
    // Clicking another rule stores this one.
    e.page.selected = 0;
    e.editor.CAMatrixLBClick();
    EXPECT_EQ(e.page.RowText(2), "3. Норма по ЧСС");
    const DiagnoseResult now = e.At75();
    ASSERT_EQ(now.explanations.size(), 1u);
    EXPECT_EQ(now.explanations[0].text.ToUtf8(), "Норма по ЧСС");
    EXPECT_EQ(CADiagnoseMatrix::Bound(*e.databases.Matrix().Diagnosis(2), piHeartRate, true), 90.5);
    EXPECT_TRUE(e.editor.Unsaved());

    // Leaving: asked; No keeps the rules in force and writes nothing, Yes writes the user's base.
    e.editor.CAMatrixTSHide();
    EXPECT_EQ(e.page.confirmations, 1);
    EXPECT_FALSE(std::filesystem::exists(e.dir.File("user.data")));
    e.page.answers = {true};
    e.editor.CAMatrixTSHide();
    ASSERT_TRUE(std::filesystem::exists(e.dir.File("user.data")));
    EXPECT_FALSE(e.editor.Unsaved());
    e.editor.CAMatrixTSHide();
    EXPECT_EQ(e.page.confirmations, 2) << "nothing left to save, nothing asked";

    // The fields of a page left behind are not taken for a rule by the menu's export.
    e.page.fields.text = u"Чужой текст";
    e.page.pathToGive = e.Path("out.cdb");
    e.editor.DiagDbExportButtonClick();
    EXPECT_TRUE(std::filesystem::exists(e.dir.File("out.cdb")));
    EXPECT_EQ(CADiagnoseMatrix::Text(*e.databases.Matrix().Diagnosis(2)).ToUtf8(), "Норма по ЧСС");

    // The next start (or language change) finds the rule in the user's base.
    DiagnosisDatabases next;
    next.LoadDelivered(e.Path("delivered.data"), e.Path("user.data"));
    EXPECT_EQ(ListDiagnoses(next.Matrix()).size(), 3u);
}

TEST(DiagnosisEditor, ABoundThatIsNoNumberIsRefusedAndItsCellKeptForCorrection)
{
    Editor e;
    e.editor.CAMatrixTSShow();
    e.page.fields.maxText[piQTc] = u"0.4x";
    e.page.fields.text = u"Тахикардия с QTc";
    e.page.selected = 1;
    e.editor.CAMatrixLBClick();
    EXPECT_EQ(e.page.badParam, piQTc);
    EXPECT_TRUE(e.page.badUpper);
    ASSERT_EQ(e.page.messages.size(), 1u);
    EXPECT_NE(e.page.messages[0].find("0.4x"), std::string::npos) << e.page.messages[0];
    EXPECT_EQ(e.editor.Current(), 0) << "the page stays on the rule with the bad cell";
    EXPECT_EQ(e.page.fields.maxText[piQTc].ToUtf8(), "0.4x") << "the cell keeps what was typed";
    EXPECT_EQ(e.page.selected, 0);
    EXPECT_EQ(CADiagnoseMatrix::Text(*e.databases.Matrix().Diagnosis(0)).ToUtf8(), "Тахикардия") << "nothing stored";

    // Saving is refused the same way; corrected, it goes through.
    e.editor.CAMatrixSaveButtonClick();
    EXPECT_FALSE(std::filesystem::exists(e.dir.File("user.data")));
    e.page.fields.maxText[piQTc] = u"0,45";
    e.editor.CAMatrixSaveButtonClick();
    EXPECT_TRUE(std::filesystem::exists(e.dir.File("user.data")));
    EXPECT_EQ(CADiagnoseMatrix::Bound(*e.databases.Matrix().Diagnosis(0), piQTc, true), 0.45);

    // An empty text stores nothing of what was typed with it.
    e.page.fields.text = u"   ";
    e.page.fields.minText[piHeartRate] = u"120";
    e.page.selected = 1;
    e.editor.CAMatrixLBClick();
    EXPECT_EQ(CADiagnoseMatrix::Bound(*e.databases.Matrix().Diagnosis(0), piHeartRate, false), 100);
}

TEST(DiagnosisEditor, DeletingAsksAndTheLastRuleGoneDisablesDeleteAndSavesNothing)
{
    Editor e;
    e.editor.CAMatrixTSShow();
    e.editor.CAMatrixDeleteButtonClick();
    EXPECT_EQ(e.page.items.size(), 2u) << "No keeps the rule";
    e.page.answers = {true, true};
    e.editor.CAMatrixDeleteButtonClick();
    EXPECT_EQ(e.page.RowText(0), "1. Брадикардия");
    e.editor.CAMatrixDeleteButtonClick();
    EXPECT_TRUE(e.page.items.empty());
    EXPECT_FALSE(e.page.deleteEnabled);
    e.editor.CAMatrixSaveButtonClick();
    EXPECT_FALSE(std::filesystem::exists(e.dir.File("user.data")));
    EXPECT_TRUE(e.page.messages.empty());

    // "Новая база" brings the delivered rules back.
    e.editor.DiagDbCreateDbButtonClick();
    EXPECT_EQ(e.page.items.size(), 2u);
}

TEST(DiagnosisEditor, NamingExportAndImportKeepTheRecentListAndRefuseWhatIsNoRuleBase)
{
    Editor e;
    e.editor.CAMatrixTSShow();
    e.editor.DbNameEditEnter();
    EXPECT_EQ(e.page.name.ToUtf8(), "Встроенная");
    e.page.name = u"";
    e.editor.DbNameEditExit();
    EXPECT_EQ(e.page.name, MString(kDatabaseNamePrompt));
    e.editor.DbNameEditEnter();
    EXPECT_TRUE(e.page.name.IsEmpty());
    e.page.name = u"Кафедра";
    e.editor.DbNameEditExit();
    EXPECT_EQ(e.databases.CaptionName().ToUtf8(), "Кафедра");
    EXPECT_GT(e.captions, 0);

    // Export: the file, a log line and the recent list.
    e.page.pathToGive = e.Path("teach.cdb");
    e.editor.DiagDbExportButtonClick();
    ASSERT_TRUE(std::filesystem::exists(e.dir.File("teach.cdb")));
    ASSERT_EQ(e.recent.size(), 1u);
    EXPECT_EQ(e.recent[0], std::make_pair(e.dir.File("teach.cdb"), std::string("Кафедра")));

    // A file that is no rule base: a message with the reason, the rules in force stay, no recent entry.
    WriteWholeFile(e.dir.File("empty.cdb"), {});
    e.editor.DiagDbCreateDbButtonClick();
    e.page.pathToGive = e.Path("empty.cdb");
    e.editor.DiagDbImportButtonClick();
    ASSERT_EQ(e.page.messages.size(), 1u);
    EXPECT_NE(e.page.messages[0].find("empty.cdb"), std::string::npos) << e.page.messages[0];
    EXPECT_EQ(e.databases.CaptionName().ToUtf8(), "Встроенная");
    EXPECT_EQ(e.recent.size(), 1u);

    // The exported file loads back (as the recent list's click does).
    EXPECT_TRUE(e.editor.ImportDb(e.Path("teach.cdb")));
    EXPECT_EQ(e.databases.CaptionName().ToUtf8(), "Кафедра");
    EXPECT_EQ(e.recent.size(), 2u);
    EXPECT_EQ(e.page.name.ToUtf8(), "Кафедра") << "the page shows what was loaded";
}

} // namespace
