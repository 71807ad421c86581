/*
 * Drives the diagnosis editor page over the shared rule base, with or without a page attached.
 * current_ is the number of the diagnosis whose fields the page shows. Every action that leaves
 * that diagnosis (row click, add, save, export, hide) first calls CommitCurrent, which writes the
 * fields back or stops at the first bound that is not a number. Edits set unsaved_ and raise the
 * databases' revision, and NoteOwnChange records that revision. That lets CAMatrixTSShow tell a
 * reload made elsewhere, which clears unsaved_, from the controller's own changes.
 */
#include "app/diagnosis_editor_controller.h"

#include "signal/signalhost.h"

namespace {

// The filter offers .cdb files and all files.
constexpr const char16_t *kFilter = u"*.cdb|*.cdb|*.*|*.*";

// Used to decide whether a commit actually changed the stored diagnosis.
bool SameFields(const DiagnosisFields &a, const DiagnosisFields &b)
{
    return a.text == b.text && a.kind == b.kind && a.minText == b.minText && a.maxText == b.maxText;
}

// Keeps everything up to and including the last '/'. For example, "a/b/x.cdb" gives "a/b/", and a
// path with no '/' gives an empty folder. Only '/' counts as a separator.
MString FolderOf(const MString &path)
{
    int slash = -1;
    for (int i = 0; i < static_cast<int>(path.Length()); ++i)
        if (path[static_cast<size_t>(i)] == u'/')
            slash = i;
    return slash < 0 ? MString() : path.Mid(0, slash + 1);
}

} // namespace

// Starting from the current revision means the first page show is not taken for a reload.
DiagnosisEditorController::DiagnosisEditorController(DiagnosisDatabases &databases, SignalHost &host,
                                                     DiagnosisEditorLinks links)
    : databases_(databases), host_(host), links_(std::move(links)), seenRevision_(databases.Revision())
{
}

MString DiagnosisEditorController::Tr(const MString &text) const
{
    return host_.Translate(text);
}

FileDialogRequest DiagnosisEditorController::DialogRequest(bool save) const
{
    FileDialogRequest request;
    request.title = Tr(save ? u"Экспорт БД диагнозов в файл" : u"Импорт БД диагнозов из файла");
    request.filter = kFilter;
    request.defaultExtension = u".cdb";
    request.folder = save ? saveFolder_ : openFolder_;
    // Only the save dialog asks before overwriting a file.
    request.overwritePrompt = save;
    return request;
}

void DiagnosisEditorController::FillList()
{
    if (!ui_)
        return;
    const std::vector<DiagnosisListItem> items = ListDiagnoses(databases_.Matrix());
    // The selected row is the one whose diagnosis number equals current_. It stays -1 when
    // current_ is -1 or not in the list.
    int selected = -1;
    for (size_t row = 0; row < items.size(); ++row)
        if (items[row].number == current_)
            selected = static_cast<int>(row);
    ui_->ShowList(items, selected);
}

void DiagnosisEditorController::ShowCurrent()
{
    if (!ui_)
        return;
    DiagnosisFields fields;
    // An unknown number, such as -1, shows empty fields.
    if (!ShowDiagnosis(databases_.Matrix(), current_, fields))
        fields = DiagnosisFields();
    ui_->ShowFields(fields);
}

bool DiagnosisEditorController::CommitCurrent()
{
    CADiagnoseMatrix &matrix = databases_.Matrix();
    // Without a page or a valid current diagnosis there is nothing to store, and that counts as
    // success.
    if (!ui_ || current_ < 0 || current_ >= matrix.DiagnosisCount())
        return true;
    const DiagnosisFields fields = ui_->Fields();
    // Checks the minimum and then the maximum of each parameter, and stops at the first invalid
    // one, so only that cell is shown.
    for (int i = 0; i < kParamCount; ++i) {
        for (const bool upper : {false, true}) {
            const MString &cell = (upper ? fields.maxText : fields.minText)[static_cast<size_t>(i)];
            if (!BoundTextValid(cell)) {
                ui_->ShowBadCell(i, upper,
                                 Tr(u"Граница должна быть числом: ") + u"\"" + cell.Trim() + u"\". " +
                                     Tr(u"Исправьте значение (0 - не учитывать параметр)."));
                return false;
            }
        }
    }
    // Comparing the diagnosis before and after the commit keeps unchanged fields from marking the
    // base unsaved. For example, clicking through the rows without typing leaves unsaved_ false.
    DiagnosisFields before;
    ShowDiagnosis(matrix, current_, before);
    // An empty text stores nothing: the bounds typed with it are dropped, as the text says.
    if (!CommitDiagnosis(matrix, current_, fields))
        return true;
    DiagnosisFields after;
    ShowDiagnosis(matrix, current_, after);
    if (!SameFields(before, after)) {
        unsaved_ = true;
        databases_.MarkEdited();
        NoteOwnChange();
    }
    return true;
}

void DiagnosisEditorController::CAMatrixTSShow()
{
    if (databases_.Revision() != seenRevision_) {
        // Reloaded under the page (a language change): what it shows now is what is on disk.
        unsaved_ = false;
        NoteOwnChange();
    }
    // With current_ at -1, the row click at the end of this method commits nothing. The empty
    // fields shown below therefore never overwrite a diagnosis.
    current_ = -1;
    if (!ui_)
        return;
    std::vector<MString> captions;
    for (const tCAPAramDesc &d : CAParamDescs())
        captions.push_back(Tr(d.caption));
    ui_->ShowGridCaptions({Tr(u"Параметр \\ Условия ->"), Tr(u"Не менее(min)*"), Tr(u"Не более(max)*")}, captions);
    const MString name = databases_.Matrix().GetName();
    // An unnamed base shows the prompt text instead. DbNameEditEnter clears it, and DbNameEditExit
    // keeps it from becoming the name.
    ui_->ShowDbName(name.Trim().IsEmpty() ? MString(kDatabaseNamePrompt) : name);
    FillList();
    ui_->ShowFields(DiagnosisFields());
    const std::vector<DiagnosisListItem> items = ListDiagnoses(databases_.Matrix());
    if (items.empty()) {
        ui_->SetDeleteEnabled(false);
        return;
    }
    // Row 0 is selected first, so the row click below reads it and shows the first diagnosis.
    ui_->ShowList(items, 0);
    CAMatrixLBClick();
}

void DiagnosisEditorController::CAMatrixLBClick()
{
    if (!ui_)
        return;
    const std::vector<DiagnosisListItem> items = ListDiagnoses(databases_.Matrix());
    // The row is a list position. The diagnosis number comes from the item at that row.
    const int row = ui_->SelectedRow();
    if (row < 0 || row >= static_cast<int>(items.size())) {
        ui_->SetDeleteEnabled(false);
        return;
    }
    const int32_t chosen = items[static_cast<size_t>(row)].number;
    ui_->SetDeleteEnabled(true);
    // The switch happens only after the old diagnosis is stored. On failure current_ keeps the
    // diagnosis that holds the bad cell.
    if (!CommitCurrent()) {
        // The bad cell stays in front of the user, on the diagnosis it belongs to.
        FillList();
        return;
    }
    current_ = chosen;
    ShowCurrent();
    FillList();
}

void DiagnosisEditorController::CAMatrixAddNewButtonClick()
{
    if (!CommitCurrent())
        return;
    MVarArray *node = databases_.Matrix().AddDiagnosis();
    if (!node)
        return;
    // The placeholder text in the interface language.
    node->Item(MVariant(u"Diag")).Value = MVariant(Tr(u"Новый диагноз"));
    // The new diagnosis takes the last number.
    current_ = databases_.Matrix().DiagnosisCount() - 1;
    unsaved_ = true;
    databases_.MarkEdited();
    NoteOwnChange();
    FillList();
    ShowCurrent();
    if (ui_)
        ui_->SetDeleteEnabled(true);
}

void DiagnosisEditorController::CAMatrixDeleteButtonClick()
{
    if (!ui_)
        return;
    const std::vector<DiagnosisListItem> items = ListDiagnoses(databases_.Matrix());
    const int row = ui_->SelectedRow();
    if (row < 0 || row >= static_cast<int>(items.size()))
        return;
    if (!ui_->Confirm(Tr(u"Удалить диагноз?"), Tr(u"Подтверждение удаления")))
        return;
    // The number comes from the selected row, not from current_. Afterwards the page shows the
    // first remaining diagnosis, or none if the base is empty.
    databases_.Matrix().DeleteDiagnosis(items[static_cast<size_t>(row)].number);
    unsaved_ = true;
    databases_.MarkEdited();
    NoteOwnChange();
    const bool any = databases_.Matrix().DiagnosisCount() > 0;
    current_ = any ? 0 : -1;
    FillList();
    ShowCurrent();
    ui_->SetDeleteEnabled(any);
}

void DiagnosisEditorController::CAMatrixSaveButtonClick()
{
    if (!CommitCurrent())
        return;
    MString why;
    // NothingToSave (no diagnosis) changes nothing and says nothing, and unsaved_ stays as it was.
    switch (databases_.SaveUser(why)) {
    case DbSaveResult::Saved:
        unsaved_ = false;
        host_.AddLogLine(Tr(u"Матрица диагнозов сохранена"));
        break;
    case DbSaveResult::Failed: {
        const MString text = Tr(u"Не могу сохранить матрицу диагнозов!");
        host_.AddLogLine(text + u" " + why);
        if (ui_)
            ui_->ShowMessage(text);
        break;
    }
    case DbSaveResult::NothingToSave:
        break;
    }
}

void DiagnosisEditorController::CAMatrixTSHide()
{
    // A bad cell is said and its diagnosis's edits are not stored.
    const bool committed = CommitCurrent();
    // Saving is offered only after a successful commit, only with changes pending, and only on a
    // page that can ask.
    if (committed && unsaved_ && ui_ &&
        ui_->Confirm(Tr(u"Сохранить изменения базы диагнозов?"), Tr(u"Подтвердите")))
        CAMatrixSaveButtonClick();
    // The page's fields belong to the page shown: the menu's save and load, or a language change,
    // while it is hidden must not take them for the rule they showed.
    current_ = -1;
}

void DiagnosisEditorController::DiagDbCreateDbButtonClick()
{
    MString why;
    // LoadDeliveredOnly raises the revision itself, so MarkEdited is not called here.
    if (!databases_.LoadDeliveredOnly(why)) {
        const MString text = Tr(u"Не могу загрузить встроенную базу диагнозов ") + databases_.SourcePath();
        host_.AddLogLine(text + u": " + why);
        if (ui_)
            ui_->ShowMessage(text + u": " + why);
        return;
    }
    unsaved_ = true;
    // The revision is recorded before CAMatrixTSShow, so that show does not take the reload for a
    // foreign one and clear unsaved_. The delivered base differs from the user's base until it is
    // saved there.
    NoteOwnChange();
    if (links_.refreshCaption)
        links_.refreshCaption();
    CAMatrixTSShow();
}

// An export does not clear unsaved_, because the user's base is still unwritten. NothingToSave
// returns false without a message.
bool DiagnosisEditorController::ExportDb(const MString &path)
{
    MString why;
    switch (databases_.SaveTo(path, why)) {
    case DbSaveResult::Saved:
        host_.AddLogLine(Tr(u"Матрица диагнозов сохранена в ") + path);
        if (links_.addRecentDatabase)
            links_.addRecentDatabase(path, databases_.Matrix().GetName());
        return true;
    case DbSaveResult::Failed: {
        const MString text = Tr(u"Не могу экспортировать матрицу диагнозов в ") + path;
        host_.AddLogLine(text);
        if (ui_)
            ui_->ShowMessage(text);
        return false;
    }
    case DbSaveResult::NothingToSave:
        break;
    }
    return false;
}

void DiagnosisEditorController::DiagDbExportButtonClick()
{
    if (!ui_)
        return;
    MString path;
    if (!ui_->AskSavePath(DialogRequest(true), path) || path.IsEmpty())
        return;
    // The commit comes after the dialog, so a cancelled dialog stores nothing.
    if (!CommitCurrent())
        return;
    // Both dialogs start in the chosen file's folder next time.
    openFolder_ = FolderOf(path);
    saveFolder_ = openFolder_;
    ExportDb(path);
}

void DiagnosisEditorController::DiagDbImportButtonClick()
{
    if (!ui_)
        return;
    MString path;
    if (!ui_->AskOpenPath(DialogRequest(false), path) || path.IsEmpty())
        return;
    saveFolder_ = FolderOf(path);
    openFolder_ = saveFolder_;
    ImportDb(path);
}

bool DiagnosisEditorController::ImportDb(const MString &path)
{
    MString why;
    if (!databases_.Import(path, why)) {
        const MString text = Tr(u"Не могу импортировать матрицу диагнозов из ") + path;
        host_.AddLogLine(text + u": " + why);
        if (ui_)
            ui_->ShowMessage(text + u":\n" + why + u"\n" + Tr(u"Прежняя база диагнозов осталась в силе."));
        return false;
    }
    host_.AddLogLine(Tr(u"Матрица диагнозов загружена из ") + path);
    // What is in force now differs from the user's base until it is saved there.
    unsaved_ = true;
    // As with a new base, recording the revision first keeps the refresh below from clearing
    // unsaved_.
    NoteOwnChange();
    if (links_.addRecentDatabase)
        links_.addRecentDatabase(path, databases_.Matrix().GetName());
    if (links_.refreshCaption)
        links_.refreshCaption();
    CAMatrixTSShow();
    return true;
}

void DiagnosisEditorController::DbNameEditEnter()
{
    // The prompt clears on entry only if it is still shown unchanged.
    if (ui_ && ui_->DbNameText() == MString(kDatabaseNamePrompt))
        ui_->ShowDbName(MString());
}

void DiagnosisEditorController::DbNameEditExit()
{
    if (!ui_)
        return;
    const MString text = ui_->DbNameText();
    if (text.Trim().IsEmpty())
        ui_->ShowDbName(kDatabaseNamePrompt);
    const MString name = DatabaseNameFromEdit(text);
    CADiagnoseMatrix &matrix = databases_.Matrix();
    // A base without a name keeps none while the prompt is only shown.
    if (name == matrix.GetName() || (matrix.GetName().IsEmpty() && name == MString(kDatabaseNamePrompt)))
        return;
    matrix.SetName(name);
    unsaved_ = true;
    databases_.MarkEdited();
    NoteOwnChange();
    if (links_.refreshCaption)
        links_.refreshCaption();
}
