#pragma once
// The result window of the contour analysis: the report as the rich text it is, the help on the
// analysis, "Настроить принтер", "Распечатать" and "!". It stays on top, cannot be closed (a close
// minimises it) and is shown beside the main window while the analysis page is active.

#include <QRect>
#include <QWidget>

#include <functional>

class QPushButton;
class QTabWidget;
class QTextEdit;

// Where the result window of `size` goes (its frame's top left) for a main window at `mainFrame` on
// a screen's free `area`: right of the main window, else left of it; without room on either side
// over the main window's left part, its bottom at 60 % of the main window's height, where the lead
// panels are, so the complex with its markers, the fragment strip and the marking-lead box stay in
// sight.
QPoint ResultWindowPlace(const QRect &mainFrame, const QSize &size, const QRect &area);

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
