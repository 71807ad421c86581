#pragma once
// The logic behind the dialog "Экспорт данных в текст": the stretch's track bars, the rate, the
// separator, the two check boxes kept in the settings, the size estimate, and the export itself
// with progress and cancel. The dialog maps its widgets to these calls.

#include "app/export_dialog_controller.h"
#include "files/text_export.h"
#include "hrv/var_analyzer.h"
#include "signal/contouranalyzer.h"

class TextExportController : public ExportDialogController {
public:
    static constexpr int kEditLength = 4; // rate digits, separator characters

    TextExportController(Application &app, ExportDialogUi &ui) : ExportDialogController(app, ui) {}

    // Bars reset, options read from the settings.
    void FormShow(const ExportSource &source) override;

    // "F дискретизации (Гц)": a whole number is clamped to 10..2000, taken and stored.
    void RateEditChange(const MString &text);
    MString RateText() const { return MString::FromInt64(static_cast<int64_t>(options_.rate)); }
    // "Разделитель значений": n is a line break, empty a space; stored as it is written.
    void SeparatorEditChange(const MString &text);
    MString SeparatorText() const { return SeparatorToEdit(options_.separator); }
    void SignalsCheckChange(bool checked);
    void IntervalsCheckChange(bool checked);
    const TextExportOptions &Options() const { return options_; }

    // "Примерный размер файла": the estimate in bytes, its text and whether it is shown in red.
    double EstimatedBytes();
    MString SizeText() { return ExportSizeText(EstimatedBytes()); }
    bool SizeIsLarge() { return ExportSizeIsLarge(EstimatedBytes()); }

    ExportJob::Outcome ExportButtonClick();
    // An export given its file without the save dialog (the same checks and messages).
    ExportJob::Outcome ExportTo(const MString &path);

private:
    bool Check();

    ContourAnalyzer contour_;
    VarAnalyzer hrv_;
    TextExportOptions options_;
};
