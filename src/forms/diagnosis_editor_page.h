#pragma once
// The diagnosis database editor page "Редактор БД диагнозов": the list of diagnoses, the grid of
// the 25 parameters with their lower and upper bounds, the diagnosis text and its kind, the buttons
// and the base's name. What they show and do comes from DiagnosisEditorController.

#include "app/diagnosis_editor_controller.h"

#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TMainForm;

class TCAMatrixPage : public QWidget, public DiagnosisEditorUi {
public:
    static constexpr int kGridRows = 26;
    static constexpr int kGridColumns = 3;
    static constexpr int kCaptionColumnWidth = 250; // pixels
    static constexpr int kRowHeight = 17;           // pixels, at the design's font

    TCAMatrixPage(DiagnosisEditorController &controller, QWidget *parent = nullptr);
    ~TCAMatrixPage() override;

    // DiagnosisEditorUi
    void ShowGridCaptions(const std::vector<MString> &headings, const std::vector<MString> &captions) override;
    void ShowList(const std::vector<DiagnosisListItem> &items, int selectedRow) override;
    int SelectedRow() const override;
    void ShowFields(const DiagnosisFields &fields) override;
    DiagnosisFields Fields() const override;
    void ShowBadCell(int param, bool upper, const MString &message) override;
    void SetDeleteEnabled(bool enabled) override;
    void ShowDbName(const MString &name) override;
    MString DbNameText() const override;
    void ShowMessage(const MString &text) override;
    bool Confirm(const MString &text, const MString &title) override;
    bool AskSavePath(const FileDialogRequest &request, MString &path) override;
    bool AskOpenPath(const FileDialogRequest &request, MString &path) override;

    // Widgets, by their form names.
    QListWidget *CAMatrixLB = nullptr;
    QTableWidget *CAMatrixSG = nullptr;
    QPlainTextEdit *CAMatrixDiagnMemo = nullptr;
    QButtonGroup *CAMatrixTypeRG = nullptr;
    QPushButton *CAMatrixAddNewButton = nullptr;
    QPushButton *CAMatrixDeleteButton = nullptr;
    QPushButton *CAMatrixSaveButton = nullptr;
    QPushButton *DiagDbCreateDbButton = nullptr;
    QPushButton *DiagDbExportButton = nullptr;
    QPushButton *DiagDbImportButton = nullptr;
    QLineEdit *DbNameEdit = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Geometry and the fixed texts of the grid.
    void FillGrid();
    // A cell that is no number is tinted until it is corrected.
    void MarkCell(int row, int column);

    DiagnosisEditorController &controller_;
};

// The page table's builder: the page with the window's editor logic, filling the tab.
void BuildCAMatrixPage(TMainForm &form, QWidget *page);
