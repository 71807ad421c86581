// The export dialogs of the desktop program, offscreen and driven through their widgets: the EDF
// dialog writes what the command line writes for the same stretch (read back by EDFlib), a cancel
// leaves no file, and the text dialog's size estimate is close to the file it writes.
#include "app/command_line.h"
#include "forms/edf_export_form.h"
#include "forms/qt_text.h"
#include "forms/text_export_form.h"
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"
#include "tests/tools/cli_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <edflib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Length of the simulated recording in seconds; the stretches chosen below (4 to 9, 2 to 17) lie
// inside it.
constexpr double kSeconds = 20;

// Every signal's digital samples, as EDFlib reads them.
struct EdfContents {
    std::vector<std::string> labels;
    std::vector<std::vector<int>> samples;
    // The number of data records EDFlib reports in the header, compared below with the length of
    // the exported stretch.
    long long records = 0;
    std::string patient;
};

// Opens the file read-only without annotations and collects each signal's label and all its
// digital samples; returns false only when EDFlib cannot open the file, and the handle is closed
// after the last signal.
bool ReadWithEdflib(const std::string &path, EdfContents &out)
{
    edf_hdr_struct header{};
    if (edfopen_file_readonly(path.c_str(), &header, EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0)
        return false;
    out.records = header.datarecords_in_file;
    out.patient = header.patient;
    for (int s = 0; s < header.edfsignals; ++s) {
        out.labels.emplace_back(header.signalparam[s].label);
        std::vector<int> values(static_cast<size_t>(header.signalparam[s].smp_in_file));
        const int got = edfread_digital_samples(header.handle, s, static_cast<int>(values.size()), values.data());
        // A failed read returns a negative count, which the clamp turns into an empty vector for
        // that signal, so the later comparisons fail instead of reading past the end.
        values.resize(static_cast<size_t>(std::max(got, 0)));
        out.samples.push_back(std::move(values));
    }
    edfclose_file(header.handle);
    return true;
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string Contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own 20-second simulated recording in the temporary folder, opened by
        // the program through its command line.
        record = dir.File("rec.cardio");
        vitrelsim::EcgOptions ecg;
        ASSERT_TRUE(WriteSimulatedCardio(record, ecg, kSeconds));
        app = MakeTestApplication(dir.File("appdata"));
        MainFormOptions options = DesktopFormOptions();
        // The path goes in double quotes as argv[1]; the assert at the end of SetUp checks that
        // the program opened it in file mode.
        const std::string quoted = "\"" + record + "\"";
        const char *argv[] = {"corvanta", quoted.c_str()};
        options.commandLine = CommandLineFromArgs(2, argv);
        program = std::make_unique<DesktopProgram>(*app, std::move(options), NoAttachment());
        program->Form().show();
        ASSERT_EQ(app->State().WorkMode, wmFile);
    }
    void TearDown() override { program.reset(); }

    // The save dialog answers `path` without showing itself.
    static void AnswerSaveDialog(TExportDialogBase &dialog, const std::string &path)
    {
        // Replaces the dialog's file chooser, so the export proceeds to `path` with no window
        // shown.
        dialog.askSavePath = [path](const FileDialogRequest &, MString &chosen) {
            chosen = MString::FromUtf8(path);
            return true;
        };
    }

    // No work file is left beside the export.
    void ExpectNoWorkFiles()
    {
        // Any name containing ".part" in the folder counts as a leftover work file, whatever its
        // place in the name.
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }

    TempDir dir;
    std::string record;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

TEST_F(ExportDialogsTest, EdfDialogWritesWhatTheCommandLineWritesForTheSameStretch)
{
    TEdfExportForm &dialog = program->Windows().EdfExport();
    program->Form().findChild<QAction *>(QStringLiteral("EdfExportMenuItem"))->trigger();
    ASSERT_TRUE(dialog.isVisible());
    // A freshly opened dialog covers the whole record, its end slider at the maximum.
    EXPECT_EQ(dialog.EndTrackBar->value(), dialog.EndTrackBar->maximum());
    // No chest electrode and no inputs in this record: their boxes are off.
    EXPECT_FALSE(dialog.LeadBoxes[LeadV]->isEnabled());
    EXPECT_FALSE(dialog.LeadBoxes[LeadAI1]->isChecked());

    // From 4 s to 9 s is a 5-second stretch; at 250 Hz that gives 1250 samples per signal.
    dialog.StartTrackBar->setValue(4);
    dialog.EndTrackBar->setValue(9);
    EXPECT_EQ(dialog.StartTimeLabel->text(), ToQString(MString::DurationText(4)));
    dialog.RateEdit->setFocus();
    dialog.RateEdit->clear();
    // The rate is typed key by key so the edit reacts as it does to a user.
    QTest::keyClicks(dialog.RateEdit, QStringLiteral("250"));
    // With aVR off, the dialog exports the same five leads that the command line's --leads option
    // names.
    dialog.LeadBoxes[LeadAVR]->setChecked(false);
    const std::string out = dir.File("dialog.edf");
    AnswerSaveDialog(dialog, out);
    dialog.ExportButton->click();
    // The export finishes inside the click: the progress reads 100, and the buttons are back to
    // their idle states.
    EXPECT_EQ(dialog.ExportProgressBar->value(), 100);
    EXPECT_TRUE(dialog.ExportButton->isEnabled());
    EXPECT_FALSE(dialog.CancelButton->isEnabled());

    const RunResult cli = RunCli(dir, {"export-edf", record, dir.File("cli.edf"), "--from", "4", "--to", "9", "--rate",
                                       "250", "--leads", "I,II,III,aVL,aVF"});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    EdfContents fromDialog, fromCli;
    ASSERT_TRUE(ReadWithEdflib(out, fromDialog));
    ASSERT_TRUE(ReadWithEdflib(dir.File("cli.edf"), fromCli));
    // Five records for five seconds, so each data record holds one second.
    EXPECT_EQ(fromDialog.records, 5);
    EXPECT_EQ(fromDialog.labels, fromCli.labels);
    EXPECT_EQ(fromDialog.patient, fromCli.patient);
    ASSERT_EQ(fromDialog.samples.size(), 5u);
    for (size_t s = 0; s < fromDialog.samples.size(); ++s) {
        EXPECT_EQ(fromDialog.samples[s].size(), 5u * 250) << fromDialog.labels[s];
        // Digital samples must match exactly, not just in count, for each lead.
        EXPECT_EQ(fromDialog.samples[s], fromCli.samples[s]) << fromDialog.labels[s];
    }
    ExpectNoWorkFiles();
}

TEST_F(ExportDialogsTest, CancelLeavesNoFileUnderTheChosenName)
{
    TEdfExportForm &edf = program->Windows().EdfExport();
    TExportForm &text = program->Windows().TextExport();
    program->Windows().EdfExportMenuItemClick();
    // setText does not emit textEdited, so the signal is emitted by hand for the dialog to take
    // the new rate.
    edf.RateEdit->setText(QStringLiteral("9999"));
    emit edf.RateEdit->textEdited(edf.RateEdit->text());
    // A file already under the chosen name must keep its content when the export is cancelled.
    std::ofstream(dir.File("kept.edf")) << "an earlier export";
    for (const char *name : {"new.edf", "kept.edf"}) {
        AnswerSaveDialog(edf, dir.File(name));
        // Pressed while the export runs: the progress lets the click through.
        QTimer::singleShot(0, edf.CancelButton, [&edf] {
            EXPECT_TRUE(edf.CancelButton->isEnabled());
            edf.CancelButton->click();
        });
        edf.ExportButton->click();
        // After a cancel the dialog is ready for another export.
        EXPECT_TRUE(edf.ExportButton->isEnabled());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.edf")));
    EXPECT_EQ(Contents(dir.File("kept.edf")), "an earlier export");
    edf.close();

    program->Windows().TextExportMenuItemClick();
    ASSERT_TRUE(text.isVisible());
    AnswerSaveDialog(text, dir.File("new.txt"));
    // The text dialog is cancelled the same way, and must leave no file and no work file either.
    QTimer::singleShot(0, text.CancelButton, [&text] { text.CancelButton->click(); });
    text.ExportButton->click();
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.txt")));
    ExpectNoWorkFiles();
}

TEST_F(ExportDialogsTest, TextDialogsEstimateIsWithinFivePercentOfTheFile)
{
    TExportForm &text = program->Windows().TextExport();
    // The cardiogram's pop-up in file view offers the text export.
    QMenu *popup = program->Windows().ExportPopupMenu;
    // The item is looked up by object name; the assert stops the test if the pop-up does not offer
    // it.
    QAction *toText = popup->findChild<QAction *>(QStringLiteral("ExportToTextItem"));
    ASSERT_NE(toText, nullptr);
    toText->trigger();
    ASSERT_TRUE(text.isVisible());
    const struct {
        const char *rate;
        const char *separator;
        bool intervals;
    } cases[] = {{"100", " ", true}, {"1000", ";n", false}, {"500", ",", true}};
    int n = 0;
    for (const auto &c : cases) {
        text.SampleFEdit->setText(QString::fromLatin1(c.rate));
        // As above, textEdited is emitted by hand because setText does not emit it.
        emit text.SampleFEdit->textEdited(text.SampleFEdit->text());
        text.DelimiterEdit->setText(QString::fromLatin1(c.separator));
        emit text.DelimiterEdit->textEdited(text.DelimiterEdit->text());
        text.HRateCB->setChecked(c.intervals);
        text.StartTrackBar->setValue(2);
        // A 15-second stretch, from 2 s to 17 s, in every case.
        text.EndTrackBar->setValue(17);
        const double estimate = text.Controller().EstimatedBytes();
        // The label shows the same estimate the controller computes, formatted by ExportSizeText.
        EXPECT_EQ(text.FileSizeLabel->text(), ToQString(ExportSizeText(estimate)));
        const std::string out = dir.File("text" + std::to_string(n++) + ".txt");
        AnswerSaveDialog(text, out);
        text.ExportButton->click();
        ASSERT_TRUE(std::filesystem::exists(out));
        const double written = static_cast<double>(std::filesystem::file_size(out));
        // The ratio must lie between 0.95 and 1.05, so a 100000-byte file allows an estimate of
        // 95000 to 105000.
        EXPECT_NEAR(estimate / written, 1.0, 0.05) << c.rate << " Hz: estimate " << estimate << ", written " << written;
    }
    // The options outlive the dialog in the settings.
    EXPECT_EQ(app->Settings().ReadIntSetting(kExportRateKey, 0), 500);
    EXPECT_EQ(app->Settings().ReadTextSetting(kExportDelimiterKey).ToUtf8(), ",");
}

TEST_F(ExportDialogsTest, MenuCommandsRefuseWhileRecording)
{
    // The state is set to recording directly, with no real recording running.
    app->State().RecordState = rsRecording;
    TEdfExportForm &edf = program->Windows().EdfExport();
    bool refused = false;
    // The refusal is a message box; it is closed as soon as it shows.
    QTimer::singleShot(0, [&refused] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                refused = box->text() == QString::fromUtf16(u"Экспорт во время записи недоступен!");
                box->accept();
            }
    });
    // Open is refused, returns false and leaves the dialog hidden.
    EXPECT_FALSE(edf.Open(ExportSource{}));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(edf.isVisible());
    // The state goes back to waiting before TearDown destroys the program.
    app->State().RecordState = rsWaiting;
}

} // namespace
