#pragma once
// What the two export dialogs' logic shares: the refusal while recording, the record the dialog
// was opened over, the stretch's track bars, and the run with its progress and cancel.

#include "app/application.h"
#include "app/export_dialog_ui.h"
#include "app/export_job.h"
#include "app/export_range.h"

class ExportDialogController {
public:
    virtual ~ExportDialogController() = default;

    // The menu command: false (with the refusal shown) while a recording runs or is paused.
    bool MayOpen();
    // The dialog is shown over this record.
    virtual void FormShow(const ExportSource &source) = 0;

    const ExportRange &Range() const { return range_; }
    void StartBarChange(int second) { range_.SetStart(second); }
    void EndBarChange(int second) { range_.SetEnd(second); }

    void CancelButtonClick() { job_.Cancel(); }
    bool Running() const { return job_.Running(); }
    MString ProgressText(int percent) const { return job_.ProgressText(percent); }

    // Up to `digits` decimal digits and nothing else.
    static bool IsWholeNumberText(const MString &text, size_t digits);

protected:
    ExportDialogController(Application &app, ExportDialogUi &ui) : app_(app), ui_(ui), job_(app, ui) {}
    void Message(const MString &text) { ui_.ShowMessage(app_.Translate(text)); }

    Application &app_;
    ExportDialogUi &ui_;
    ExportJob job_;
    ExportSource source_;
    ExportRange range_;
};
