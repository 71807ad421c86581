#pragma once
// The window's side of recording control: the start page's "Сохранение" panel (name, date,
// notes, "Сохранить", save-as, "Открыть", "Создать новую запись", "Далее >>"), the recent-files
// list with its pop-up menu, the record buttons of the cardiogram page, the recent databases in
// the menu and the file dialogs. The widgets are the main window's, found by their names; every
// handler forwards to the RecordingController.

#include "app/main_window_ui.h"
#include "app/recording_ui.h"

#include <QObject>

#include <vector>

class QAction;
class QDateEdit;
class QGroupBox;
class QListWidget;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class RecordingController;

class TRecordingPanel : public QObject, public RecordingUi {
public:
    // window: the main window's MainWindowUi (pages, tabs, help views).
    TRecordingPanel(QMainWindow &form, MainWindowUi &window);
    ~TRecordingPanel() override;

    // Connects the widgets to the controller.
    void Attach(RecordingController &controller);

    QPushButton *RecordButtonWidget(int which) const { return recordButtons_[static_cast<size_t>(which)]; }

    // RecordingUi
    void ShowMessage(const MString &text) override;
    bool Confirm(const MString &text, const MString &title) override;
    bool AskSavePath(const FileDialogRequest &request, MString &path) override;
    bool AskOpenPath(const FileDialogRequest &request, MString &path) override;
    MString RecordName() const override;
    MString RecordNotes() const override;
    void SetRecordName(const MString &name) override;
    void SetRecordNotes(const MString &notes) override;
    void SetRecordDate(double date) override;
    void SetSavePanel(bool groupVisible, bool saveVisible, bool newRecordVisible) override;
    void SetRecordButtons(bool recEnabled, bool pauseEnabled, bool stopEnabled) override;
    void SetViewStatusText(const MString &text) override;
    void ShowStatusBarText(const MString &text) override;
    void SetPauseButtonCaption(const MString &caption) override;
    void RestartViewAtBeginning() override;
    void SetRecordPanelVisible(bool visible) override;
    void ShowRecentFiles(const std::vector<MString> &names) override;
    void SelectRecentFile(int index) override;
    void SetRecentFilesHint(const MString &hint) override;
    void ShowRecentDatabases(const std::vector<MString> &captions) override;
    void SetCaption(const MString &caption) override;
    Page ActivePage() const override { return window_.ActivePage(); }
    void SetActivePage(Page page) override { window_.SetActivePage(page); }
    void SetTabVisible(Page page, bool visible) override { window_.SetTabVisible(page, visible); }
    bool IsTabVisible(Page page) const override { return window_.IsTabVisible(page); }
    void SetNextConnectVisible(bool visible) override { window_.SetNextConnectVisible(visible); }
    bool LoadStartHelp(const MString &path) override { return window_.LoadHelpFile(HelpView::SelectRegimHelp, path); }
    void SetStartHelpText(const MString &text) override { window_.SetHelpText(HelpView::SelectRegimHelp, text); }
    void RemoveVMarkers() override { window_.RemoveVMarkers(); }
    // The filter's radio buttons and the preset box show the record's filter, running no handler.
    void ShowRecordFilterPreset(int item) override { window_.SetFilterKind(item); }

    // The status text of the cardiogram view, for a view that shows it elsewhere.
    const MString &StatusText() const { return status_; }

private:
    template <typename W> W *Find(const char *name) const;
    void BuildMissingWidgets();

    QMainWindow &form_;
    MainWindowUi &window_;
    QLineEdit *NameEdit = nullptr;
    QDateEdit *DateEdit = nullptr;
    QPlainTextEdit *FileNotesMemo = nullptr;
    QGroupBox *SaveGroupBox = nullptr;
    QPushButton *SaveBitBtn = nullptr;
    QPushButton *SaveAsBitBtn = nullptr;
    QPushButton *OpenButton = nullptr;
    QPushButton *NewRecordButton = nullptr;
    QListWidget *FilesListBox = nullptr;
    QMenu *FileListPopupMenu = nullptr;
    QWidget *StartStopPanel = nullptr;
    std::vector<QPushButton *> recordButtons_; // RecBtn, RecDelayedBtn, PauseBtn, StopBtn
    QMenu *mindMenu_ = nullptr; // "База диагнозов": recent databases follow "Недавние базы", its last item
    std::vector<QAction *> recentDbItems_;
    MString status_;
    RecordingController *controller_ = nullptr;
};
