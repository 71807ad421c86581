/*
 * Holds the text-export dialog's options and the stretch of the record to export, stores each
 * option in the settings as it is edited, and runs the export through its base class's job.
 * FormShow comes first: it fixes the source record and the range that EstimatedBytes, Check and
 * ExportTo use.
 */
#include "app/text_export_controller.h"

#include "signal/filebuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int SecondOf(double t)
{
    // Takes whole seconds toward zero, clamped to ±1e9 so the int cast stays in range; NaN or
    // infinity gives 0. For example 12.9 gives 12 and -0.5 gives 0.
    return std::isfinite(t) ? static_cast<int>(std::clamp(std::trunc(t), -1e9, 1e9)) : 0;
}

} // namespace

void TextExportController::FormShow(const ExportSource &source)
{
    source_ = source;
    if (source_.record && source_.record->IsOpen())
        range_.Reset(SecondOf(source_.record->FirstTime()), SecondOf(source_.record->LastTime()));
    else
        range_.Reset(0, 0);
    const SettingsStore &settings = app_.Settings();
    // A stored rate outside kMinRate..kMaxRate is pulled back into range here.
    options_.rate = std::clamp<double>(settings.ReadIntSetting(kExportRateKey, static_cast<int>(TextExportOptions::kDefaultRate)),
                                       TextExportOptions::kMinRate, TextExportOptions::kMaxRate);
    options_.separator = settings.ReadTextSetting(kExportDelimiterKey, MString(u" "));
    // A stored empty separator falls back to a space.
    if (options_.separator.IsEmpty())
        options_.separator = u" ";
    // Both check boxes stay on until the user clears them.
    options_.leadSignals = settings.ReadIntSetting(kExportSignalsKey, 1) != 0;
    options_.intervals = settings.ReadIntSetting(kExportIntervalsKey, 1) != 0;
}

void TextExportController::RateEditChange(const MString &text)
{
    // Text that IsWholeNumberText rejects leaves both the rate and its setting unchanged.
    if (!IsWholeNumberText(text, kEditLength))
        return;
    options_.rate = std::clamp<double>(static_cast<double>(text.ToInt64()), TextExportOptions::kMinRate,
                                       TextExportOptions::kMaxRate);
    // Because the value is clamped first, the stored setting is always within range.
    app_.Settings().WriteIntSetting(kExportRateKey, static_cast<int>(options_.rate));
}

void TextExportController::SeparatorEditChange(const MString &text)
{
    MString edit = text;
    // Only the first kEditLength UTF-16 units are kept.
    if (edit.Length() > kEditLength)
        edit = MString(std::u16string(text.View().substr(0, kEditLength)));
    options_.separator = SeparatorFromEdit(edit);
    app_.Settings().WriteTextSetting(kExportDelimiterKey, options_.separator);
}

void TextExportController::SignalsCheckChange(bool checked)
{
    options_.leadSignals = checked;
    app_.Settings().WriteIntSetting(kExportSignalsKey, checked ? 1 : 0);
}

void TextExportController::IntervalsCheckChange(bool checked)
{
    options_.intervals = checked;
    app_.Settings().WriteIntSetting(kExportIntervalsKey, checked ? 1 : 0);
}

double TextExportController::EstimatedBytes()
{
    if (!source_.record)
        return 0;
    // Builds a fresh exporter on each call, so the estimate follows the current range and options.
    TextExport exporter(*source_.record, contour_, hrv_, source_.hasChestLead);
    return exporter.EstimateSize(range_.Start(), range_.End(), options_);
}

bool TextExportController::Check()
{
    // A record whose span lies within one second, for example 3.2 s to 3.9 s, gives the range 3..3
    // and is refused.
    if (source_.record && range_.Start() < range_.End())
        return true;
    Message(MString::FromUtf8(kExportNothingText));
    return false;
}

ExportJob::Outcome TextExportController::ExportButtonClick()
{
    // Checked before the save dialog, so the user is never asked for a file when there is nothing
    // to export.
    if (!Check())
        return ExportJob::Outcome::Failed;
    MString path;
    if (!job_.AskPath(u".txt", path))
        return ExportJob::Outcome::Cancelled;
    return ExportTo(path);
}

ExportJob::Outcome TextExportController::ExportTo(const MString &path)
{
    // Checked again because ExportTo is also called directly; a second export while one is running
    // is refused.
    if (job_.Running() || !Check())
        return ExportJob::Outcome::Failed;
    const ExportJob::Outcome outcome = job_.Run(
        path, [&](const MString &work, const ExportJob::Progress &progress, const ExportJob::StopRequest &stop) {
            TextExport exporter(*source_.record, contour_, hrv_, source_.hasChestLead);
            switch (exporter.Export(work, range_.Start(), range_.End(), options_, progress, stop)) {
            case TextExport::Result::Ok:
                return ExportJob::Outcome::Done;
            case TextExport::Result::Cancelled:
                return ExportJob::Outcome::Cancelled;
            default:
                return ExportJob::Outcome::Failed;
            }
        });
    // Only failure shows a message; a cancelled export returns quietly.
    if (outcome == ExportJob::Outcome::Failed)
        Message(MString::FromUtf8(kExportCannotCreateText));
    return outcome;
}
