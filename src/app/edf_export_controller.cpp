/*
 * Drives the EDF export dialog. FormShow sets the track bars and the mask of available leads from
 * an EdfExporter over the record. The rate edit keeps a clamped rate. An export checks the choice,
 * asks for a path and runs through the shared ExportJob. The work callback builds its own
 * exporter, maps its status to a job outcome and gathers any text that is shown once the run ends.
 */
#include "app/edf_export_controller.h"

#include "files/edf_export.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"

namespace {

// Rate text longer than four digits is ignored, and the previous rate stays.
constexpr size_t kRateDigits = 4;

} // namespace

std::vector<EdfExportController::ChannelBox> EdfExportController::LeadBoxes()
{
    std::vector<ChannelBox> boxes;
    for (int lead : {LeadI, LeadII, LeadIII, LeadAVR, LeadAVL, LeadAVF, LeadV})
        boxes.push_back({lead, MString(LeadShortNameText(lead)), lead == LeadV});
    return boxes;
}

std::vector<EdfExportController::ChannelBox> EdfExportController::InputBoxes()
{
    std::vector<ChannelBox> boxes;
    for (int lead : {LeadAI1, LeadAI2, LeadDI1, LeadDI2})
        boxes.push_back({lead, MString(LeadShortNameText(lead)), true});
    return boxes;
}

void EdfExportController::FormShow(const ExportSource &source)
{
    source_ = source;
    // Without a record the range collapses to 0..0 and no lead is available, so Check refuses any
    // export.
    available_ = 0;
    if (!source_.record) {
        range_.Reset(0, 0);
        return;
    }
    EdfExporter exporter(*source_.record, analyzer_);
    range_.Reset(exporter.FirstSecond(), exporter.LastSecond());
    available_ = exporter.AvailableMask();
}

void EdfExportController::RateEditChange(const MString &text)
{
    if (IsWholeNumberText(text, kRateDigits))
        rate_ = EdfExporter::ClampRate(static_cast<int>(text.ToInt64()));
}

bool EdfExportController::Check(uint32_t leadsMask)
{
    // An export needs a record, a start before the end and at least one ticked lead that the
    // record has; with only V ticked on a record without V samples, the message is shown.
    if (source_.record && range_.Start() < range_.End() && (leadsMask & available_) != 0)
        return true;
    Message(kEdfNothingToExportText);
    return false;
}

ExportJob::Outcome EdfExportController::ExportButtonClick(uint32_t leadsMask)
{
    // Checked before the save dialog, so no path is asked for when nothing can be exported.
    if (!Check(leadsMask))
        return ExportJob::Outcome::Failed;
    MString path;
    if (!job_.AskPath(u".edf", path))
        return ExportJob::Outcome::Cancelled;
    return ExportTo(path, leadsMask);
}

ExportJob::Outcome EdfExportController::ExportTo(const MString &path, uint32_t leadsMask)
{
    // A second run while one is going is refused.
    if (job_.Running() || !Check(leadsMask))
        return ExportJob::Outcome::Failed;
    EdfExportSettings settings;
    settings.StartSecond = range_.Start();
    settings.EndSecond = range_.End();
    settings.Rate = rate_;
    settings.LeadsMask = leadsMask & available_;
    settings.PatientName = source_.patientName;
    settings.RecordStartDate = source_.startDate;
    MString failure;
    const ExportJob::Outcome outcome = job_.Run(
        path, [&](const MString &work, const ExportJob::Progress &progress, const ExportJob::StopRequest &stop) {
            EdfExporter exporter(*source_.record, analyzer_);
            const EdfExportResult result = exporter.Export(work, settings, progress, stop);
            switch (result.Status) {
            case EdfExportStatus::Done:
                return ExportJob::Outcome::Done;
            case EdfExportStatus::Cancelled:
                return ExportJob::Outcome::Cancelled;
            case EdfExportStatus::StoppedEarly:
                // The file is whole, only shorter than asked: it is kept, and the user told so.
                failure = app_.Translate(u"Запись закончилась раньше: экспортировано секунд: ") +
                          MString::FromInt64(result.DataRecords);
                return ExportJob::Outcome::Done;
            default:
                failure = app_.Translate(result.Message);
                return ExportJob::Outcome::Failed;
            }
        });
    // A failure without its own text, such as the work file not taking the chosen name, gets the
    // generic one.
    if (outcome == ExportJob::Outcome::Failed && failure.IsEmpty())
        failure = app_.Translate(kEdfCannotCreateText);
    // A stop-early Done also shows its note; a cancel shows nothing.
    if (!failure.IsEmpty())
        ui_.ShowMessage(failure);
    return outcome;
}
