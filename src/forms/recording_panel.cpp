/*
 * Gives a RecordingController the main window's recording widgets. The constructor looks the
 * widgets up on the form by object name and creates any that are absent: the Save As button, the
 * file list's popup menu and a row of record buttons on the cardiogram page. Attach then connects
 * their signals to the controller. The controller calls back through the setters to show names,
 * notes, dates, button states, status text and recent files. The recent-database menu items reach
 * the controller only after Attach has stored it. Any lookup may return null, so each method does
 * nothing for a widget that is absent.
 */
#include "forms/recording_panel.h"

#include "app/recording_controller.h"
#include "files/cardio_header.h"
#include "forms/file_dialogs.h"
#include "forms/graph_ts.h"
#include "forms/main_form.h"
#include "forms/qt_text.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace {


// Days since 30 December 1899.
QDate DateOfDays(double days)
{
    // Values that are not finite, or more than about 8200 years from the epoch in either
    // direction, fall back to today instead of producing an out-of-range date.
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return QDate::currentDate();
    // The floor drops the time of day, including for negative values: -0.5 becomes day -1, which
    // is 29 December 1899.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(days)));
}

struct RecordButtonInfo {
    const char *name;
    const char16_t *caption;
    ::RecordButton sender;
};
// The order matters: entry i matches recordButtons_[i] and the enable flags in SetRecordButtons,
// and index 2 is the pause button.
constexpr RecordButtonInfo kRecordButtons[] = {
    {"RecBtn", u"Начать запись", RecordButton::Rec},
    {"RecDelayedBtn", u"Начать запись с задержкой", RecordButton::RecDelayed},
    {"PauseBtn", u"Пауза", RecordButton::Pause},
    {"StopBtn", u"Окончить запись", RecordButton::Stop},
};

} // namespace

// The panel is a QObject child of the form, so the form deletes it. Widgets that are not found
// stay null.
TRecordingPanel::TRecordingPanel(QMainWindow &form, MainWindowUi &window)
    : QObject(&form), form_(form), window_(window)
{
    NameEdit = Find<QLineEdit>("NameEdit");
    DateEdit = Find<QDateEdit>("DateEdit");
    FileNotesMemo = Find<QPlainTextEdit>("FileNotesMemo");
    SaveGroupBox = Find<QGroupBox>("SaveGroupBox");
    SaveBitBtn = Find<QPushButton>("SaveBitBtn");
    OpenButton = Find<QPushButton>("OpenButton");
    NewRecordButton = Find<QPushButton>("NewRecordButton");
    FilesListBox = Find<QListWidget>("FilesListBox");
    mindMenu_ = Find<QMenu>("DiagDbMenuItem");
    BuildMissingWidgets();
}

TRecordingPanel::~TRecordingPanel() = default;

template <typename W> W *TRecordingPanel::Find(const char *name) const
{
    // findChild searches all descendants of the form, not only its direct children, and returns
    // null when nothing matches.
    return form_.findChild<W *>(QString::fromLatin1(name));
}

void TRecordingPanel::BuildMissingWidgets()
{
    // A new Save As button goes into the save group's grid on a fresh row in column 1. Otherwise
    // the existing button is used, which is null when there is no save group.
    if (SaveGroupBox && !Find<QPushButton>("SaveAsBitBtn")) {
        SaveAsBitBtn = new QPushButton(Q(u"Сохранить как..."), SaveGroupBox);
        SaveAsBitBtn->setObjectName(QStringLiteral("SaveAsBitBtn"));
        if (auto *grid = qobject_cast<QGridLayout *>(SaveGroupBox->layout()))
            grid->addWidget(SaveAsBitBtn, grid->rowCount(), 1);
    } else {
        SaveAsBitBtn = Find<QPushButton>("SaveAsBitBtn");
    }

    if (FilesListBox) {
        FileListPopupMenu = new QMenu(FilesListBox);
        FileListPopupMenu->setObjectName(QStringLiteral("FileListPopupMenu"));
        // The popup's actions are told apart later by object name, not by pointer.
        FileListPopupMenu->addAction(Q(u"Скрыть файл"))->setObjectName(QStringLiteral("HideFileItem"));
        FileListPopupMenu->addAction(Q(u"Очистить список"))->setObjectName(QStringLiteral("ClearFileListItem"));
        // Right-clicks then emit customContextMenuRequested, which Attach handles.
        FilesListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    }

    // The cardiogram page may already carry the record buttons; otherwise they get a row of their own.
    for (const RecordButtonInfo &info : kRecordButtons)
        recordButtons_.push_back(Find<QPushButton>(info.name));
    StartStopPanel = Find<QWidget>("StartStopPanel");
    // If RecBtn already exists, the other buttons are taken as found, even when some of them are
    // null.
    if (recordButtons_[0])
        return;
    QWidget *page = Find<QWidget>("GraphTS");
    if (!page)
        return;
    StartStopPanel = new QWidget(page);
    StartStopPanel->setObjectName(QStringLiteral("StartStopPanel"));
    auto *row = new QHBoxLayout(StartStopPanel);
    for (size_t i = 0; i < std::size(kRecordButtons); ++i) {
        auto *button = new QPushButton(Q(kRecordButtons[i].caption), StartStopPanel);
        button->setObjectName(QString::fromLatin1(kRecordButtons[i].name));
        button->setToolTip(Q(kRecordButtons[i].caption));
        row->addWidget(button);
        recordButtons_[i] = button;
    }
    auto *status = new QLabel(StartStopPanel);
    status->setObjectName(QStringLiteral("RecordStatusLabel"));
    row->addWidget(status);
    row->addStretch();
    // The panel becomes the page's second item. If the page has no box layout, the panel is only a
    // bare child of the page.
    if (auto *box = qobject_cast<QBoxLayout *>(page->layout()))
        box->insertWidget(1, StartStopPanel);
    // It stays hidden until SetRecordPanelVisible shows it.
    StartStopPanel->hide();
}

// The lambdas hold a raw pointer to the controller, so the controller has to outlive the panel.
// Using this as the context ends the connections when the panel is destroyed.
void TRecordingPanel::Attach(RecordingController &controller)
{
    RecordingController *c = &controller;
    if (SaveBitBtn)
        connect(SaveBitBtn, &QPushButton::clicked, this, [c] { c->SaveBitBtnClick(); });
    if (SaveAsBitBtn)
        connect(SaveAsBitBtn, &QPushButton::clicked, this, [c] { c->SaveAsBitBtnClick(); });
    if (OpenButton)
        connect(OpenButton, &QPushButton::clicked, this, [c] { c->OpenButtonClick(true); });
    if (NewRecordButton)
        connect(NewRecordButton, &QPushButton::clicked, this, [c] { c->NewRecordButtonClick(); });
    if (QAction *open = Find<QAction>("OpenFileMenuItem")) {
        // "&Oткрыть файл": the open action, then on to the cardiogram.
        connect(open, &QAction::triggered, this, [c] {
            c->OpenButtonClick(true);
            c->NextConnectButtonClick();
        });
    }
    if (FilesListBox) {
        connect(FilesListBox, &QListWidget::itemClicked, this,
                [this, c](QListWidgetItem *item) { c->FilesListBoxClick(FilesListBox->row(item)); });
        connect(FilesListBox, &QListWidget::itemDoubleClicked, this, [c] { c->FilesListBoxDblClick(); });
        connect(FilesListBox, &QWidget::customContextMenuRequested, this, [this, c](const QPoint &at) {
            // The selected row is taken before the menu opens. Hide acts only when a row is
            // selected, while Clear needs no selection.
            const int row = FilesListBox->currentRow();
            QAction *chosen = FileListPopupMenu->exec(FilesListBox->viewport()->mapToGlobal(at));
            if (!chosen)
                return;
            if (chosen->objectName() == QStringLiteral("HideFileItem") && row >= 0)
                c->HideFileItemClick(row);
            else if (chosen->objectName() == QStringLiteral("ClearFileListItem"))
                c->ClearFileListItemClick();
        });
    }
    for (size_t i = 0; i < recordButtons_.size(); ++i) {
        if (QPushButton *button = recordButtons_[i]) {
            const ::RecordButton sender = kRecordButtons[i].sender;
            // All four buttons go to PauseBtnClick, which tells them apart by the RecordButton
            // value.
            connect(button, &QPushButton::clicked, this, [c, sender] { c->PauseBtnClick(sender); });
        }
    }
    // Stored so that the recent-database items created later can reach the controller.
    controller_ = c;
}

void TRecordingPanel::ShowMessage(const MString &text)
{
    QMessageBox::information(&form_, form_.windowTitle(), ToQString(text));
}

bool TRecordingPanel::Confirm(const MString &text, const MString &title)
{
    // Any answer other than Yes returns false.
    return QMessageBox::question(&form_, ToQString(title), ToQString(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TRecordingPanel::AskSavePath(const FileDialogRequest &request, MString &path)
{
    return AskSaveFile(&form_, "SaveDialog", request, path);
}

bool TRecordingPanel::AskOpenPath(const FileDialogRequest &request, MString &path)
{
    QFileDialog dialog(&form_, ToQString(request.title), ToQString(request.folder), QtFilter(request.filter));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // On cancel, or when no file was chosen, this returns false and leaves path unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = FromQString(dialog.selectedFiles().front());
    return true;
}

// Returns an empty string when there is no name field.
MString TRecordingPanel::RecordName() const { return NameEdit ? FromQString(NameEdit->text()) : MString(); }

MString TRecordingPanel::RecordNotes() const
{
    if (!FileNotesMemo)
        return MString();
    // The memo's lines are kept with the line breaks of the file format.
    QString text = FileNotesMemo->toPlainText();
    // For example, "a\nb" becomes "a\r\nb". SetRecordNotes does the reverse, so a round trip keeps
    // the text.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return FromQString(text);
}

void TRecordingPanel::SetRecordName(const MString &name)
{
    if (NameEdit)
        NameEdit->setText(ToQString(name));
}

void TRecordingPanel::SetRecordNotes(const MString &notes)
{
    if (!FileNotesMemo)
        return;
    QString text = ToQString(notes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FileNotesMemo->setPlainText(text);
}

void TRecordingPanel::SetRecordDate(double date)
{
    if (!DateEdit)
        return;
    // A record without a date shows a blank field: the special text stands for the minimum date,
    // which no record carries.
    DateEdit->setSpecialValueText(QStringLiteral(" "));
    // CardioHasDate decides which date is shown. A record without a date gets the minimum date,
    // which the blank special text hides.
    DateEdit->setDate(CardioHasDate(date) ? DateOfDays(date) : DateEdit->minimumDate());
}

void TRecordingPanel::SetSavePanel(bool groupVisible, bool saveVisible, bool newRecordVisible)
{
    if (SaveGroupBox)
        SaveGroupBox->setVisible(groupVisible);
    if (SaveBitBtn)
        SaveBitBtn->setVisible(saveVisible);
    if (NewRecordButton)
        NewRecordButton->setVisible(newRecordVisible);
}

void TRecordingPanel::SetRecordButtons(bool recEnabled, bool pauseEnabled, bool stopEnabled)
{
    // Rec and delayed Rec share recEnabled. The flags follow the order of kRecordButtons.
    const bool enabled[] = {recEnabled, recEnabled, pauseEnabled, stopEnabled};
    for (size_t i = 0; i < recordButtons_.size(); ++i) {
        if (recordButtons_[i])
            recordButtons_[i]->setEnabled(enabled[i]);
    }
}

void TRecordingPanel::SetViewStatusText(const MString &text)
{
    // The text is stored even when nothing can show it.
    status_ = text;
    // The label exists only when BuildMissingWidgets created the button row. Otherwise the text
    // goes to the cardiogram view, but only if the form is a TMainForm.
    if (auto *label = Find<QLabel>("RecordStatusLabel"))
        label->setText(ToQString(text));
    else if (auto *form = dynamic_cast<TMainForm *>(&form_))
        form->GraphPage().View().SetStatusText(text); // the cardiogram page shows it on the view
}

void TRecordingPanel::ShowStatusBarText(const MString &text)
{
    QStatusBar *bar = form_.statusBar();
    // The label is created on the first call and reused after that.
    auto *label = bar->findChild<QLabel *>(QStringLiteral("RecordTroubleLabel"));
    if (!label) {
        // A label of its own: the bar's message is relabelled by the translator and hidden by
        // the menus' tips, and this must stay until the next trouble replaces it.
        label = new QLabel(bar);
        label->setObjectName(QStringLiteral("RecordTroubleLabel"));
        // With stretch 1, the label takes the spare width of the bar's permanent area.
        bar->addPermanentWidget(label, 1);
    }
    label->setText(ToQString(text));
}

void TRecordingPanel::RestartViewAtBeginning()
{
    auto *form = dynamic_cast<TMainForm *>(&form_);
    if (!form)
        return;
    // The view's clock is reset to 0 before the page is shown again, so playback restarts from the
    // record's start.
    form->GraphPage().View().SetDisplayClock(0);
    form->GraphPage().GraphTSShow();
}

void TRecordingPanel::SetPauseButtonCaption(const MString &caption)
{
    // Index 2 is PauseBtn, so nothing happens when the pause button is absent.
    if (QPushButton *pause = recordButtons_[2])
        pause->setText(ToQString(caption));
}

void TRecordingPanel::SetRecordPanelVisible(bool visible)
{
    if (StartStopPanel)
        StartStopPanel->setVisible(visible);
}

void TRecordingPanel::ShowRecentFiles(const std::vector<MString> &names)
{
    if (!FilesListBox)
        return;
    // Blocking the list's signals keeps clearing and refilling from sending change notifications.
    const QSignalBlocker quiet(FilesListBox);
    FilesListBox->clear();
    for (const MString &name : names)
        FilesListBox->addItem(ToQString(name));
}

void TRecordingPanel::SelectRecentFile(int index)
{
    if (!FilesListBox)
        return;
    // Selecting a row in code does not notify anyone, because the list's signals are blocked.
    const QSignalBlocker quiet(FilesListBox);
    FilesListBox->setCurrentRow(index);
}

void TRecordingPanel::SetRecentFilesHint(const MString &hint)
{
    if (FilesListBox)
        FilesListBox->setToolTip(ToQString(hint));
}

void TRecordingPanel::ShowRecentDatabases(const std::vector<MString> &captions)
{
    // Deleting an action also removes it from its menu. The old items are removed even when there
    // is no menu.
    for (QAction *item : recentDbItems_)
        delete item;
    recentDbItems_.clear();
    if (!mindMenu_)
        return;
    for (size_t i = 0; i < captions.size(); ++i) {
        auto *item = new QAction(ToQString(captions[i]), mindMenu_);
        item->setObjectName(QStringLiteral("MindFileMenuItem%1").arg(i));
        // Tags start at 1: the first caption becomes MindFileMenuItem0 with tag 1.
        const int tag = static_cast<int>(i) + 1;
        connect(item, &QAction::triggered, this, [this, tag] {
            // controller_ stays null until Attach runs, so a click before that does nothing.
            if (controller_)
                controller_->DbOpenUserMindFileDynamicMenuItemClick(tag);
        });
        mindMenu_->addAction(item);
        recentDbItems_.push_back(item);
    }
}

void TRecordingPanel::SetCaption(const MString &caption) { form_.setWindowTitle(ToQString(caption)); }
