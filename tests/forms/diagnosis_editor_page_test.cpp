// The diagnosis database editor page in the real window, offscreen: a rule added and bounded through
// the page's widgets, exported as .cdb, loaded again from the recent list after a restart over the
// same settings folder, and found by the contour analysis of the simulator's normal ECG and by
// corvanta-cli contour. Files that are no rule base are refused with a message and lose nothing.
// The EDF fixture first: its parameters are named "signals", a word Qt's headers take as a macro.
#include "tests/files/edf_test_util.h"

#include "app/contour_controller.h"
#include "forms/diagnosis_editor_page.h"
#include "forms/main_form.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"
#include "tests/tools/cli_runner.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kData = std::string(CORVANTA_BIN_DIR) + "/data";
const char *const kRuleText = "Учебное правило: ЧСС от 60 до 80";

// Closes the next message box once it is shown, answering with `button`, and keeps its text.
void AnswerMessageBox(QString *text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    QTimer::singleShot(0, [text, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            AnswerMessageBox(text, button);
            return;
        }
        *text = box->text();
        if (QAbstractButton *answer = box->button(button))
            answer->click();
        else
            box->accept();
    });
}

class DiagnosisEditorPage : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kData + "/lang/ru/Mind/CAMind.data"))
            GTEST_SKIP() << "the delivered rule bases are not built in " << kData;
        vitrelsim::EcgOptions normal;
        normal.heartRate = 70;
        normal.hrvSd = 0;
        ASSERT_TRUE(WriteSimulatedCardio(dir.File("normal.cardio"), normal, 20));
        Start();
    }
    void TearDown() override { Stop(); }

    void Start()
    {
        app = MakeTestApplication(dir.File("appdata"), kData);
        program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), NoAttachment());
        program->Form().show();
        QApplication::processEvents();
    }
    void Stop()
    {
        program.reset();
        app.reset();
    }
    TMainForm &Form() { return program->Form(); }
    template <typename T> T *Child(const char *name) { return Form().findChild<T *>(QString::fromLatin1(name)); }
    void Trigger(const char *action)
    {
        QAction *item = Child<QAction>(action);
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
        QApplication::processEvents();
    }
    TCAMatrixPage &Page()
    {
        auto *page = dynamic_cast<TCAMatrixPage *>(Form().findChild<QWidget *>(QStringLiteral("CAMatrixPage")));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    QString Caption() { return Form().windowTitle(); }

    // What the contour analysis finds in the normal ECG with the rules in force (the contour page
    // evaluates the window's rule base the same way).
    std::vector<std::string> ContourDiagnoses()
    {
        FileBuffer record;
        EXPECT_TRUE(record.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels,
                                MString::FromUtf8(dir.File("normal.cardio")), false));
        ContourAnalyzer analyzer;
        AveragedComplex complex;
        ContourController contour(analyzer, complex, Form().Controller().Diagnoses().Matrix());
        contour.AnalyseVisible(record, 2, 12, 0.01);
        EXPECT_TRUE(contour.AnalyseFragment(record, 4, 12, 0.008).built);
        std::vector<std::string> texts;
        const DiagnoseResult result = contour.Evaluate();
        for (const auto *list : {&result.diseases, &result.explanations})
            for (const DiagnoseEntry &e : *list)
                texts.push_back(e.text.ToUtf8());
        return texts;
    }
    static bool Has(const std::vector<std::string> &texts, const std::string &text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

TEST_F(DiagnosisEditorPage, ARuleMadeOnThePageIsExportedLoadedFromTheRecentListAfterARestartAndDiagnosed)
{
    EXPECT_FALSE(Has(ContourDiagnoses(), kRuleText));
    EXPECT_TRUE(Caption().contains(QStringLiteral("[db:"))) << Caption().toStdString();

    Trigger("DiagDbEditMenuItem");
    auto *tabs = Child<QTabWidget>("MainPageControl");
    ASSERT_EQ(tabs->currentWidget(), Form().PageWidget(Page::CAMatrixTS));
    TCAMatrixPage &page = Page();
    ASSERT_GT(page.CAMatrixLB->count(), 5) << "the delivered rules are listed";
    EXPECT_EQ(page.CAMatrixSG->rowCount(), 26);
    EXPECT_EQ(page.CAMatrixSG->columnCount(), 3);
    const int before = page.CAMatrixLB->count();

    page.CAMatrixAddNewButton->click();
    ASSERT_EQ(page.CAMatrixLB->count(), before + 1);
    EXPECT_EQ(page.CAMatrixLB->currentRow(), before);
    page.CAMatrixDiagnMemo->setPlainText(QString::fromUtf8(kRuleText));
    page.CAMatrixTypeRG->button(0)->click();
    page.CAMatrixSG->item(1 + piHeartRate, 1)->setText(QStringLiteral("60"));
    page.CAMatrixSG->item(1 + piHeartRate, 2)->setText(QStringLiteral("abc"));

    // A bound that is no number: refused, the cell kept and tinted, the rule not yet changed.
    QString message;
    AnswerMessageBox(&message);
    page.CAMatrixSaveButton->click();
    EXPECT_TRUE(message.contains(QStringLiteral("abc"))) << message.toStdString();
    EXPECT_EQ(page.CAMatrixSG->item(1 + piHeartRate, 2)->text(), QStringLiteral("abc"));
    EXPECT_EQ(page.CAMatrixSG->currentRow(), 1 + piHeartRate);
    EXPECT_FALSE(Has(ContourDiagnoses(), kRuleText));
    page.CAMatrixSG->item(1 + piHeartRate, 2)->setText(QStringLiteral("80"));

    // The name, then "Сохранить как..." of the menu.
    page.DbNameEdit->setText(QStringLiteral("Учебная"));
    emit page.DbNameEdit->editingFinished();
    const std::string exported = dir.File("teaching.cdb");
    AnswerFileDialog(QString::fromStdString(exported));
    Trigger("DiagDbExportMenuItem");
    ASSERT_TRUE(std::filesystem::exists(exported));
    EXPECT_TRUE(Has(ContourDiagnoses(), kRuleText)) << "the edited rules are in force at once";
    EXPECT_TRUE(Caption().contains(QStringLiteral("[db:Учебная]"))) << Caption().toStdString();

    // Leaving the page asks whether to keep the edits in the user's base: No this time.
    AnswerMessageBox(&message, QMessageBox::No);
    tabs->setCurrentWidget(Form().PageWidget(Page::ConnectTS));
    QApplication::processEvents();
    EXPECT_TRUE(message.contains(QStringLiteral("?"))) << message.toStdString();

    // A restart over the same settings folder: the delivered rules again, the file in the recent list.
    Stop();
    Start();
    EXPECT_FALSE(Has(ContourDiagnoses(), kRuleText));
    QAction *recent = Child<QAction>("MindFileMenuItem0");
    ASSERT_NE(recent, nullptr) << "the exported base is listed after a restart";
    EXPECT_TRUE(recent->text().contains(QStringLiteral("teaching.cdb[Учебная]"))) << recent->text().toStdString();
    recent->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(Has(ContourDiagnoses(), kRuleText));
    EXPECT_TRUE(Caption().contains(QStringLiteral("[db:Учебная]"))) << Caption().toStdString();

    // corvanta-cli finds it in the file, and finds no such rule in the delivered base.
    TempDir run;
    RunResult cli = RunCli(run, {"contour", dir.File("normal.cardio"), "--from", "4", "--to", "12", "--db", exported});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_NE(cli.out.find(kRuleText), std::string::npos) << cli.out;
    const std::vector<std::string> env = {"CORVANTA_APPDATA=" + dir.File("appdata"), "CORVANTA_DATA=" + kData};
    cli = RunCli(run, {"contour", dir.File("normal.cardio"), "--from", "4", "--to", "12"}, env);
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_EQ(cli.out.find(kRuleText), std::string::npos) << cli.out;

    // Saved to the user's base on the page, the command without --db gives the window's diagnoses.
    Trigger("DiagDbEditMenuItem");
    Page().CAMatrixSaveButton->click();
    QApplication::processEvents();
    cli = RunCli(run, {"contour", dir.File("normal.cardio"), "--from", "4", "--to", "12"}, env);
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_NE(cli.out.find(kRuleText), std::string::npos) << cli.out;
}

TEST_F(DiagnosisEditorPage, FilesThatAreNoRuleBaseAreRefusedWithAMessageAndTheBaseInForceStays)
{
    // A base of ours to spoil, and a real EDF recording under a .cdb name.
    Trigger("DiagDbEditMenuItem");
    const std::string good = dir.File("good.cdb");
    AnswerFileDialog(QString::fromStdString(good));
    Page().DiagDbExportButton->click();
    QApplication::processEvents();
    const std::vector<uint8_t> bytes = ReadWholeFile(good);
    ASSERT_GT(bytes.size(), 100u);
    WriteWholeFile(dir.File("truncated.cdb"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    WriteWholeFile(dir.File("empty.cdb"), {});
    EdfTestSignal lead{"II", "mV", -4, 4, -20000, 20000, 250, [](int64_t i) { return static_cast<int>(i % 200); }};
    ASSERT_TRUE(WriteEdfWithEdflib(dir.File("record.cdb"), {lead}, 4));

    const int listed = Page().CAMatrixLB->count();
    const QString caption = Caption();
    const std::vector<std::string> diagnosed = ContourDiagnoses();
    for (const char *name : {"truncated.cdb", "empty.cdb", "record.cdb"}) {
        QString message;
        AnswerFileDialog(QString::fromStdString(dir.File(name)));
        AnswerMessageBox(&message);
        Trigger("DiagDbImportMenuItem");
        EXPECT_TRUE(message.contains(QString::fromLatin1(name))) << name << ": " << message.toStdString();
        EXPECT_EQ(Page().CAMatrixLB->count(), listed) << name;
        EXPECT_EQ(Caption(), caption) << name;
        EXPECT_EQ(ContourDiagnoses(), diagnosed) << name;
    }
    // The program works on: the good file loads.
    AnswerFileDialog(QString::fromStdString(good));
    Trigger("DiagDbImportMenuItem");
    EXPECT_EQ(Page().CAMatrixLB->count(), listed);
    EXPECT_NE(Child<QAction>("MindFileMenuItem0"), nullptr);
}

} // namespace
