/*
 * Runs one export. The save dialog is prefilled from the record's path. The work writes into an
 * ExportTarget's work file while progress repaints and pumps events so Cancel can land. The target
 * is committed only on Done.
 */
#include "app/export_job.h"

#include "app/export_target.h"

namespace {

// "/a/rec.cardio" -> folder "/a/", name "rec" + extension.
void SplitRecordPath(const MString &record, const MString &extension, MString &folder, MString &name)
{
    const std::u16string_view text = record.View();
    const size_t slash = text.find_last_of(u"/\\");
    const size_t nameAt = slash == std::u16string_view::npos ? 0 : slash + 1;
    folder = MString(std::u16string(text.substr(0, nameAt)));
    std::u16string base(text.substr(nameAt));
    const size_t dot = base.find_last_of(u'.');
    // A leading dot is not an extension: ".hidden" gives ".hidden.edf", and a path ending in a
    // slash gives no name.
    if (dot != std::u16string::npos && dot > 0)
        base.resize(dot);
    name = base.empty() ? MString() : MString(base) + extension;
}

} // namespace

MString ExportJob::ProgressText(int percent) const
{
    return app_.Translate(u"Выполнено ") + MString::FromInt64(percent) + u"%";
}

bool ExportJob::AskPath(const MString &extension, MString &path)
{
    FileDialogRequest request;
    request.defaultExtension = extension;
    // With ".edf" this gives "*.edf|*.edf|*.*|*.*".
    request.filter = u"*" + extension + u"|*" + extension + u"|*.*|*.*";
    request.overwritePrompt = true;
    SplitRecordPath(app_.State().RecordFileName, extension, request.folder, request.fileName);
    return ui_.AskSavePath(request, path);
}

ExportJob::Outcome ExportJob::Run(const MString &path, const Work &work)
{
    running_ = true;
    cancelled_ = false;
    ui_.SetExportRunning(true);
    ui_.ShowProgress(0, ProgressText(0));
    const auto progress = [this](int percent) {
        ui_.ShowProgress(percent, ProgressText(percent));
        ui_.ProcessPendingEvents();
    };
    const auto stop = [this] { return cancelled_; };
    Outcome outcome = Outcome::Failed;
    {
        ExportTarget target(path);
        outcome = work(target.WorkPath(), progress, stop);
        // A commit that fails turns Done into Failed.
        if (outcome == Outcome::Done && !target.Commit())
            outcome = Outcome::Failed;
    }
    // Only a cancel returns the bar to 0.
    if (outcome == Outcome::Cancelled)
        ui_.ShowProgress(0, ProgressText(0));
    running_ = false;
    cancelled_ = false;
    ui_.SetExportRunning(false);
    return outcome;
}
