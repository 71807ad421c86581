#pragma once
// What the two export dialogs share: the start and end track bars with their time labels, the
// progress bar with "Экспортировать" and the cancel button, and the dialog side of ExportDialogUi.
// Each dialog adds its own options between the bars and the buttons and forwards to its controller.

#include "app/export_dialog_controller.h"

#include <QDialog>

#include <functional>

class QBoxLayout;
class QLineEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class TranslatorBinding;

class TExportDialogBase : public QDialog, public ExportDialogUi {
public:
    // The save dialog; tests answer it themselves.
    std::function<bool(const FileDialogRequest &request, MString &path)> askSavePath;

    // The menu command: refused while recording, else the dialog is shown over `source`.
    bool Open(const ExportSource &source);

    // ExportDialogUi
    void ShowMessage(const MString &text) override;
    bool AskSavePath(const FileDialogRequest &request, MString &path) override;
    void ShowProgress(int percent, const MString &text) override;
    void SetExportRunning(bool running) override;
    void ProcessPendingEvents() override;

    QSlider *StartTrackBar = nullptr;
    QSlider *EndTrackBar = nullptr;
    QLabel *StartTimeLabel = nullptr;
    QLabel *EndTimeLabel = nullptr;
    QPushButton *ExportButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QProgressBar *ExportProgressBar = nullptr;

protected:
    TExportDialogBase(QWidget *parent, const char *name, const char16_t *caption);

    // The rows of the dialog's own options go here, between the bars and the buttons.
    QVBoxLayout *OptionsLayout() const { return options_; }
    // Called by the derived dialog at the end of its constructor; `rateEdit` shows the rate taken
    // when it is left.
    void FinishBuilding(TranslatorBinding *translation, QLineEdit *rateEdit);

    // Puts the bars and their labels where the range says, without running their handlers.
    void ShowRange(const ExportRange &range);

    virtual ExportDialogController &Logic() = 0;
    virtual MString RateText() const = 0;
    virtual void ExportButtonClick() = 0;
    // The dialog's own controls as the logic has them once it is shown over a record.
    virtual void ShowOptions() = 0;
    // After a bar moved: the estimate and whatever follows the range.
    virtual void RangeChanged() {}

    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *options_ = nullptr;
    QLineEdit *rateEdit_ = nullptr;
};
