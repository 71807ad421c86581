#pragma once
// The contour-analysis page "Контурный анализ": the two lead panels, the averaged complex with its
// markers, the fragment strip with its scroll bar, the marking-lead box, the result window and the
// printout. What the graphs show and what the mouse does comes from ContourGraphs; this class maps
// it to widgets, and the window's settings into it.

#include "app/app_text_host.h"
#include "app/delayed_resize.h"
#include "app/contour_page_model.h"
#include "graph/contour_graphs.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPrinter;
class QScrollBar;
class TCADiagnoseForm;
class TCheckedComboBox;
class TMainForm;

// One graph's picture on the screen; passes every mouse event on.
class TContourPaintBox : public QWidget {
public:
    explicit TContourPaintBox(G2dGraph &graph, QWidget *parent = nullptr);
    std::function<void(Qt::MouseButton button, int x)> onPress;
    std::function<void(Qt::MouseButtons buttons, int x)> onMove;
    std::function<void(Qt::MouseButton button, int x)> onRelease;
    std::function<void(const QPoint &global)> onContextMenu;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    G2dGraph &graph_;
};

class TContourPage : public QWidget {
public:
    TContourPage(TMainForm &form, QWidget *parent = nullptr);
    ~TContourPage() override;

    ContourGraphs &Graphs() { return graphs_; }
    ContourPageModel &Model() { return model_; }
    ContourController &Controller() { return model_.controller; }
    CADiagnoseMatrix &Matrix() { return model_.matrix; }
    TCADiagnoseForm &ResultWindow() { return *result_; }
    tDelayedResize &DelayedResize() { return delayedResize_; }
    void SetRecord(RecordSource *record);

    // Handlers.
    void AnalyzeTSShow();
    void CAScrollBarChange(int position);
    // The panel was resized: the layout follows once the resizing settles.
    void CAPanelResize();
    // Lays the group boxes and paint boxes out on the panel and the graphs on their boxes.
    void LayOutPanel();
    // How often the panel was laid out, for telling a settled resize from its events.
    int Layouts() const { return layouts_; }
    void ResetMarkersItemClick();
    // The settings were applied or the marking lead changed: graphs rebuilt, the page redrawn.
    void RebuildPageGraphs();
    // The interface refresh: the result window is shown while the page is active, and the report
    // is remade at the next analysis.
    void RefreshInterface(bool pageActive);
    // "Распечатать": to the main window's printer (a PDF file without a printer). Pages printed.
    int PrintAnalysis();
    int PrintAnalysisTo(QPrinter &printer);
    // The page's picture in four areas, saved as PNG; false when it could not be written.
    bool SavePicture(const QString &path);
    void PrintAsImageItemClick();
    // What the page says about the fragment (too short a record, no complex); empty when all is well.
    QString Message() const;

    // Widgets, by their form names.
    TCheckedComboBox *CAMarkingLeadCB = nullptr;
    QLabel *CAMessageLabel = nullptr;
    QWidget *CAPanel = nullptr;
    QGroupBox *CALeadsGB = nullptr;
    QGroupBox *CAComplexGB = nullptr;
    QGroupBox *CAScrollGB = nullptr;
    TContourPaintBox *CALeadPB1 = nullptr;
    TContourPaintBox *CALeadPB2 = nullptr;
    TContourPaintBox *CAComplexPB = nullptr;
    TContourPaintBox *CAScrollPB = nullptr;
    QScrollBar *CAScrollBar = nullptr;
    QMenu *ResetMarkersPopupMenu = nullptr;
    QAction *ResetMarkersItem = nullptr;
    QAction *PrintAsImageItem = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TakeLook();
    void MakeReport(int indent);
    void LoadRules();
    void ShowMessage(const QString &text);
    // Too short a record for the selection, or no complex from it; nothing when all is well.
    void UpdateMessage();
    void UpdateBoxes();
    int ScreenDpi() const;
    QString Tr(const char16_t *text) const;

    TMainForm &form_;
    AppTextHost host_;
    ContourPageModel model_;
    ContourGraphs graphs_;
    tDelayedResize delayedResize_;
    std::unique_ptr<TCADiagnoseForm> result_;
    uint64_t rulesRevision_ = UINT64_MAX; // of the window's rule base, when last taken
    bool shown_ = false;
    bool printing_ = false;
    bool loaded_ = false;
    int layouts_ = 0;
};
