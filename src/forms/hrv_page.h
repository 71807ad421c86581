#pragma once
// The HRV page "Анализ ВСР": the fragment start's slider and label, the rhythmogram, the
// scattergram with its identity line, the histogram with the density on the right axis, the short
// and the full report, and the button that gives the rhythmogram the whole panel. What they show
// comes from HrvController; this class only maps it to widgets.

#include "app/hrv_controller.h"

#include <QRect>
#include <QWidget>

#include <array>

class QAreaSeries;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QScatterSeries;
class QScrollBar;
class QValueAxis;
class QXYSeries;
class TMainForm;

// Where the panel's parts go, in panel pixels. The short memo keeps its width at the right; the
// scattergram and the histogram share the bottom half, the rhythmogram takes the rest. Maximised,
// the rhythmogram takes the whole panel and the others are hidden.
struct VsrPanelLayout {
    QRect rate, scat, hist, shortMemo;
};
VsrPanelLayout LayOutVsrPanel(QSize panel, int shortMemoWidth, bool maximised);

class TVsrPage : public QWidget, public HrvPageUi {
public:
    enum Chart { RateChart, ScatChart, SpectChart, kChartCount };
    static constexpr int kShortMemoWidth = 170;
    // The full report's width: a share of the page's, within these bounds (pixels).
    static constexpr int kResMemoWidth = 300;
    static constexpr int kResMemoMinWidth = 180;
    static int ResMemoWidth(int pageWidth);
    // A point is under the mouse within this many pixels.
    static constexpr int kHoverPixels = 8;

    TVsrPage(HrvController &controller, QWidget *parent = nullptr);
    ~TVsrPage() override;

    // Handlers.
    void VsrAnalyseTSShow();
    void VsrRateChartMaximizeBtnClick();
    void VsrPanelResize();
    // The mouse over a chart at `position` (the chart view's pixels): the point under it is labelled.
    void ChartMouseMove(Chart chart, QPoint position);
    int HoverIndex(Chart chart) const { return hover_[chart]; }
    bool Maximised() const { return maximised_; }
    bool AutomaticAxes() const { return automaticAxes_; }

    // HrvPageUi
    void ShowFragmentStart(const MString &text) override;
    void SetStartSlider(int first, int last, int position) override;
    void ShowRhythmogram(const HrvCharts &charts) override;
    void ShowScattergram(const HrvCharts &charts) override;
    void ShowHistogram(const HrvCharts &charts) override;
    void ShowReports(const MString &shortReport, const MString &fullReport) override;
    void UseAutomaticAxes() override;

    // Widgets, by their form names.
    QLabel *VsrBegLabel = nullptr;
    QScrollBar *VsrStartSB = nullptr;
    QPushButton *VsrRateChartMaximizeBtn = nullptr;
    QWidget *VsrPanel = nullptr;
    QChartView *VsrRateChart = nullptr;
    QChartView *VsrScatChart = nullptr;
    QChartView *VsrSpectChart = nullptr;
    QAreaSeries *VsrRateSeries = nullptr;
    QScatterSeries *VsrScatSeries = nullptr;
    QLineSeries *VsrMedianSeries = nullptr;
    QAreaSeries *VsrSpectSeries = nullptr;
    QLineSeries *VsrSmoothProbabSeries = nullptr;
    QPlainTextEdit *VsrShortMemo = nullptr;
    QPlainTextEdit *VsrResMemo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QChartView *MakeChart(const char *name, const char16_t *hint);
    QValueAxis *AddAxis(QChart *chart, Qt::Alignment where, const char16_t *title);
    // Tick steps and label formats for the charts' present sizes and ranges.
    void FitAxes();
    // The series whose points the mouse labels, and their label texts.
    QXYSeries *HoverSeries(Chart chart) const;
    QString MarkText(Chart chart, int index) const;

    HrvController &controller_;
    QValueAxis *rateX_ = nullptr, *rateY_ = nullptr;
    QValueAxis *scatX_ = nullptr, *scatY_ = nullptr;
    QValueAxis *spectX_ = nullptr, *spectY_ = nullptr, *spectRight_ = nullptr;
    QLineSeries *rateLine_ = nullptr;  // the rhythmogram's upper line
    QLineSeries *spectBars_ = nullptr; // the bars' outline
    QList<QPointF> barTops_;           // bar centres and heights, for the hover labels
    std::array<QChartView *, kChartCount> views_{};
    std::array<QGraphicsSimpleTextItem *, kChartCount> marks_{};
    std::array<int, kChartCount> hover_{-1, -1, -1};
    bool maximised_ = false;
    bool automaticAxes_ = false;
};

// The page table's builder: the page with the window's HRV logic, filling the tab.
void BuildVsrPage(TMainForm &form, QWidget *page);
