/*
 * Lays out the parts that both export dialogs share and routes their events to the derived
 * dialog's controller through Logic(). The constructor builds the track bars, an empty options
 * layout and the progress and button row. The derived constructor fills the options and then calls
 * FinishBuilding, which sets the rate field that Open and eventFilter rely on. Open asks the
 * controller first, has it load the source, then pushes range, rate, options and zero progress
 * into the widgets. Slider moves go to the controller, and the range it then holds is written back
 * with signals blocked, so the bars never re-enter their own handlers.
 */
#include "forms/export_dialog_base.h"

#include "forms/file_dialogs.h"
#include "forms/qt_text.h"
#include "forms/translator_binding.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

// Logic() is pure virtual; the lambdas below call it only when a signal arrives, after the derived
// object is complete, never during construction.
TExportDialogBase::TExportDialogBase(QWidget *parent, const char *name, const char16_t *caption) : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(Q(caption));
    // The main window must not change the record while an export reads it.
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *bars = new QGridLayout;
    StartTrackBar = Named(new QSlider(Qt::Horizontal, this), "StartTrackBar");
    EndTrackBar = Named(new QSlider(Qt::Horizontal, this), "EndTrackBar");
    StartTimeLabel = Named(new QLabel(this), "StartTimeLabel");
    EndTimeLabel = Named(new QLabel(this), "EndTimeLabel");
    bars->addWidget(Named(new QLabel(Q(u"Начало фрагмента"), this), "StartCaptionLabel"), 0, 0);
    bars->addWidget(StartTrackBar, 0, 1);
    bars->addWidget(StartTimeLabel, 0, 2);
    bars->addWidget(Named(new QLabel(Q(u"Конец фрагмента"), this), "EndCaptionLabel"), 1, 0);
    bars->addWidget(EndTrackBar, 1, 1);
    bars->addWidget(EndTimeLabel, 1, 2);
    bars->setColumnStretch(1, 1);
    // Keeps the time label column at least 80 px wide, so the bars do not shift as the time texts
    // change length.
    bars->setColumnMinimumWidth(2, 80);
    layout->addLayout(bars);

    options_ = new QVBoxLayout;
    layout->addLayout(options_);

    ExportProgressBar = Named(new QProgressBar(this), "ExportProgressBar");
    ExportProgressBar->setRange(0, 100);
    ExportProgressBar->setValue(0);
    ExportProgressBar->setTextVisible(true);
    layout->addWidget(ExportProgressBar);
    auto *buttons = new QHBoxLayout;
    ExportButton = Named(new QPushButton(Q(u"Экспортировать"), this), "ExportButton");
    CancelButton = Named(new QPushButton(Q(u"Отмена"), this), "CancelButton");
    // Cancel stays off until SetExportRunning(true).
    CancelButton->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(ExportButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    // The bar's value goes to the controller, and then the range the controller holds is read back
    // and shown. The widgets therefore show the controller's values rather than v itself, and
    // RangeChanged lets the dialog refresh whatever depends on the range.
    connect(StartTrackBar, &QSlider::valueChanged, this, [this](int v) {
        Logic().StartBarChange(v);
        ShowRange(Logic().Range());
        RangeChanged();
    });
    connect(EndTrackBar, &QSlider::valueChanged, this, [this](int v) {
        Logic().EndBarChange(v);
        ShowRange(Logic().Range());
        RangeChanged();
    });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Logic().CancelButtonClick(); });
}

void TExportDialogBase::FinishBuilding(TranslatorBinding *translation, QLineEdit *rateEdit)
{
    rateEdit_ = rateEdit;
    // Open dereferences rateEdit_ without a check, so this call must happen before the dialog is
    // opened.
    rateEdit_->installEventFilter(this);
    // A null translation skips the registration.
    if (translation)
        translation->RegisterComponents(this);
}

bool TExportDialogBase::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field shows the rate that was taken.
    if (watched == rateEdit_ && event->type() == QEvent::FocusOut)
        rateEdit_->setText(ToQString(RateText()));
    // The event still goes on to the default handling, so the field loses focus as usual.
    return QDialog::eventFilter(watched, event);
}

bool TExportDialogBase::Open(const ExportSource &source)
{
    // When the controller refuses, nothing is loaded or shown and the caller gets false.
    if (!Logic().MayOpen())
        return false;
    // Must come before the reads below: range, rate and options are all taken from the controller
    // after it has seen the source.
    Logic().FormShow(source);
    ShowRange(Logic().Range());
    rateEdit_->setText(ToQString(RateText()));
    ShowOptions();
    ShowProgress(0, Logic().ProgressText(0));
    show();
    raise();
    activateWindow();
    return true;
}

void TExportDialogBase::ShowRange(const ExportRange &range)
{
    // Ranges are set first and with signals blocked. setRange can clamp the current value and emit
    // valueChanged, which must not reach the controller. Setting the ranges before the values also
    // keeps Start and End from being clamped to the previous record's range.
    for (QSlider *bar : {StartTrackBar, EndTrackBar}) {
        const QSignalBlocker quiet(bar);
        bar->setRange(range.First(), range.Last());
    }
    // Both blockers last to the end of the function, so neither setValue reaches StartBarChange or
    // EndBarChange.
    const QSignalBlocker quietStart(StartTrackBar);
    const QSignalBlocker quietEnd(EndTrackBar);
    StartTrackBar->setValue(range.Start());
    EndTrackBar->setValue(range.End());
    StartTimeLabel->setText(ToQString(range.StartText()));
    EndTimeLabel->setText(ToQString(range.EndText()));
}

void TExportDialogBase::ShowMessage(const MString &text)
{
    QMessageBox::information(this, windowTitle(), ToQString(text));
}

bool TExportDialogBase::AskSavePath(const FileDialogRequest &request, MString &path)
{
    // When a hook is set, it replaces the file dialog entirely.
    if (askSavePath)
        return askSavePath(request, path);
    return AskSaveFile(this, "ExportSaveDialog", request, path);
}

void TExportDialogBase::ShowProgress(int percent, const MString &text)
{
    // The bar's range is 0..100 from the constructor; QProgressBar leaves the value unchanged when
    // asked for one outside it.
    ExportProgressBar->setValue(percent);
    // The text has no %p, %v or %m of its own, so the bar shows it as it is.
    ExportProgressBar->setFormat(ToQString(text));
}

void TExportDialogBase::SetExportRunning(bool running)
{
    // While running, only Cancel is active; the rate field and the option boxes are not touched
    // here.
    ExportButton->setEnabled(!running);
    CancelButton->setEnabled(running);
    StartTrackBar->setEnabled(!running);
    EndTrackBar->setEnabled(!running);
}

// Lets a long export loop keep the window painting and Cancel clickable; user input is processed
// as well.
void TExportDialogBase::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TExportDialogBase::reject()
{
    // Closing while the export runs stops it; the dialog closes once it has.
    if (Logic().Running()) {
        // Returning without QDialog::reject keeps the dialog open for now.
        Logic().CancelButtonClick();
        return;
    }
    QDialog::reject();
}
