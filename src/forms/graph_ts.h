#pragma once
// The cardiogram page "Просмотр кардиограммы": the paint box with its scroll bar and page number,
// the recording buttons' panel, the print panel, printing (to a printer or a PDF file) and pictures,
// and the filter page's signal plot. The picture itself is CardiogramView's; this class only maps
// widgets and events to it.

#include "app/application.h"
#include "app/heart_rate_meter.h"
#include "app/session_observer.h"
#include "graph/cardiogram_print.h"
#include "graph/cardiogram_view.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QVBoxLayout;

// The strip of paper on the screen: shows graph 0's picture and passes the mouse on.
class TCGPaintBox : public QWidget
{
public:
    explicit TCGPaintBox(G2dGraph &graph, QWidget *parent = nullptr);
    std::function<void(int x)> onMouseDown; // left button
    std::function<void(int x)> onDrag;      // moved with the left button held
    std::function<void()> onResize;
    std::function<void(const QPoint &global)> onContextMenu;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    G2dGraph &graph_;
};

class TContourPage;

class TGraphPage : public QObject
{
public:
    // Builds the page's own widgets into `layout` of the cardiogram page `page`; `filterPlot` is the
    // filter page's plot area (Src0PB). `window` is disabled while printing.
    TGraphPage(Application &app, QWidget *window, QWidget *page, QVBoxLayout *layout, QWidget *filterPlot);
    ~TGraphPage() override;

    CardiogramView &View() { return view_; }
    QWidget *Window() const { return window_; }
    G2dGraph &CardiogramGraph() { return graph0_; }
    G2dGraph &FilterGraph() { return graph5_; }

    // The record buffer pages are read from (the active buffer).
    void SetRecord(RecordSource *record) { view_.SetRecord(record); }

    // Settings and state into the view, channels rebuilt (speed, gain, colours, leads, options).
    void RebuildView();
    // The decimal separator of the labels (the interface language's).
    void SetDecimalSeparator(char16_t separator);
    void ModeChanged();
    void ClearGraph();
    void RebuildFilterGraph();
    // The filter page was shown: its plot takes the plot area's size again.
    void RedrawFilterGraph();
    void GraphTSShow();
    void ApplyGeometry();
    // The interface refresh's share while the page is shown.
    void RefreshInterface(bool linkAlive);

    // Print panel and pictures.
    void PrintMinutesEditChange(QSpinBox *changed);
    void PrintSetupButtonClick();
    void PrintButtonClick();
    // Prints the run the panel describes to `printer` (a printer or a PDF file); the pages printed.
    int PrintTo(QPrinter &printer);
    // True while PrintTo runs: it lets messages through between pages.
    bool Printing() const { return printing_; }
    // The run the panel describes on `printer`: from the page on the screen, for the time asked.
    CardiogramPrintPlan PrintPlan(QPrinter &printer, int resolution);
    void PrintAsImageItemClick();
    // "Печать" of the menu: the print dialog, then the run the panel describes.
    void PrintWithDialogClick();
    // The file a print to PDF or a picture is proposed to go to.
    QString ProposedOutputPath(const char *extension);
    // The picture of the page on the screen, saved as PNG; false when it could not be written.
    bool SavePicture(const QString &path);
    QPrinter &Printer() { return *printer_; }

    void RedrawTick();

    // Widgets, by their form names.
    TCGPaintBox *CGPaintBox = nullptr;
    QWidget *CGScrollPanel = nullptr; // the scroll bar, page number and page count
    QScrollBar *CGScrollBar = nullptr;
    QSpinBox *CGPageNumEdit = nullptr;
    QLabel *CGPagesLabel = nullptr;
    // The recording buttons; the recording control connects them.
    QWidget *StartStopPanel = nullptr;
    QPushButton *RecBtn = nullptr;
    QPushButton *RecDelayedBtn = nullptr;
    QPushButton *PauseBtn = nullptr;
    QPushButton *StopBtn = nullptr;
    QWidget *PrintPanel = nullptr;
    QPushButton *PrintButton = nullptr;
    QPushButton *PrintSetupButton = nullptr;
    QSpinBox *PrintMinutesEdit = nullptr;
    QSpinBox *PrintSecondsEdit = nullptr;
    QLabel *PrinterPagesLabel = nullptr;
    QMenu *CGPopupMenu = nullptr;
    QAction *PrintAsImageItem = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPrintPanel(QWidget *page);
    void ShowPagination(const CardiogramPagination &p);
    void ApplyDecimalSeparator();
    void RefreshPanels();
    int ScreenDpi() const;
    int PrinterDpi();
    MString Tr(const MString &text) { return app_.Translate(text); }

    Application &app_;
    QWidget *window_;
    QWidget *page_;
    QWidget *filterPlot_;
    G2dGraph graph0_;
    G2dGraph graph5_;
    CardiogramView view_;
    HeartRateMeter rateMeter_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<tCgReDrawer> redrawer_;
    bool updatingPagination_ = false;
    bool userScrolling_ = false;
    bool printing_ = false;
    double printStartShown_ = -1; // the print start the pages label was counted from
    QString pagesLabelText_;      // what the pages label was last given
    char16_t decimalSeparator_ = 0; // 0: the regional settings'
};

// What the window does for its logic and the link: the cardiogram page, the filter plot, the help
// window and the about page, all reached through the window the page is on.
class GraphPageHooks : public SessionObserver
{
public:
    void AttachGraphPage(TGraphPage *page) { graphPage_ = page; }
    void AttachContourPage(TContourPage *page) { contourPage_ = page; }
    TGraphPage *GraphPage() const { return graphPage_; }
    // The record's chest-electrode annotations, emptied on a new connection; none: nothing to empty.
    void SetAnnotations(MVarArray *annotations) { annotations_ = annotations; }

    void CardiogramModeChanged(WorkModes mode) override;
    void RebuildCardiogramView() override;
    void RebuildFilterGraph() override;
    void RedrawFilterGraph() override;
    void RecomputePrintPages() override;
    void PatientKindChanged(bool human) override;
    void RefreshCardiogramPage(bool linkAlive) override;
    void ClearViewStatusText() override;
    void ApplyViewGeometry() override;
    void ClearAnnotations() override;
    void ClearLiveCardiogram() override;
    void CloseHelpWindow() override;
    void StopAboutAnimation() override;
    void ShowContourPage() override;
    void RebuildContourPage() override;
    void RefreshContourPage(bool pageActive) override;

private:
    TGraphPage *graphPage_ = nullptr;
    TContourPage *contourPage_ = nullptr;
    MVarArray *annotations_ = nullptr;
};
