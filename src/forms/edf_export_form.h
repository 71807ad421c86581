#pragma once
// The dialog "Экспорт в EDF": the stretch, the rate, the leads and the extra inputs, and the export
// with its progress and cancel. Everything it decides is EdfExportController's.

#include "app/edf_export_controller.h"
#include "forms/export_dialog_base.h"

#include <array>
#include <vector>

class QCheckBox;
class QLineEdit;

class TEdfExportForm : public TExportDialogBase {
public:
    TEdfExportForm(Application &app, QWidget *parent, TranslatorBinding *translation = nullptr);

    EdfExportController &Controller() { return controller_; }
    // The ticked check boxes as a lead mask.
    uint32_t CheckedLeads() const;

    QLineEdit *RateEdit = nullptr;
    // By lead index (II, III, AI1, AI2, DI1, DI2, V, I, aVR, aVL, aVF).
    std::array<QCheckBox *, 11> LeadBoxes{};

protected:
    ExportDialogController &Logic() override { return controller_; }
    MString RateText() const override { return controller_.RateText(); }
    void ExportButtonClick() override { controller_.ExportButtonClick(CheckedLeads()); }
    void ShowOptions() override;

private:
    EdfExportController controller_;
    std::vector<int> recordBoxes_; // the boxes only a record with their channel enables
};
