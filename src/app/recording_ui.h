#pragma once
// What the recording control needs from the window: message boxes, the file dialogs, the record
// fields of the start page's "Сохранение" panel, the record buttons and status text of the
// cardiogram page, the recent lists and the caption. The Qt window implements it; the command
// line and the tests have their own.

#include "app/main_window_ui.h"
#include "foundation/mstring.h"

#include <vector>

struct FileDialogRequest {
    MString title;
    MString filter; // "Caption|*.ext;*.ext2|Caption|*.*"
    MString defaultExtension; // with its dot; empty for none
    MString folder;
    MString fileName; // proposed
    bool overwritePrompt = false;
};

class RecordingUi {
public:
    virtual ~RecordingUi() = default;

    // Texts arrive translated.
    virtual void ShowMessage(const MString &text) = 0;
    // Yes/No; true for Yes.
    virtual bool Confirm(const MString &text, const MString &title) = 0;
    // False when cancelled; otherwise `path` is the chosen file.
    virtual bool AskSavePath(const FileDialogRequest &request, MString &path) = 0;
    virtual bool AskOpenPath(const FileDialogRequest &request, MString &path) = 0;

    // "Имя", "Комментарии" and the read-only "Дата" (days since 30 December 1899).
    virtual MString RecordName() const = 0;
    virtual MString RecordNotes() const = 0;
    virtual void SetRecordName(const MString &name) = 0;
    virtual void SetRecordNotes(const MString &notes) = 0;
    virtual void SetRecordDate(double date) = 0;
    // The start page's panel: the group, "Сохранить" and "Создать новую запись".
    virtual void SetSavePanel(bool groupVisible, bool saveVisible, bool newRecordVisible) = 0;

    // The cardiogram page: "Начать запись" (and "Начать запись с задержкой", which follows it),
    // "Пауза" and "Окончить запись"; the view's status text.
    virtual void SetRecordButtons(bool recEnabled, bool pauseEnabled, bool stopEnabled) = 0;
    virtual void SetViewStatusText(const MString &text) = 0;
    // The main window's status bar: what went wrong with a record while nobody may be looking
    // (lost samples, a failed write, a file a killed recording left).
    virtual void ShowStatusBarText(const MString &text) = 0;
    // "Пауза" while recording, "Продолжить" while paused (translated).
    virtual void SetPauseButtonCaption(const MString &caption) = 0;
    // The view starts again at the beginning of the record, laid out and drawn afresh, its page
    // number and count with it.
    virtual void RestartViewAtBeginning() = 0;
    // All markers of the V channel go.
    virtual void RemoveVMarkers() = 0;
    // The panel of the record buttons (shown while the link is alive).
    virtual void SetRecordPanelVisible(bool visible) = 0;

    // Pages and tabs of the main window.
    virtual Page ActivePage() const = 0;
    virtual void SetActivePage(Page page) = 0;
    virtual void SetTabVisible(Page page, bool visible) = 0;
    virtual bool IsTabVisible(Page page) const = 0;
    virtual void SetNextConnectVisible(bool visible) = 0;
    // The start page's step-by-step help: a rich-text file that exists (false when it could not be
    // read), or a plain text in its place.
    virtual bool LoadStartHelp(const MString &path) = 0;
    virtual void SetStartHelpText(const MString &text) = 0;

    // The recent-files list box (names without folders) and its selection and hint.
    virtual void ShowRecentFiles(const std::vector<MString> &names) = 0;
    virtual void SelectRecentFile(int index) = 0;
    virtual void SetRecentFilesHint(const MString &hint) = 0;
    // The items after "Недавние базы", in order (their tags are 1, 2, ...).
    virtual void ShowRecentDatabases(const std::vector<MString> &captions) = 0;

    virtual void SetCaption(const MString &caption) = 0;
    // Ticks the preset box's item without running its handler; -1: none, "Неизвестный ФНЧ".
    virtual void ShowRecordFilterPreset(int item) = 0;
};
