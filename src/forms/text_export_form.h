#pragma once
// The dialog "Экспорт данных в текст": the stretch, the rate, the separator, what to write, the
// size estimate, and the export with its progress and cancel. Everything it decides is
// TextExportController's.

#include "app/text_export_controller.h"
#include "forms/export_dialog_base.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TExportForm : public TExportDialogBase {
public:
    TExportForm(Application &app, QWidget *parent, TranslatorBinding *translation = nullptr);

    TextExportController &Controller() { return controller_; }

    QLineEdit *SampleFEdit = nullptr;
    QLineEdit *DelimiterEdit = nullptr;
    QCheckBox *LeadsDataCB = nullptr;
    QCheckBox *HRateCB = nullptr;
    QLabel *FileSizeLabel = nullptr;

protected:
    ExportDialogController &Logic() override { return controller_; }
    MString RateText() const override { return controller_.RateText(); }
    void ExportButtonClick() override { controller_.ExportButtonClick(); }
    void ShowOptions() override;
    void RangeChanged() override { ShowSize(); }

private:
    void ShowSize();

    TextExportController controller_;
};
