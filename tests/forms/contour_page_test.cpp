// The contour-analysis page in the desktop program put together offscreen. On MIT-BIH Arrhythmia
// Database record 100 a fragment chosen with the mouse gives the markers, parameters and diagnoses
// of `corvanta-cli contour` for the same fragment; on a simulated normal beat a marker dragged on
// the complex moves the parameter it bounds and the diagnoses follow the rule base; the result
// window, the reset menu and printing to PDF.
#include "contour/parameters.h"
#include "forms/ca_diagnose_form.h"
#include "forms/contour_page.h"
#include "foundation/json.h"
#include "foundation/mclock.h"
#include "foundation/mtasktimer.h"
#include "i18n/interface_translator.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"
#include "tests/hrv/sim_recording.h"
#include "tests/tools/cli_runner.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

const std::string kRecord100 = std::string(CORVANTA_TESTDATA_DIR) + "/mitdb/100";
// The rule base, report template and help the build delivers.
const std::string kDeliveredData = std::string(CORVANTA_BIN_DIR) + "/data";

std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The window with a recording open and the contour page chosen.
class ContourPageTest : public testing::Test {
protected:
    void TearDown() override { program.reset(); }

    void Open(const std::string &path)
    {
        record = path;
        ApplicationOptions options = TestApplicationOptions(dir.File("appdata"), kDeliveredData);
        options.ClockMs = clock;
        app = std::make_unique<Application>(std::move(options));
        program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), NoAttachment());
        program->Form().resize(1100, 700);
        program->Form().show();
        program->Recording().AddRecentFile(MString::FromUtf8(path));
        program->Recording().FilesListBoxClick(0);
        QApplication::processEvents();
        ASSERT_TRUE(RunUntil([this] { return program->Form().IsTabVisible(Page::AnalyzeTS); }));
        Tabs()->setCurrentIndex(static_cast<int>(Page::AnalyzeTS));
        QApplication::processEvents();
    }

    QTabWidget *Tabs() { return program->Form().findChild<QTabWidget *>(QStringLiteral("MainPageControl")); }
    TContourPage &Page() { return program->Form().ContourPage(); }
    ContourController &Controller() { return Page().Controller(); }
    QString Report() { return Page().ResultWindow().DiagnoseRichEdit->toPlainText(); }

    // A left click on the fragment strip at `x`: the selection is centred there and analysed.
    void ClickStrip(int x)
    {
        TContourPaintBox *strip = Page().CAScrollPB;
        const QPoint at(x, strip->height() / 2);
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at);
    }

    // The command's JSON for the page's fragment and visible stretch.
    JsonValue CliFor(const G2dSelection &s)
    {
        const double first = Page().Model().RecordFirstTime();
        TempDir run;
        const RunResult r = RunCli(run, {"contour", record, "--from", Number(s.x - first), "--to",
                                         Number(s.x + s.width - first), "--visible-from",
                                         Number(Page().Graphs().VisibleStart() - first), "--visible-to",
                                         Number(Page().Graphs().VisibleEnd() - first), "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        JsonValue v;
        std::string error;
        EXPECT_TRUE(JsonParse(r.out, v, error)) << error << r.out;
        return v;
    }

    std::string record;
    MTmCore::ClockMs clock; // of the task timer; empty: the program's
    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

// MIT-BIH record 100 imported with its V5 as lead III, so that every limb lead can be derived.
class ContourPageOnMitBih : public ContourPageTest {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        if (!std::filesystem::exists(kRecord100 + ".dat"))
            return;
        const RunResult r =
            RunCli(*dir_, {"import-wfdb", kRecord100, "--out", dir_->File("100.cardio"), "--leads", "II=MLII,III=V5"});
        imported_ = r.exitCode == 0;
        if (!imported_)
            std::fprintf(stderr, "import-wfdb failed: %s\n", r.err.c_str());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (!std::filesystem::exists(kRecord100 + ".dat"))
            GTEST_SKIP() << "reference recording not found: " << kRecord100;
        ASSERT_TRUE(imported_);
        Open(dir_->File("100.cardio"));
    }
    static TempDir *dir_;
    static bool imported_;
};
TempDir *ContourPageOnMitBih::dir_ = nullptr;
bool ContourPageOnMitBih::imported_ = false;

// A steady 70 per minute from the simulator: a normal beat whose markers are all found.
class ContourPageOnSimulated : public ContourPageTest {
protected:
    void SetUp() override
    {
        SimRecordingPlan plan;
        plan.seconds = 60;
        plan.heartRate = 70;
        ASSERT_TRUE(WriteSimRecording(dir.File("sim.cardio"), plan));
        Open(dir.File("sim.cardio"));
    }
};

TEST_F(ContourPageOnMitBih, ASelectedFragmentGivesTheMarkersParametersAndDiagnosesOfTheCommand)
{
    TContourPage &page = Page();
    ASSERT_TRUE(page.isVisible());
    EXPECT_EQ(page.Message(), QString());
    EXPECT_GT(page.CAScrollBar->maximum(), 1700) << "whole seconds of the half hour";
    ASSERT_TRUE(page.Graphs().HasComplex());
    EXPECT_TRUE(RunUntil([&] { return page.ResultWindow().isVisible(); }))
        << "shown by the interface refresh while the page is active";

    ClickStrip(page.CAScrollPB->width() / 2);
    const G2dSelection s = page.Graphs().Selection();
    ASSERT_GE(s.channel, 0);
    EXPECT_GT(s.width, 2.0);
    ASSERT_TRUE(page.Graphs().HasComplex());

    const JsonValue cli = CliFor(s);
    const AveragedComplex &complex = Controller().Complex();
    const JsonValue &markers = *cli.Find("markers");
    ASSERT_EQ(markers.Size(), static_cast<size_t>(kMarkerCount));
    for (int k = 0; k < kMarkerCount; ++k) {
        const JsonValue &m = markers.Members()[static_cast<size_t>(k)].second;
        EXPECT_EQ(complex.MarkerIndex(k), m.Find("index")->AsInteger()) << MString(MarkerName(k)).ToUtf8();
        EXPECT_NEAR(complex.MarkerTime(k), m.Find("time")->AsReal(), 1e-9) << MString(MarkerName(k)).ToUtf8();
    }
    const ParameterVector v = Controller().Parameters();
    const JsonValue &parameters = *cli.Find("parameters");
    ASSERT_EQ(parameters.Size(), static_cast<size_t>(kParamCount));
    // The rates come from the page's own analyser, which has seen other stretches before this one;
    // they agree with a fresh one's to well under a beat per minute.
    for (const tCAPAramDesc &d : CAParamDescs()) {
        const double theirs = parameters.Find(d.key.ToUtf8())->AsReal();
        EXPECT_NEAR(v[static_cast<size_t>(d.index)], theirs, 1e-6 + 1e-3 * std::fabs(theirs)) << d.key.ToUtf8();
    }

    const DiagnoseResult result = Controller().Evaluate();
    auto numbers = [](const std::vector<DiagnoseEntry> &entries) {
        std::vector<int64_t> n;
        for (const DiagnoseEntry &e : entries)
            n.push_back(e.number);
        return n;
    };
    auto cliNumbers = [](const JsonValue &list) {
        std::vector<int64_t> n;
        for (const JsonValue &e : list.Items())
            n.push_back(e.Find("number")->AsInteger());
        return n;
    };
    EXPECT_EQ(numbers(result.diseases), cliNumbers(*cli.Find("diseases")));
    EXPECT_EQ(numbers(result.explanations), cliNumbers(*cli.Find("explanations")));
    EXPECT_FALSE(result.explanations.empty()) << "the delivered rule base explains a normal beat";

    // The result window shows the report of this analysis.
    const QString report = Report();
    for (const DiagnoseEntry &e : result.explanations)
        EXPECT_TRUE(report.contains(QString::fromStdString(e.text.ToUtf8()))) << e.text.ToUtf8();
}

TEST_F(ContourPageOnSimulated, DraggingAMarkerMovesItsParameterAndTheDiagnosesFollowTheRules)
{
    TContourPage &page = Page();
    ClickStrip(page.CAScrollPB->width() / 3);
    ASSERT_TRUE(page.Graphs().HasComplex());
    const double qt = Controller().Parameters()[piQT];
    ASSERT_GT(qt, 0.2);

    // One rule: QT at least 30 ms longer than measured.
    CADiagnoseMatrix &matrix = page.Matrix();
    matrix.Clear();
    MVarArray *rule = matrix.AddDiagnosis();
    ASSERT_NE(rule, nullptr);
    rule->Item(MVariant(u"Diag")).Value = MVariant(u"Удлинённый QT (проверка)");
    rule->Item(MVariant(u"isDesease")).Value = MVariant(int32_t(1));
    CADiagnoseMatrix::SetBound(*rule, piQT, false, qt + 0.03);
    CADiagnoseMatrix::SetBound(*rule, piQT, true, qt + 1);
    EXPECT_TRUE(Controller().Evaluate().diseases.empty());

    // T1 dragged right by 60 ms worth of pixels.
    TContourPaintBox *box = page.CAComplexPB;
    const int from = page.Graphs().MarkerColumn(mkT1);
    ASSERT_GT(from, 0);
    const G2dGraph &graph = page.Graphs().GraphOf(ContourGraphs::ComplexGraph);
    const int pixels = static_cast<int>(std::ceil(0.06 / graph.UnitsPerPixel()));
    const double before = Controller().Complex().MarkerTime(mkT1);
    const int y = box->height() / 2;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(from, y));
    ASSERT_EQ(page.Graphs().DraggedMarker(), mkT1);
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from + pixels * step / 4, y), box->mapToGlobal(QPointF(from + pixels * step / 4, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
    }
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(from + pixels, y));

    EXPECT_TRUE(Controller().IsHandPlaced(mkT1));
    EXPECT_EQ(page.Graphs().DraggedMarker(), -1);
    const double moved = Controller().Complex().MarkerTime(mkT1) - before;
    EXPECT_NEAR(moved, pixels * graph.UnitsPerPixel(), 2 * graph.UnitsPerPixel());
    EXPECT_NEAR(Controller().Parameters()[piQT] - qt, moved, 0.01) << "QT ends at T1";
    const DiagnoseResult result = Controller().Evaluate();
    ASSERT_EQ(result.diseases.size(), 1u);
    EXPECT_TRUE(Report().contains(QStringLiteral("Удлинённый QT (проверка)"))) << "the report is remade at once";

    // The marker keeps its place through a new analysis, and the reset menu gives it back.
    ClickStrip(page.CAScrollPB->width() / 3);
    EXPECT_NEAR(Controller().Complex().MarkerTime(mkT1) - before, moved, 1e-9);
    page.ResetMarkersItem->trigger();
    EXPECT_FALSE(Controller().IsHandPlaced(mkT1));
    EXPECT_NEAR(Controller().Complex().MarkerTime(mkT1), before, 1e-9);
    EXPECT_TRUE(Controller().Evaluate().diseases.empty());
    EXPECT_FALSE(Report().contains(QStringLiteral("Удлинённый QT (проверка)")));
}

// Chosen from the language menu, the interface language gives the report its template and texts.
TEST_F(ContourPageOnSimulated, TheReportIsInTheLanguageChosen)
{
    const struct {
        const char16_t *language;
        const char16_t *title, *foreign;
    } cases[] = {
        {u"English", u"ECG contour analysis result", u"Результат контурного анализа"},
        {u"Русский", u"Результат контурного анализа ЭКГ", u"ECG contour analysis result"},
        {u"English", u"ECG contour analysis result", u"Результат контурного анализа"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(MString(c.language).ToUtf8());
        auto *menu = program->Form().findChild<QMenu *>(QString::fromUtf16(InterfaceTranslator::kLangMenuName));
        ASSERT_NE(menu, nullptr);
        QAction *item = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QString::fromUtf16(c.language))
                item = action;
        ASSERT_NE(item, nullptr) << "the delivered languages are listed";
        item->trigger();
        QApplication::processEvents();
        ClickStrip(Page().CAScrollPB->width() / 2);
        QApplication::processEvents();
        EXPECT_TRUE(Report().contains(QString::fromUtf16(c.title))) << Report().toStdString();
        EXPECT_FALSE(Report().contains(QString::fromUtf16(c.foreign))) << Report().toStdString();
    }
}

TEST_F(ContourPageOnSimulated, PrintingWritesTheGraphsPageAndTheReportAndGivesTheScreenBack)
{
    TContourPage &page = Page();
    ClickStrip(page.CAScrollPB->width() / 2);
    const G2dSelection before = page.Graphs().Selection();
    const QRect stripBefore = page.Graphs().GraphOf(ContourGraphs::FragmentGraph).RequestedRect();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = dir.File("analysis.pdf");
    printer.setOutputFileName(QString::fromStdString(pdf));
    // The caption says which stage the printout is at, in the interface language.
    TMainForm &form = program->Form();
    const QString caption = form.windowTitle();
    QStringList captions;
    QObject::connect(&form, &QWidget::windowTitleChanged, &form, [&captions](const QString &t) { captions << t; });
    const int pages = page.PrintAnalysisTo(printer);
    EXPECT_GE(pages, 2);
    auto tr = [this](const char16_t *text) { return QString::fromStdString(app->Translate(MString(text)).ToUtf8()); };
    EXPECT_EQ(captions, (QStringList{caption + tr(u" - Отправляю на печать стр. ") + "1", caption + tr(u" - Печатаю..."), caption}));
    EXPECT_TRUE(program->Form().isEnabled());
    EXPECT_GT(std::filesystem::file_size(pdf), 10000u);

    EXPECT_EQ(page.Graphs().GraphOf(ContourGraphs::FragmentGraph).RequestedRect(), stripBefore);
    const G2dSelection after = page.Graphs().Selection();
    EXPECT_NEAR(after.x, before.x, 0.05);
    EXPECT_NEAR(after.width, before.width, 0.05);
    EXPECT_EQ(Controller().HandPlacedSet(), 0u) << "the markers frozen for printing are free again";
    EXPECT_EQ(Controller().PrintIndent(), 0);
}

TEST_F(ContourPageOnSimulated, TheResultWindowMinimisesInsteadOfClosingAndHidesWithThePage)
{
    TCADiagnoseForm &result = Page().ResultWindow();
    ASSERT_TRUE(RunUntil([&] { return result.isVisible(); }));
    EXPECT_FALSE(result.close()) << "a close request only minimises";
    EXPECT_TRUE(result.isMinimized());
    Tabs()->setCurrentIndex(static_cast<int>(Page::GraphTS));
    ASSERT_TRUE(RunUntil([&] { return !result.isVisible(); }));

    // "!" shows the database editor's tab, and hides it again.
    result.CAShowMatrixTabButton->click();
    EXPECT_TRUE(program->Form().IsTabVisible(Page::CAMatrixTS));
    EXPECT_EQ(program->Form().ActivePage(), Page::CAMatrixTS);
    result.CAShowMatrixTabButton->click();
    EXPECT_FALSE(program->Form().IsTabVisible(Page::CAMatrixTS));
}

// A record just long enough for the page (its tab shows above 10 s of record) but shorter than the
// strip and than the fragment chosen on it: the page says so in its own words and stays usable.
TEST_F(ContourPageTest, ARecordShorterThanTheFragmentGetsThePagesMessage)
{
    SimRecordingPlan plan;
    plan.seconds = 11;
    plan.heartRate = 70;
    ASSERT_TRUE(WriteSimRecording(dir.File("short.cardio"), plan));
    Open(dir.File("short.cardio"));
    TContourPage &page = Page();
    ASSERT_EQ(program->Form().ActivePage(), Page::AnalyzeTS);
    const double first = page.Model().RecordFirstTime();
    EXPECT_LE(page.Graphs().VisibleEnd() - first, plan.seconds + 0.01);
    EXPECT_EQ(page.CAScrollBar->maximum(), 2) << "a record shorter than the strip scrolls to 2 s at most";

    // The fragment widened with the right button to the whole strip, beyond the record.
    TContourPaintBox *strip = page.CAScrollPB;
    const int y = strip->height() / 2;
    QTest::mousePress(strip, Qt::RightButton, {}, QPoint(10, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(strip->width() - 2, y), strip->mapToGlobal(QPointF(strip->width() - 2, y)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::RightButton, {}, QPoint(strip->width() - 2, y));
    const G2dSelection wide = page.Graphs().Selection();
    ASSERT_LT(wide.x, first) << "the strip lays the record out from its right edge, the fragment starts before it";
    const QString tooShort = QString::fromStdString(
        app->Translate(u"Запись короче выбранного фрагмента: выберите другой фрагмент или другую запись").ToUtf8());
    EXPECT_EQ(page.Message(), tooShort);

    // A narrower fragment in the middle of the record: the complex and no message.
    QMouseEvent narrow(QEvent::MouseMove, QPointF(strip->width() / 5, y), strip->mapToGlobal(QPointF(strip->width() / 5, y)),
                       Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QTest::mousePress(strip, Qt::RightButton, {}, QPoint(strip->width() - 2, y));
    QApplication::sendEvent(strip, &narrow);
    QTest::mouseRelease(strip, Qt::RightButton, {}, QPoint(strip->width() / 5, y));
    ClickStrip(strip->width() / 2);
    const G2dSelection inside = page.Graphs().Selection();
    EXPECT_GE(inside.x, first);
    EXPECT_LE(inside.x + inside.width, page.Model().RecordLastTime());
    EXPECT_TRUE(page.Graphs().HasComplex());
    EXPECT_TRUE(page.Message().isEmpty()) << page.Message().toStdString();
}

// Marking lead V on a record whose chest electrode was moved: the strip shows where it was put
// (its title mid-strip and a marker at each move), and the V curves and the report's label carry
// the note in force mid-fragment, as the cardiogram's V strip does.
TEST_F(ContourPageTest, MarkingLeadVShowsTheChestElectrodesNotes)
{
    SimRecordingPlan plan;
    plan.seconds = 60;
    plan.heartRate = 70;
    plan.chest = true;
    plan.chestRecords = true;
    plan.chestNotes = {{0, MString(u"V2")}, {30, MString(u"V5")}};
    ASSERT_TRUE(WriteSimRecording(dir.File("chest.cardio"), plan));
    Open(dir.File("chest.cardio"));
    TContourPage &page = Page();
    program->Form().Action(MenuItem::MarkingV)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(app->State().CAMarkingLead, LeadV);

    const G2dChannel *strip = page.Graphs().GraphOf(ContourGraphs::FragmentGraph).GetChannel(0);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->MarkerCount(), 2);
    EXPECT_EQ(strip->Marker(0)->text, MString(u"V2"));
    EXPECT_EQ(strip->Marker(0)->x, 0);
    EXPECT_EQ(strip->Marker(1)->text, MString(u"V5"));
    EXPECT_EQ(strip->Marker(1)->x, 30);

    struct Case {
        int scroll;           // s
        const char16_t *note; // in force mid-strip and mid-fragment
    };
    for (const Case &c : {Case{1, u"V2"}, Case{35, u"V5"}}) {
        page.CAScrollBar->setValue(c.scroll);
        ClickStrip(page.CAScrollPB->width() / 2);
        ASSERT_TRUE(page.Graphs().HasComplex()) << c.scroll;
        const MString label = MString(u"V : ") + MString(c.note);
        EXPECT_EQ(strip->title, label) << c.scroll;
        EXPECT_EQ(page.Graphs().ChestLabel(), label) << c.scroll;
        const G2dChannel *v = page.Graphs().GraphOf(ContourGraphs::LeadPanel2).GetChannel(3);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->title, label) << c.scroll;
        EXPECT_EQ(page.Graphs().GraphOf(ContourGraphs::ComplexGraph).GetChannel(0)->title, label) << c.scroll;
    }
}

// The task timer's clock, running with the program's until the test holds it and moves it by hand.
class HeldClock {
public:
    double Now() const { return held_ ? heldMs_ : NowMicroseconds() * 0.001 + shiftMs_; }
    void Hold()
    {
        heldMs_ = Now();
        held_ = true;
    }
    void Advance(double ms) { heldMs_ += ms; }
    void Release()
    {
        shiftMs_ = heldMs_ - NowMicroseconds() * 0.001;
        held_ = false;
    }

private:
    bool held_ = false;
    double heldMs_ = 0, shiftMs_ = 0;
};

// A window edge dragged across the screen: the page is laid out once, from the task timer, after
// the resize events stop for 200 ms, and the strip and graphs then take the new size.
TEST_F(ContourPageTest, AWindowResizeLaysThePageOutOnceItSettles)
{
    HeldClock held;
    clock = [&held] { return held.Now(); };
    SimRecordingPlan plan;
    plan.seconds = 30;
    ASSERT_TRUE(WriteSimRecording(dir.File("resize.cardio"), plan));
    Open(dir.File("resize.cardio"));
    TContourPage &page = Page();
    TaskTimerDriver timer(app->TaskManager());
    auto advance = [&](double ms) {
        for (double t = 0; t < ms; t += 10) {
            held.Advance(10);
            timer.Tick();
        }
    };

    held.Hold();
    const int before = page.Layouts();
    const QSize strip = page.CAScrollPB->size();
    for (int i = 1; i <= 8; ++i) {
        program->Form().resize(1100 + 25 * i, 700 + 10 * i);
        QApplication::processEvents();
        advance(30);
    }
    EXPECT_EQ(page.Layouts(), before) << "no layout while the resizing goes on";
    EXPECT_EQ(page.CAScrollPB->size(), strip);
    EXPECT_TRUE(page.DelayedResize().Pending());

    advance(tDelayedResize::kSettleMs - 60);
    EXPECT_EQ(page.Layouts(), before) << "200 ms have not passed since the last resize";
    advance(tDelayedResize::kPeriodMs + 40);
    EXPECT_EQ(page.Layouts(), before + 1);
    EXPECT_FALSE(page.DelayedResize().Pending());
    EXPECT_EQ(page.CAScrollPB->width(), page.CAScrollGB->width() - 10);
    EXPECT_GT(page.CAScrollPB->width(), strip.width());
    EXPECT_EQ(page.Graphs().GraphOf(ContourGraphs::FragmentGraph).RequestedRect().size(), page.CAScrollPB->size());
    advance(1000);
    EXPECT_EQ(page.Layouts(), before + 1) << "one layout for the whole drag";
    held.Release();
}

// The result window beside the main window where there is room, and otherwise over the lead panels,
// never over the complex (the main window's right 50 % above its 60 % line).
TEST(ResultWindowPlace, BesideTheMainWindowOrOverItsLeadPanels)
{
    const QRect hd(0, 0, 1920, 1080), small(0, 0, 1024, 768);
    const QSize size(405, 380);
    const struct {
        QRect main, area;
        QPoint at;
    } cases[] = {
        {QRect(0, 0, 1000, 700), hd, QPoint(1003, 0)},       // right of it
        {QRect(900, 100, 1000, 700), hd, QPoint(491, 100)},  // left of it
        {hd, hd, QPoint(4, 648 - 380)},                      // over the lead panels of a full screen
        {small, small, QPoint(4, 460 - 380)},
        {QRect(0, 0, 1024, 500), small, QPoint(4, 0)},       // kept on the screen
    };
    for (const auto &c : cases) {
        const QPoint at = ResultWindowPlace(c.main, size, c.area);
        EXPECT_EQ(at, c.at) << c.main.width() << "x" << c.main.height() << "+" << c.main.left();
        EXPECT_TRUE(c.area.contains(QRect(at, size))) << c.main.width();
        const QRect complex(c.main.left() + c.main.width() / 2, c.main.top(), c.main.width() / 2, c.main.height() * 6 / 10);
        EXPECT_FALSE(QRect(at, size).intersects(complex)) << c.main.width();
    }
}

} // namespace
