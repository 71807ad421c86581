#pragma once
// The logic behind the dialog "Экспорт в EDF": the stretch's track bars, the rate, which leads and
// inputs can be chosen, and the export itself with progress and cancel. The dialog maps its
// widgets to these calls and holds no logic of its own.

#include "app/export_dialog_controller.h"
#include "signal/contouranalyzer.h"

#include <cstdint>
#include <vector>

class EdfExportController : public ExportDialogController {
public:
    EdfExportController(Application &app, ExportDialogUi &ui) : ExportDialogController(app, ui) {}

    // Bars reset, the leads the record has enabled.
    void FormShow(const ExportSource &source) override;

    // "Частота дискретизации (Гц)": a whole number is clamped to 10..10000 and taken.
    void RateEditChange(const MString &text);
    int Rate() const { return rate_; }
    MString RateText() const { return MString::FromInt64(rate_); }

    // A lead or extra input offered as a check box: its number (the bit of the mask) and short name;
    // `onRecord` when only a record with samples on its channel offers it (V and the user inputs).
    struct ChannelBox {
        int lead;
        MString name;
        bool onRecord;
    };
    // The leads, then the extra inputs, in the dialog's order.
    static std::vector<ChannelBox> LeadBoxes();
    static std::vector<ChannelBox> InputBoxes();
    // Whether a lead's check box is enabled (V and the user inputs need samples on their channel).
    bool LeadEnabled(int lead) const { return (available_ >> lead & 1u) != 0; }

    // "Экспортировать" with the ticked leads (bit i for lead i); the outcome of the run.
    ExportJob::Outcome ExportButtonClick(uint32_t leadsMask);
    // An export given its file without the save dialog (the same checks and messages).
    ExportJob::Outcome ExportTo(const MString &path, uint32_t leadsMask);

private:
    bool Check(uint32_t leadsMask);

    ContourAnalyzer analyzer_;
    int rate_ = 1000;
    uint32_t available_ = 0;
};
