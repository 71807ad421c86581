#pragma once
// What the export dialogs' logic needs from a dialog: message boxes, the save dialog, the progress
// bar and the running state of its buttons. The Qt dialogs implement it; tests use a fake.

#include "app/recording_ui.h"
#include "foundation/mstring.h"

class FileBuffer;

// The record an export dialog works on, as the main window has it when the dialog opens.
struct ExportSource {
    FileBuffer *record = nullptr; // the active record buffer
    MString patientName;          // the start page's name field
    double startDate = 0;         // the record's start, days since 30 December 1899
    bool hasChestLead = false;
};

class ExportDialogUi {
public:
    virtual ~ExportDialogUi() = default;

    // Texts arrive translated.
    virtual void ShowMessage(const MString &text) = 0;
    // False when cancelled; otherwise `path` is the chosen file.
    virtual bool AskSavePath(const FileDialogRequest &request, MString &path) = 0;
    // The bar's position and its text ("Выполнено 42%").
    virtual void ShowProgress(int percent, const MString &text) = 0;
    // While running, "Экспортировать" is disabled and the cancel button enabled; the other way round after.
    virtual void SetExportRunning(bool running) = 0;
    // Lets the window handle what is pending (repaints, the cancel button) in the middle of the work.
    virtual void ProcessPendingEvents() = 0;
};
