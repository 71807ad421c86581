#pragma once
// The logic of the diagnosis database editor page "Редактор БД диагнозов": the list of diagnoses,
// the grid of bounds, the text and kind of the selected one, adding, deleting, naming, saving to
// the user's base, a new base from the delivered one, export to and import from .cdb files. The Qt
// page only maps it to widgets; the tests drive it through a fake.

#include "app/diagnosis_databases.h"
#include "app/recording_ui.h"
#include "contour/diagnose_editor.h"

#include <functional>
#include <vector>

class SignalHost;

// What the page shows and asks. Texts arrive translated.
class DiagnosisEditorUi {
public:
    virtual ~DiagnosisEditorUi() = default;

    // The grid's fixed texts: the three column headings and the 25 parameter captions, in order.
    virtual void ShowGridCaptions(const std::vector<MString> &headings, const std::vector<MString> &captions) = 0;
    // The list's items (their numbers are the 0-based diagnosis numbers) and the selected row (-1:
    // none).
    virtual void ShowList(const std::vector<DiagnosisListItem> &items, int selectedRow) = 0;
    virtual int SelectedRow() const = 0;
    // The grid, the memo and the kind radio group.
    virtual void ShowFields(const DiagnosisFields &fields) = 0;
    virtual DiagnosisFields Fields() const = 0;
    // A bound cell that is no number: the cell (parameter index, upper bound or not) is selected for
    // correction, its text kept, and the message shown.
    virtual void ShowBadCell(int param, bool upper, const MString &message) = 0;
    virtual void SetDeleteEnabled(bool enabled) = 0;
    virtual void ShowDbName(const MString &name) = 0;
    virtual MString DbNameText() const = 0;

    virtual void ShowMessage(const MString &text) = 0;
    // Yes/No; true for Yes.
    virtual bool Confirm(const MString &text, const MString &title) = 0;
    virtual bool AskSavePath(const FileDialogRequest &request, MString &path) = 0;
    virtual bool AskOpenPath(const FileDialogRequest &request, MString &path) = 0;
};

// What the editor asks of the rest of the window.
struct DiagnosisEditorLinks {
    std::function<void(const MString &path, const MString &label)> addRecentDatabase;
    std::function<void()> refreshCaption;
};

class DiagnosisEditorController {
public:
    DiagnosisEditorController(DiagnosisDatabases &databases, SignalHost &host, DiagnosisEditorLinks links = {});

    // The page, once it exists; without one the menu's load and save work all the same.
    void AttachPage(DiagnosisEditorUi *ui) { ui_ = ui; }

    // Handlers, by the page's control names.
    void CAMatrixTSShow();
    // The page is left: unsaved changes are offered for saving to the user's base.
    void CAMatrixTSHide();
    void CAMatrixLBClick();
    void CAMatrixAddNewButtonClick();
    void CAMatrixDeleteButtonClick();
    void CAMatrixSaveButtonClick();
    void DiagDbCreateDbButtonClick();
    // "Экспорт" and the menu's "Сохранить как...".
    void DiagDbExportButtonClick();
    // "Импорт" and the menu's "Загрузить...".
    void DiagDbImportButtonClick();
    void DbNameEditEnter();
    void DbNameEditExit();

    // Loads a .cdb in place of the rules in force (the import, the menu, the recent list). A file
    // that is no rule base is refused with a message and the rules in force stay.
    bool ImportDb(const MString &path);
    // Exports to `path` without a dialog.
    bool ExportDb(const MString &path);

    int Current() const { return current_; }
    // Edits not yet written to the user's base.
    bool Unsaved() const { return unsaved_; }

private:
    MString Tr(const MString &text) const;
    // Stores the page's fields into the current diagnosis; false (nothing stored, the bad cell
    // shown) when a bound is no number. A page without a current diagnosis commits nothing.
    bool CommitCurrent();
    void FillList();
    void ShowCurrent();
    // The rules changed under the page (a language change reloaded them): the page starts afresh.
    void NoteOwnChange() { seenRevision_ = databases_.Revision(); }
    FileDialogRequest DialogRequest(bool save) const;

    DiagnosisDatabases &databases_;
    SignalHost &host_;
    DiagnosisEditorLinks links_;
    DiagnosisEditorUi *ui_ = nullptr;
    int current_ = -1;
    bool unsaved_ = false;
    uint64_t seenRevision_ = 0;
    MString openFolder_;
    MString saveFolder_;
};
