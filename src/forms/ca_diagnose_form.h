#pragma once
// The result window of the contour analysis: the report as the rich text it is, the help on the
// analysis, "Настроить принтер", "Распечатать" and "!". It stays on top, cannot be closed (a close
// minimises it) and is shown beside the main window while the analysis page is active.

#include <QWidget>

#include <functional>

class QPushButton;
class QTabWidget;
class QTextEdit;

class TCADiagnoseForm : public QWidget {
public:
    static constexpr int kClientWidth = 399;
    static constexpr int kClientHeight = 350;

    explicit TCADiagnoseForm(QWidget *mainWindow);

    // Shown again at its place beside the main window, in the state it had when hidden.
    void ShowBesideMain();
    // Hidden by the interface refresh; its state is remembered.
    void HideKeepingState();

    std::function<void()> onPrint;
    std::function<void()> onPrinterSetup;
    std::function<void()> onShowMatrixTab;
    // "Распечатать": the report is printed with word wrap, the setting restored afterwards.
    void CAPrintButtonClick();

    QTabWidget *CAPageControl = nullptr;
    QTextEdit *DiagnoseRichEdit = nullptr;
    QTextEdit *HelpRichEdit = nullptr;
    QPushButton *CAPrinterSetupButton = nullptr;
    QPushButton *CAPrintButton = nullptr;
    QPushButton *CAShowMatrixTabButton = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *mainWindow_;
    Qt::WindowStates remembered_ = Qt::WindowNoState;
    bool placed_ = false;
};
