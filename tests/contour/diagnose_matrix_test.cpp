/*
 * Tests the diagnosis rule base CADiagnoseMatrix and its editor helpers on small bases built in
 * memory instead of the delivered one. AddRule creates each rule through AddDiagnosis and writes
 * its text, kind and bounds into the node's keys, and Vector builds a parameter vector in which
 * every parameter not named reads 0. The Evaluate tests cover strict single-precision bounds,
 * unmeasured parameters and the order of results. The rest cover the diag_cnt count, saving,
 * loading and overlaying through TempFolder files, deletion, the base name, and the field-level
 * helpers ShowDiagnosis, CommitDiagnosis and SaveDiagnoses.
 */
#include "contour/diagnose_editor.h"
#include "contour/diagnose_matrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class TempFolder {
public:
    // The name joins the process id and the current test's name, so concurrent runs and different
    // tests never share a folder. Anything left there from an earlier run is removed first.
    TempFolder()
    {
        path_ = fs::temp_directory_path() /
                ("contour_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Removing the folder with everything in it on destruction keeps each test's files from
    // reaching the next run.
    ~TempFolder() { fs::remove_all(path_); }
    // File gives the MString path that the matrix and editor calls take, and Path gives the
    // std::string that fopen needs.
    MString File(const char *name) const { return MString((path_ / name).string()); }
    std::string Path(const char *name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// A bound of 0 leaves that side of the range open, as the cases below rely on: {piHeartRate, 60,
// 0} is a lower bound only.
struct Bound {
    int param;
    double lo, hi;
};

// Adds a diagnosis with the given text, kind and bounds; returns its number.
int32_t AddRule(CADiagnoseMatrix &m, const char16_t *text, bool disease, std::initializer_list<Bound> bounds)
{
    // The number returned below is DiagnosisCount() - 1, so it is right only if AddDiagnosis adds
    // the new node at the end of the counted range.
    MVarArray *node = m.AddDiagnosis();
    EXPECT_NE(node, nullptr);
    // "Diag" holds the rule's text, and "isDesease" holds 1 for a disease and 0 for an
    // explanation. The key names must match those that Evaluate and the file format read.
    node->Item(MVariant(u"Diag")).Value = MVariant(text);
    node->Item(MVariant(u"isDesease")).Value = MVariant(int32_t(disease ? 1 : 0));
    for (const Bound &b : bounds) {
        // The bool picks the side: false writes the lower bound and true writes the upper one.
        CADiagnoseMatrix::SetBound(*node, b.param, false, b.lo);
        CADiagnoseMatrix::SetBound(*node, b.param, true, b.hi);
    }
    return m.DiagnosisCount() - 1;
}

ParameterVector Vector(std::initializer_list<std::pair<int, double>> values)
{
    // Value-initialisation makes every parameter not listed read 0, which Evaluate treats as not
    // measured.
    ParameterVector v{};
    for (const auto &[i, x] : values)
        v[static_cast<size_t>(i)] = x;
    return v;
}

TEST(DiagnoseMatrixEvaluate, StrictSinglePrecisionBounds)
{
    // Both bounds are strict, so a value equal to a bound does not apply. The comparison is made
    // in single precision: 0.45 - 1e-12 rounds to the same float as 0.45, so it counts as equal
    // and the rule does not apply. A rule with no bound never applies, and a measured 0 fails even
    // an upper bound it lies below.
    const struct {
        const char *what;
        Bound bound;
        double value;
        bool applies;
    } cases[] = {
        {"above a lower bound", {piHeartRate, 60, 0}, 61, true},
        {"at a lower bound", {piHeartRate, 60, 0}, 60, false},
        {"below an upper bound", {piQTc, 0, 0.45}, 0.449, true},
        {"at an upper bound", {piQTc, 0, 0.45}, 0.45, false},
        {"equal after rounding to single precision", {piQTc, 0, 0.45}, 0.45 - 1e-12, false},
        {"equal after rounding, lower bound", {piQRS, 0.12, 0}, 0.12 + 1e-12, false},
        {"inside both bounds", {piAxis, -90, -30}, -45, true},
        {"at the lower of both", {piAxis, -90, -30}, -90, false},
        {"at the upper of both", {piAxis, -90, -30}, -30, false},
        {"outside both", {piAxis, -90, -30}, 60, false},
        {"value not measured", {piQT, 0, 0.5}, 0, false},
        {"negative bound", {AmplitudeParam(mkJ), 0, -0.05}, -0.1, true},
        {"no bound at all", {piHeartRate, 0, 0}, 75, false},
        {"beyond single precision", {piHeartRate, 1e300, 0}, 1e301, false},
    };
    for (const auto &c : cases) {
        CADiagnoseMatrix m;
        // Each case gets a fresh matrix with one disease rule, so a match can appear only in
        // diseases and explanations must stay empty.
        AddRule(m, u"rule", true, {c.bound});
        const DiagnoseResult r = m.Evaluate(Vector({{c.bound.param, c.value}}));
        EXPECT_EQ(r.diseases.size(), c.applies ? 1u : 0u) << c.what;
        EXPECT_TRUE(r.explanations.empty()) << c.what;
    }
}

TEST(DiagnoseMatrixEvaluate, UnmeasuredParameterFailsWhereverItStands)
{
    // The markers are not valid: intervals and amplitudes read 0, the rate is measured.
    const ParameterVector v = Vector({{piHeartRate, 120}, {piAxis, 30}, {piRR, 0.5}});
    // A rule applies only when every bound holds. A bound on a parameter that reads 0 fails the
    // rule whether it stands first, in the middle or last, while bounds on the measured rate and
    // axis alone still pass.
    const struct {
        const char *what;
        std::initializer_list<Bound> bounds;
        bool applies;
    } cases[] = {
        {"rate alone", {{piHeartRate, 100, 0}}, true},
        {"interval after the rate", {{piHeartRate, 100, 0}, {piQTc, 0, 0.5}}, false},
        {"interval before the amplitude", {{piQT, 0, 0.5}, {AmplitudeParam(mkR), 0, 3}}, false},
        {"amplitude last", {{piHeartRate, 100, 0}, {piAxis, 0, 90}, {AmplitudeParam(mkT1), -1, 1}}, false},
    };
    for (const auto &c : cases) {
        CADiagnoseMatrix m;
        // The rules are added as explanations, so whether they match is counted in explanations.
        AddRule(m, u"rule", false, c.bounds);
        EXPECT_EQ(m.Evaluate(v).explanations.size(), c.applies ? 1u : 0u) << c.what;
    }
}

TEST(DiagnoseMatrixEvaluate, ListsKeepMatrixOrderAndKinds)
{
    // Reported numbers are one-based: rule 0 (rate > 100) comes back as 1 and rule 3 (axis between
    // -10 and 100, holding 60) as 4. Explanation rule 1 comes back as 2. Rule 2 (rate < 60) fails
    // at 120.
    CADiagnoseMatrix m;
    AddRule(m, u"Тахикардия", true, {{piHeartRate, 100, 0}});
    AddRule(m, u"Ритм", false, {{piHeartRate, 50, 0}});
    AddRule(m, u"Брадикардия", true, {{piHeartRate, 0, 60}});
    AddRule(m, u"Ось", true, {{piAxis, -10, 100}});
    // Node 4 exists but has no bound. The count is then written directly so that node 4 lies
    // inside it and Evaluate must visit and reject it.
    m.DiagnosisItem(4); // a node left empty: no bound, never applies
    m.Root().Item(MVariant(u"diag_cnt")).Value = MVariant(int32_t(5));
    const DiagnoseResult r = m.Evaluate(Vector({{piHeartRate, 120}, {piAxis, 60}}));
    ASSERT_EQ(r.diseases.size(), 2u);
    EXPECT_EQ(r.diseases[0].number, 1);
    EXPECT_EQ(r.diseases[0].text.ToUtf8(), "Тахикардия");
    EXPECT_EQ(r.diseases[1].number, 4);
    ASSERT_EQ(r.explanations.size(), 1u);
    EXPECT_EQ(r.explanations[0].number, 2);

    CADiagnoseMatrix empty;
    const DiagnoseResult none = empty.Evaluate(Vector({{piHeartRate, 120}}));
    EXPECT_TRUE(none.diseases.empty() && none.explanations.empty());
}

TEST(DiagnoseMatrixCount, MissingOrBadCountIsMadeSound)
{
    // Without a stored diag_cnt the count is one past the highest diagnosis node, 3 here, and the
    // name entry is not counted. A negative count reads 0, and a count past the limit is capped at
    // kMaxDiagnoses. In every case DiagnosisCount leaves a diag_cnt entry in the tree.
    const struct {
        const char *what;
        bool storeCount;
        int32_t stored;
        int32_t expected;
    } cases[] = {
        {"missing: one past the highest number, the name not counted", false, 0, 3},
        {"stored", true, 2, 2},
        {"negative", true, -5, 0},
        {"beyond the limit", true, 2'000'000'000, CADiagnoseMatrix::kMaxDiagnoses},
    };
    for (const auto &c : cases) {
        CADiagnoseMatrix m;
        for (int32_t k = 0; k < 3; ++k) {
            MVarArray &d = m.DiagnosisItem(k);
            d.Item(MVariant(u"Diag")).Value = MVariant(u"d");
            d.Item(MVariant(u"isDesease")).Value = MVariant(int32_t(1));
            CADiagnoseMatrix::SetBound(d, piHeartRate, false, 10);
        }
        m.SetName(MString(u"База"));
        if (c.storeCount)
            m.Root().Item(MVariant(u"diag_cnt")).Value = MVariant(c.stored);
        EXPECT_EQ(m.DiagnosisCount(), c.expected) << c.what;
        ASSERT_NE(m.Root().Find(MVariant(u"diag_cnt")), nullptr) << c.what;
        // Evaluate uses the same corrected count, so only min(count, 3) of the three nodes are
        // reported, each matching 70 through its rate > 10 bound.
        EXPECT_EQ(m.Evaluate(Vector({{piHeartRate, 70}})).diseases.size(),
                  static_cast<size_t>(std::min(c.expected, 3)))
            << c.what;
    }
}

TEST(DiagnoseMatrixFiles, SaveLoadAndOverlay)
{
    TempFolder dir;
    CADiagnoseMatrix builtIn;
    for (int k = 0; k < 3; ++k)
        AddRule(builtIn, k == 0 ? u"Встроенный 1" : k == 1 ? u"Встроенный 2" : u"Встроенный 3", true,
                {{piHeartRate, 10.0 * (k + 1), 0}});
    builtIn.SetName(MString(u"Встроенная"));
    // The built-in rules have lower rate bounds of 10, 20 and 30, so all three match a rate of 70
    // after loading.
    ASSERT_TRUE(builtIn.Save(dir.File("CAMind.data")));

    CADiagnoseMatrix loaded;
    ASSERT_TRUE(loaded.Load(dir.File("CAMind.data")));
    EXPECT_EQ(loaded.DiagnosisCount(), 3);
    EXPECT_EQ(loaded.GetName().ToUtf8(), "Встроенная");
    EXPECT_EQ(CADiagnoseMatrix::Bound(*loaded.Diagnosis(2), piHeartRate, false), 30);
    EXPECT_EQ(loaded.Evaluate(Vector({{piHeartRate, 70}})).diseases.size(), 3u);

    // The user's base has one diagnosis of its own.
    CADiagnoseMatrix user;
    AddRule(user, u"Мой", false, {{piHeartRate, 0, 100}});
    user.SetName(MString(u"Моя"));
    ASSERT_TRUE(user.Save(dir.File("user.data")));

    // Overlay takes the user's count and name and replaces node 0 with the user's explanation.
    // Built-in nodes 1 and 2 stay in the tree beyond the new count of 1, so Evaluate and
    // ListDiagnoses skip them.
    ASSERT_TRUE(loaded.Overlay(dir.File("user.data")));
    EXPECT_EQ(loaded.DiagnosisCount(), 1);
    EXPECT_EQ(loaded.GetName().ToUtf8(), "Моя");
    const DiagnoseResult r = loaded.Evaluate(Vector({{piHeartRate, 70}}));
    EXPECT_TRUE(r.diseases.empty()); // built-in 2 and 3 are outside the user's count
    ASSERT_EQ(r.explanations.size(), 1u);
    EXPECT_EQ(r.explanations[0].text.ToUtf8(), "Мой");
    EXPECT_NE(loaded.Diagnosis(2), nullptr); // still in memory
    EXPECT_EQ(ListDiagnoses(loaded).size(), 1u);

    // A failed overlay leaves the count from the earlier overlay unchanged.
    EXPECT_FALSE(loaded.Overlay(dir.File("absent.data")));
    EXPECT_EQ(loaded.DiagnosisCount(), 1);

    // Loading a file that is not a base leaves the matrix empty.
    {
        FILE *f = std::fopen(dir.Path("bad.data").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const char bytes[] = "\x10\x00\x00\x00garbage"; // claims 16 bytes of tree, holds 7
        std::fwrite(bytes, 1, sizeof bytes - 1, f);
        std::fclose(f);
    }
    // A bad file fails and leaves the tree with no children, and a missing file fails with a count
    // of 0.
    EXPECT_FALSE(loaded.Load(dir.File("bad.data")));
    EXPECT_EQ(loaded.Root().ChildCount(), 0);
    EXPECT_FALSE(loaded.Load(dir.File("absent.data")));
    EXPECT_EQ(loaded.DiagnosisCount(), 0);
}

TEST(DiagnoseMatrixEdit, AddAndDelete)
{
    CADiagnoseMatrix m;
    for (const char16_t *t : {u"A", u"B", u"C"})
        AddRule(m, t, true, {{piHeartRate, 1, 0}});

    // DeleteDiagnosis moves later nodes down and lowers the count. A number that is negative or
    // not below the count returns false and leaves A, B and C as they were. Each case works on a
    // copy, so every case starts from A, B, C.
    const struct {
        const char *what;
        int32_t remove;
        bool ok;
        const char *remaining;
    } cases[] = {
        {"middle", 1, true, "A,C"},
        {"first", 0, true, "B,C"},
        {"last", 2, true, "A,B"},
        {"beyond the count", 3, false, "A,B,C"},
        {"negative", -1, false, "A,B,C"},
    };
    for (const auto &c : cases) {
        CADiagnoseMatrix copy = m;
        EXPECT_EQ(copy.DeleteDiagnosis(c.remove), c.ok) << c.what;
        std::string texts;
        for (const DiagnosisListItem &item : ListDiagnoses(copy))
            texts += (texts.empty() ? "" : ",") + CADiagnoseMatrix::Text(*copy.Diagnosis(item.number)).ToUtf8();
        EXPECT_EQ(texts, c.remaining) << c.what;
        EXPECT_EQ(copy.Diagnosis(copy.DiagnosisCount()), nullptr) << c.what; // no node left past the end
    }

    CADiagnoseMatrix one;
    AddRule(one, u"only", true, {{piHeartRate, 1, 0}});
    EXPECT_TRUE(one.DeleteDiagnosis(0));
    EXPECT_EQ(one.DiagnosisCount(), 0);
    EXPECT_TRUE(ListDiagnoses(one).empty());

    // A node left over past the count (from an overlay) keeps its bounds when added again.
    CADiagnoseMatrix leftover;
    // Node 0 here has an upper axis bound but lies outside a count of 0. AddDiagnosis reuses that
    // node, gives it the default text, keeps the bound and raises the count to 1.
    CADiagnoseMatrix::SetBound(leftover.DiagnosisItem(0), piAxis, true, 90);
    leftover.Root().Item(MVariant(u"diag_cnt")).Value = MVariant(int32_t(0));
    MVarArray *added = leftover.AddDiagnosis();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(CADiagnoseMatrix::Text(*added).ToUtf8(), "Новый диагноз");
    EXPECT_EQ(CADiagnoseMatrix::Bound(*added, piAxis, true), 90);
    EXPECT_EQ(leftover.DiagnosisCount(), 1);
}

TEST(DiagnoseMatrixEdit, Name)
{
    CADiagnoseMatrix m;
    EXPECT_TRUE(m.GetName().IsEmpty());
    m.SetName(MString(u"123")); // a name of digits stays a text
    // The name is stored under "UserDbName", and a name made of digits must keep the string kind.
    EXPECT_EQ(m.Root().Find(MVariant(u"UserDbName"))->Value.Kind(), vkString);
    EXPECT_EQ(m.GetName().ToUtf8(), "123");
}

TEST(DiagnoseEditor, ShowAndCommit)
{
    CADiagnoseMatrix m;
    // A bound of 100.5 shows that ShowDiagnosis prints numbers without trailing zeros: "100.5" and
    // "0.45", and a bound never set as "0".
    AddRule(m, u"Первый", true, {{piHeartRate, 100.5, 0}, {piQTc, 0, 0.45}});
    AddRule(m, u"Второй", false, {});

    DiagnosisFields f;
    ASSERT_TRUE(ShowDiagnosis(m, 0, f));
    EXPECT_EQ(f.text.ToUtf8(), "Первый");
    // Kind 1 stands for a disease, as written by AddRule with disease set to true.
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.minText[piHeartRate].ToUtf8(), "100.5");
    EXPECT_EQ(f.maxText[piQTc].ToUtf8(), "0.45");
    EXPECT_EQ(f.minText[piQT].ToUtf8(), "0");

    // Committing the untouched fields changes no bound.
    ASSERT_TRUE(CommitDiagnosis(m, 0, f));
    EXPECT_EQ(CADiagnoseMatrix::Bound(*m.Diagnosis(0), piHeartRate, false), 100.5);
    EXPECT_EQ(CADiagnoseMatrix::Bound(*m.Diagnosis(0), piQTc, true), 0.45);

    // CommitDiagnosis trims the text and reads a bound written with a decimal comma or a point; a
    // cell that is not a number stores 0. A blank text, or a rule number past the count or
    // negative, rejects the whole commit. Each case edits a fresh copy of m.
    const struct {
        const char *what;
        int32_t k;
        const char16_t *text;
        const char16_t *cell;
        bool stored;
        double bound;
    } cases[] = {
        {"decimal comma", 1, u"  Второй  ", u"0,35", true, 0.35},
        {"decimal point", 1, u"Второй", u"0.35", true, 0.35},
        {"not a number", 1, u"Второй", u"abc", true, 0},
        {"empty text stores nothing", 1, u"   ", u"0.2", false, 0},
        {"beyond the count", 2, u"x", u"0.2", false, 0},
        {"negative number", -1, u"x", u"0.2", false, 0},
    };
    for (const auto &c : cases) {
        CADiagnoseMatrix copy = m;
        DiagnosisFields edit;
        edit.text = MString(c.text);
        edit.kind = 1;
        edit.minText[piPQ] = MString(c.cell);
        EXPECT_EQ(CommitDiagnosis(copy, c.k, edit), c.stored) << c.what;
        if (c.stored) {
            EXPECT_EQ(CADiagnoseMatrix::Bound(*copy.Diagnosis(c.k), piPQ, false), c.bound) << c.what;
            EXPECT_EQ(CADiagnoseMatrix::Text(*copy.Diagnosis(c.k)).ToUtf8(), "Второй") << c.what;
            EXPECT_TRUE(CADiagnoseMatrix::IsDisease(*copy.Diagnosis(c.k))) << c.what;
        } else if (copy.Diagnosis(1)) {
            EXPECT_EQ(CADiagnoseMatrix::Bound(*copy.Diagnosis(1), piPQ, false), 0) << c.what;
        }
    }
    // ShowDiagnosis uses the same range check as CommitDiagnosis: 2 is past a count of 2, and -1
    // is negative.
    EXPECT_FALSE(ShowDiagnosis(m, 2, f));
    EXPECT_FALSE(ShowDiagnosis(m, -1, f));

    DiagnosisFields longText;
    // 300 characters are cut down to kDiagnosisTextLimit when committed.
    longText.text = MString(std::u16string(300, u'ж'));
    ASSERT_TRUE(CommitDiagnosis(m, 1, longText));
    EXPECT_EQ(CADiagnoseMatrix::Text(*m.Diagnosis(1)).Length(), static_cast<uint32_t>(kDiagnosisTextLimit));
}

TEST(DiagnoseEditor, NameAndSaving)
{
    // A blank edit gives the default prompt name, while any other text is kept as entered.
    EXPECT_EQ(DatabaseNameFromEdit(MString(u"  ")).ToUtf8(), "Введите имя базы диагнозов");
    EXPECT_EQ(DatabaseNameFromEdit(MString(u"Моя база")).ToUtf8(), "Моя база");

    TempFolder dir;
    CADiagnoseMatrix m;
    AddRule(m, u"only", true, {{piHeartRate, 1, 0}});
    // An empty path gives NothingToSave. A path into a folder that does not exist gives Failed
    // rather than creating the folder.
    EXPECT_EQ(SaveDiagnoses(m, MString()), SaveOutcome::NothingToSave);
    EXPECT_EQ(SaveDiagnoses(m, dir.File("user.data")), SaveOutcome::Saved);
    EXPECT_EQ(SaveDiagnoses(m, dir.File("missing-folder/user.data")), SaveOutcome::Failed);

    // Deleting the only diagnosis and saving leaves the base on disk as it was.
    ASSERT_TRUE(m.DeleteDiagnosis(0));
    // A base with no diagnoses gives NothingToSave and writes nothing, so the earlier file still
    // loads with its single rule.
    EXPECT_EQ(SaveDiagnoses(m, dir.File("user.data")), SaveOutcome::NothingToSave);
    CADiagnoseMatrix onDisk;
    ASSERT_TRUE(onDisk.Load(dir.File("user.data")));
    EXPECT_EQ(onDisk.DiagnosisCount(), 1);
}

TEST(DiagnoseEditor, ListSkipsNumbersWithoutNode)
{
    CADiagnoseMatrix m;
    // Only nodes 0 and 2 are made, so the count comes out as 3 and node 1 is a gap. The list
    // labels are one-based ("1. a", "3. c"), while number stays the node number 2.
    m.DiagnosisItem(0).Item(MVariant(u"Diag")).Value = MVariant(u"a");
    m.DiagnosisItem(2).Item(MVariant(u"Diag")).Value = MVariant(u"c");
    const auto items = ListDiagnoses(m);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text.ToUtf8(), "1. a");
    EXPECT_EQ(items[1].number, 2);
    EXPECT_EQ(items[1].text.ToUtf8(), "3. c");
    DiagnosisFields f;
    EXPECT_TRUE(ShowDiagnosis(m, 1, f)); // a hole shows empty
    EXPECT_TRUE(f.text.IsEmpty());
    EXPECT_EQ(m.Diagnosis(1), nullptr);  // and is not created by looking
}

} // namespace
