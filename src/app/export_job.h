#pragma once
// One run of an export dialog: the save dialog, the work written into a file beside the chosen one
// (so a cancel or a failure leaves nothing half-written under the chosen name), the progress bar
// kept moving and the window kept answering while it runs, and the cancel button.

#include "app/application.h"
#include "app/export_dialog_ui.h"

#include <functional>

class ExportJob {
public:
    enum class Outcome { Done, Cancelled, Failed };
    using Progress = std::function<void(int percent)>;
    using StopRequest = std::function<bool()>;
    // Writes the export into `workPath`; the job gives it the chosen name when it returns Done.
    using Work = std::function<Outcome(const MString &workPath, const Progress &progress, const StopRequest &stop)>;

    ExportJob(Application &app, ExportDialogUi &ui) : app_(app), ui_(ui) {}

    // The save dialog, starting at the record's folder with its name and `extension` (".edf").
    bool AskPath(const MString &extension, MString &path);
    Outcome Run(const MString &path, const Work &work);

    // "Выполнено 42%", translated.
    MString ProgressText(int percent) const;

    // The cancel button, and closing the dialog while the work runs.
    void Cancel() { cancelled_ = running_; }
    bool Running() const { return running_; }

private:
    Application &app_;
    ExportDialogUi &ui_;
    bool running_ = false;
    bool cancelled_ = false;
};
