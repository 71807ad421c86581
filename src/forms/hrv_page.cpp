/*
 * Builds the heart-rate-variability page and shows what its controller computes. The page has a
 * start slider with its label, a full-report memo beside a hand-placed panel, and three Qt charts
 * with a short memo inside that panel: a filled rhythmogram, a scattergram with an identity line,
 * and a bar histogram with a density curve. The controller pushes data in through the Show*
 * methods and SetStartSlider, and slider moves go back through StartSliderChange. The page's event
 * filter relays the panel's resizes to LayOutVsrPanel, after which FitAxes chooses tick steps for
 * the new pixel sizes. The same filter passes chart mouse moves to the hover marks, whose
 * per-chart state (hover_, marks_, barTops_) each Show* method resets.
 */
#include "forms/hrv_page.h"

#include "forms/main_form.h"
#include "forms/qt_text.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Colours are kept as 0x00BBGGRR.
QColor FromBgr(int bgr)
{
    // The low byte goes to red and the third byte to blue, so 0x00FF0000 gives (0, 0, 255).
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}



// Keeps the order of the points; an empty vector gives an empty list.
QList<QPointF> Points(const std::vector<HrvChartPoint> &points)
{
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(points.size()));
    for (const HrvChartPoint &p : points)
        out.append(QPointF(p.x, p.y));
    return out;
}

// A range that shows every value with a little room; a flat or empty one gets a unit of room.
void FitRange(QValueAxis *axis, double lo, double hi)
{
    // This catches an empty or inverted range, and also NaN, since any comparison with NaN is
    // false. For example, lo = hi = 0.8 becomes 0.3..1.3, and a non-finite lo becomes 0..1.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) {
        lo = std::isfinite(lo) ? lo - 0.5 : 0;
        hi = lo + 1;
    }
    // Pads each end by 5% of the span, so 0.6..1.0 becomes 0.58..1.02.
    const double room = (hi - lo) * 0.05;
    axis->setRange(lo - room, hi + room);
}

// The bars as one outline of full-width rectangles from the axis up (s, intervals).
QList<QPointF> BarOutline(const std::vector<HrvChartPoint> &bars)
{
    QList<QPointF> outline;
    if (bars.empty())
        return outline;
    // The bar width comes from the first two bars, so the bars are taken as evenly spaced.
    const double width = bars.size() > 1 ? bars[1].x - bars[0].x : 0.01;
    for (const HrvChartPoint &b : bars) {
        const double left = b.x - width / 2, right = b.x + width / 2;
        // For a bar at x = 0.8 with width 0.05 and y = 3, this gives (0.775,0), (0.775,3),
        // (0.825,3), (0.825,0). Between bars the outline drops back to zero.
        outline << QPointF(left, 0) << QPointF(left, b.y) << QPointF(right, b.y) << QPointF(right, 0);
    }
    return outline;
}

// Ticks a reader can take in on an axis about `pixels` long: a round step (1, 2 or 5 times a power
// of ten, never below `finest`) leaving at least `gap` pixels from label to label, and labels with
// just the decimals that step needs. Qt's fixed tick count cuts labels on a small chart.
void FitTicks(QValueAxis *axis, int pixels, int gap, double finest = 0)
{
    const double range = axis->max() - axis->min();
    // With no usable range, the axis keeps whatever ticks it had.
    if (!(range > 0) || !std::isfinite(range))
        return;
    // This asks for at least 3 intervals. For example, a range of 0.6 over 300 px with a gap of 44
    // fits 6 labels, so the wanted step is 0.1.
    const double wanted = std::max(range / std::max(pixels / gap, 3), finest);
    // For a wanted step of 0.1167, the power is 0.1 and the loop picks factor 2, giving a step of
    // 0.2. If the wanted step is above 5×power (say 0.6), the step falls through to 10×power, here
    // 1.0.
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = power * 10;
    for (double factor : {1.0, 2.0, 5.0}) {
        // The tolerance lets a wanted step of exactly 0.1 still match factor 1 despite rounding.
        if (power * factor >= wanted * (1 - 1e-9)) {
            step = power * factor;
            break;
        }
    }
    // A step of 0.2 gives 1 decimal, 0.05 gives 2, and 10 gives 0 after the clamp. The 1e-9 keeps
    // a log10 a hair below -1 from adding a decimal.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Anchoring at 0 puts the ticks on multiples of the step rather than at offsets from the axis
    // minimum.
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
}

double MaxY(const std::vector<HrvChartPoint> &points)
{
    // Starting at 0 makes an empty list, or one with only negative values, give 0.
    double top = 0;
    for (const HrvChartPoint &p : points)
        top = std::max(top, p.y);
    return top;
}

} // namespace

// In the maximised case only `rate` is set, and the other rectangles stay default. Otherwise the
// short memo takes the right edge at full height, the rhythmogram takes the upper part, and the
// lower floor half of the height is split between scattergram and histogram. For example, a panel
// of 800×400 with a memo width of 200 gives rate (0,0,598,198), scat (0,200,210,200), hist
// (212,200,380,200) and memo (600,0,200,400).
VsrPanelLayout LayOutVsrPanel(QSize panel, int shortMemoWidth, bool maximised)
{
    VsrPanelLayout layout;
    const int w = std::max(panel.width(), 0), h = std::max(panel.height(), 0);
    if (maximised) {
        layout.rate = QRect(0, 0, w, std::max(h - 2, 0));
        return layout;
    }
    const int m = std::max(w - shortMemoWidth, 0); // the short memo's left
    const int scatHeight = h / 2;
    const int scatTop = h - scatHeight;
    // The scattergram's width m - a never exceeds scatHeight + 10, which keeps it near square. On
    // a narrow panel the first term splits the width roughly in half: m = 200 and height 200 give
    // both charts 95 px.
    const int a = std::max((scatHeight + 10) / 2, m - scatHeight - 10);
    layout.rate = QRect(0, 0, std::max(m - 2, 0), std::max(scatTop - 2, 0));
    layout.scat = QRect(0, scatTop, std::max(m - a, 0), scatHeight);
    layout.hist = QRect(m - a + 2, scatTop, std::max(a - 10, 0), scatHeight);
    layout.shortMemo = QRect(m, 0, w - m, h);
    return layout;
}

TVsrPage::TVsrPage(HrvController &controller, QWidget *parent) : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("VsrPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    auto *top = new QHBoxLayout;
    VsrBegLabel = Named(new QLabel(this), "VsrBegLabel");
    VsrBegLabel->setMinimumWidth(80);
    top->addWidget(VsrBegLabel);
    VsrStartSB = Named(new QScrollBar(Qt::Horizontal, this), "VsrStartSB");
    VsrStartSB->setToolTip(Q(u"Выберите начало анализируемого фрагмента"));
    VsrStartSB->setStatusTip(VsrStartSB->toolTip());
    // The range stays empty until the controller supplies one through SetStartSlider.
    VsrStartSB->setRange(0, 0);
    top->addWidget(VsrStartSB, 1);
    VsrRateChartMaximizeBtn = Named(new QPushButton(Q(u"Увеличить/уменьшить"), this), "VsrRateChartMaximizeBtn");
    top->addWidget(VsrRateChartMaximizeBtn);
    // The page help window, as on the cardiogram page; the secondary windows connect it.
    top->addWidget(Named(new QPushButton(Q(u"Справка"), this), "GraphHelpBtn"));
    column->addLayout(top);

    auto *row = new QHBoxLayout;
    column->addLayout(row, 1);
    VsrPanel = Named(new QWidget(this), "VsrPanel");
    // The panel has no layout, so its children are placed in VsrPanelResize; the filter catches
    // its resizes for that.
    VsrPanel->installEventFilter(this);
    row->addWidget(VsrPanel, 1);
    VsrResMemo = Named(new QPlainTextEdit(this), "VsrResMemo");
    VsrResMemo->setFixedWidth(ResMemoWidth(kResMemoWidth));
    row->addWidget(VsrResMemo);

    VsrRateChart = MakeChart("VsrRateChart", u"Ритмограмма");
    // rateLine_ holds the rhythmogram's points and is also the series searched for hover; the area
    // series only draws them filled.
    rateLine_ = new QLineSeries(VsrRateChart->chart());
    VsrRateSeries = Named(new QAreaSeries(rateLine_), "VsrRateSeries");
    VsrRateSeries->setColor(QColor(0x99, 0xCC, 0xFF));
    VsrRateSeries->setBorderColor(QColor(0x20, 0x50, 0xA0));
    VsrRateChart->chart()->addSeries(VsrRateSeries);
    rateX_ = AddAxis(VsrRateChart->chart(), Qt::AlignBottom, u"Время фрагмента, с");
    rateY_ = AddAxis(VsrRateChart->chart(), Qt::AlignLeft, u"R-R, с");
    VsrRateSeries->attachAxis(rateX_);
    VsrRateSeries->attachAxis(rateY_);
    // This fixed range holds until ShowRhythmogram has intervals to fit.
    rateY_->setRange(kHrvHumanLo, kHrvHumanHi);

    VsrScatChart = MakeChart("VsrScatChart", u"Скатерограмма");
    VsrScatSeries = Named(new QScatterSeries(VsrScatChart->chart()), "VsrScatSeries");
    VsrScatSeries->setMarkerSize(5);
    VsrScatSeries->setBorderColor(Qt::transparent);
    VsrMedianSeries = Named(new QLineSeries(VsrScatChart->chart()), "VsrMedianSeries");
    // The identity-line colour constant is in the BGR order FromBgr reads.
    VsrMedianSeries->setColor(FromBgr(kHrvIdentityLineColour));
    VsrScatChart->chart()->addSeries(VsrScatSeries);
    VsrScatChart->chart()->addSeries(VsrMedianSeries);
    scatX_ = AddAxis(VsrScatChart->chart(), Qt::AlignBottom, nullptr);
    scatY_ = AddAxis(VsrScatChart->chart(), Qt::AlignLeft, nullptr);
    // Both series share one pair of axes, so the identity line is drawn to the same scale as the
    // points.
    for (QXYSeries *s : {static_cast<QXYSeries *>(VsrScatSeries), static_cast<QXYSeries *>(VsrMedianSeries)}) {
        s->attachAxis(scatX_);
        s->attachAxis(scatY_);
    }
    scatX_->setRange(kHrvHumanLo, kHrvHumanHi);
    scatY_->setRange(kHrvHumanLo, kHrvHumanHi);

    VsrSpectChart = MakeChart("VsrSpectChart", u"Гистограмма");
    // spectBars_ receives the outline from BarOutline, while the bar tops go to barTops_ for
    // hover.
    spectBars_ = new QLineSeries(VsrSpectChart->chart());
    VsrSpectSeries = Named(new QAreaSeries(spectBars_), "VsrSpectSeries");
    VsrSpectSeries->setColor(QColor(0xE0, 0x60, 0x40));
    VsrSpectSeries->setBorderColor(QColor(0x80, 0x30, 0x20));
    VsrSmoothProbabSeries = Named(new QLineSeries(VsrSpectChart->chart()), "VsrSmoothProbabSeries");
    VsrSmoothProbabSeries->setColor(QColor(0x20, 0x20, 0xC0));
    VsrSpectChart->chart()->addSeries(VsrSpectSeries);
    VsrSpectChart->chart()->addSeries(VsrSmoothProbabSeries);
    spectX_ = AddAxis(VsrSpectChart->chart(), Qt::AlignBottom, u"Интервал, с");
    spectY_ = AddAxis(VsrSpectChart->chart(), Qt::AlignLeft, u"Ударов");
    spectRight_ = AddAxis(VsrSpectChart->chart(), Qt::AlignRight, u"Вероятность");
    VsrSpectSeries->attachAxis(spectX_);
    VsrSpectSeries->attachAxis(spectY_);
    VsrSmoothProbabSeries->attachAxis(spectX_);
    // The density curve has its own scale on the right axis, independent of the beat counts.
    VsrSmoothProbabSeries->attachAxis(spectRight_);
    spectX_->setRange(kHrvHumanLo, kHrvHumanHi);

    // This memo is a child of VsrPanel and so is placed by hand, unlike VsrResMemo, which sits in
    // the row layout.
    VsrShortMemo = Named(new QPlainTextEdit(VsrPanel), "VsrShortMemo");
    for (QPlainTextEdit *memo : {VsrShortMemo, VsrResMemo}) {
        memo->setReadOnly(true);
        QFont font(QStringLiteral("Times New Roman"));
        font.setStyleHint(QFont::Serif);
        memo->setFont(font);
    }

    // Index c is cast to Chart in eventFilter and indexes hover_ and marks_, so this order must
    // follow the Chart values.
    views_ = {VsrRateChart, VsrScatChart, VsrSpectChart};
    for (size_t i = 0; i < views_.size(); ++i) {
        // Each mark is a child of its chart and has a raised Z value so it draws above the series;
        // it stays hidden until a point is near the cursor.
        auto *mark = new QGraphicsSimpleTextItem(views_[i]->chart());
        mark->setZValue(10);
        mark->hide();
        marks_[i] = mark;
    }

    // Programmatic changes made through SetStartSlider are blocked, so only user moves reach the
    // controller.
    connect(VsrStartSB, &QScrollBar::valueChanged, this, [this](int value) { controller_.StartSliderChange(value); });
    connect(VsrRateChartMaximizeBtn, &QPushButton::clicked, this, [this] { VsrRateChartMaximizeBtnClick(); });
    // The page registers with the controller only after every widget it fills exists.
    controller_.AttachPage(this);
}

// The logic outlives the page where a test or a command holds both; in the window it goes first,
// with nothing run between.
TVsrPage::~TVsrPage() = default;

// The page is parented to `page`, which owns it, and fills it with no margins.
void BuildVsrPage(TMainForm &form, QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TVsrPage(form.Controller().Hrv(), page));
}

QChartView *TVsrPage::MakeChart(const char *name, const char16_t *hint)
{
    // The chart view takes ownership of this chart.
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    // The small charts need every pixel for their plots and labels.
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // The view is parented to VsrPanel, so VsrPanelResize positions it.
    auto *view = Named(new QChartView(chart, VsrPanel), name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setToolTip(Q(hint));
    view->setStatusTip(Q(hint));
    // Tracking on the viewport delivers moves with no button held, and the filter on the viewport
    // is what eventFilter compares against.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    return view;
}

QValueAxis *TVsrPage::AddAxis(QChart *chart, Qt::Alignment where, const char16_t *title)
{
    auto *axis = new QValueAxis(chart);
    if (title)
        axis->setTitleText(Q(title));
    QFont font = axis->titleFont();
    // The font is one point below the default title size but never under 6, and the labels use the
    // same font.
    font.setPointSizeF(std::max(font.pointSizeF() - 1, 6.0));
    font.setBold(false);
    axis->setTitleFont(font);
    axis->setLabelsFont(font);
    chart->addAxis(axis, where);
    return axis;
}

void TVsrPage::showEvent(QShowEvent *event)
{
    // While the page is hidden, VsrPanelResize does nothing, so the layout is redone here once it
    // is shown.
    QWidget::showEvent(event);
    VsrPanelResize();
}

bool TVsrPage::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed; it still goes on to the base filter.
    if (watched == VsrPanel && event->type() == QEvent::Resize)
        VsrPanelResize();
    if (event->type() == QEvent::MouseMove) {
        for (int c = 0; c < kChartCount; ++c) {
            if (views_[static_cast<size_t>(c)] && watched == views_[static_cast<size_t>(c)]->viewport())
                ChartMouseMove(static_cast<Chart>(c), static_cast<QMouseEvent *>(event)->position().toPoint());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TVsrPage::VsrAnalyseTSShow()
{
    // The charts are sized before the controller fills them.
    VsrPanelResize();
    controller_.PageShow();
}

void TVsrPage::VsrRateChartMaximizeBtnClick()
{
    // The hidden charts and memo keep their old geometry until the page is un-maximised.
    maximised_ = !maximised_;
    VsrScatChart->setVisible(!maximised_);
    VsrSpectChart->setVisible(!maximised_);
    VsrShortMemo->setVisible(!maximised_);
    VsrPanelResize();
}

void TVsrPage::VsrPanelResize()
{
    // This only skips work while hidden, because showEvent repeats the layout.
    if (!isVisible())
        return;
    const VsrPanelLayout layout = LayOutVsrPanel(VsrPanel->size(), kShortMemoWidth, maximised_);
    VsrRateChart->setGeometry(layout.rate);
    if (!maximised_) {
        VsrScatChart->setGeometry(layout.scat);
        VsrSpectChart->setGeometry(layout.hist);
        VsrShortMemo->setGeometry(layout.shortMemo);
    }
    // Tick steps depend on the pixel lengths, so they are refit after every geometry change.
    FitAxes();
}

int TVsrPage::ResMemoWidth(int pageWidth)
{
    // The width is 23% of the page, clamped to the limits; for example, a 1000 px page asks for
    // 230.
    return std::clamp(pageWidth * 23 / 100, kResMemoMinWidth, kResMemoWidth);
}

void TVsrPage::resizeEvent(QResizeEvent *event)
{
    // The full report gives up width first on a small window, so the charts keep room for labels.
    VsrResMemo->setFixedWidth(ResMemoWidth(width()));
    QWidget::resizeEvent(event);
}

void TVsrPage::FitAxes()
{
    // Room left for the plot by the axes' labels and titles, in pixels (rough, for the tick count).
    constexpr int kAcross = 70, kUpDown = 50;
    // Labels along the bottom need about this much room each, the ones up the side less.
    constexpr int kGapX = 44, kGapY = 22;
    // The result is at least 1 px, so FitTicks always divides by a positive count.
    const auto along = [](QChartView *view, bool horizontal, int taken) {
        return std::max((horizontal ? view->width() : view->height()) - taken, 1);
    };
    FitTicks(rateX_, along(VsrRateChart, true, kAcross), kGapX);
    FitTicks(rateY_, along(VsrRateChart, false, kUpDown), kGapY);
    FitTicks(scatX_, along(VsrScatChart, true, kAcross), kGapX);
    FitTicks(scatY_, along(VsrScatChart, false, kUpDown), kGapY);
    // This chart has axes on both sides, so half as much again is taken off its width.
    FitTicks(spectX_, along(VsrSpectChart, true, kAcross + kAcross / 2), kGapX);
    // A finest step of 1 keeps the beat-count ticks whole, with 0 decimals.
    FitTicks(spectY_, along(VsrSpectChart, false, kUpDown), kGapY, 1); // whole beats
    FitTicks(spectRight_, along(VsrSpectChart, false, kUpDown), kGapY);
}

QXYSeries *TVsrPage::HoverSeries(Chart chart) const
{
    switch (chart) {
    case RateChart:
        return rateLine_;
    case ScatChart:
        return VsrScatSeries;
    default:
        // MarkText handles SpectChart before calling this, and ChartMouseMove skips it for that
        // chart, so this null is never dereferenced.
        return nullptr; // the bars: their tops are kept apart from the outline
    }
}

QString TVsrPage::MarkText(Chart chart, int index) const
{
    // If the index is out of range, value() gives a default point.
    if (chart == SpectChart)
        return QString::number(barTops_.value(index).y());
    const QPointF p = HoverSeries(chart)->at(index);
    // Scattergram marks show both coordinates, for example "0.812; 0.845"; rhythmogram marks show
    // only the interval.
    return chart == ScatChart ? QStringLiteral("%1; %2").arg(p.x(), 0, 'f', 3).arg(p.y(), 0, 'f', 3)
                              : QString::number(p.y(), 'f', 3);
}

void TVsrPage::ChartMouseMove(Chart chart, QPoint position)
{
    const auto c = static_cast<size_t>(chart);
    QChart *qchart = views_[c]->chart();
    // The position goes from viewport to scene to chart-item coordinates, the same space
    // mapToPosition returns.
    const QPointF scene = views_[c]->mapToScene(position);
    const QPointF at = qchart->mapFromScene(scene);
    QXYSeries *series = chart == SpectChart ? nullptr : HoverSeries(chart);
    // The histogram searches its bar tops, mapped through the area series' axes, because the
    // outline series is not added to the chart itself.
    const QList<QPointF> points = series ? series->points() : barTops_;
    QAbstractSeries *mapped = chart == SpectChart ? static_cast<QAbstractSeries *>(VsrSpectSeries) : series;
    int best = -1;
    double bestDistance = kHoverPixels;
    for (int i = 0; i < points.size(); ++i) {
        const QPointF p = qchart->mapToPosition(points[i], mapped);
        const double d = std::hypot(p.x() - at.x(), p.y() - at.y());
        // Only points within kHoverPixels count, and on a tie the later point wins.
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // If the nearest point has not changed, the mark is not touched, so it is not redrawn on every
    // move.
    if (best == hover_[c])
        return;
    hover_[c] = best;
    QGraphicsSimpleTextItem *mark = marks_[c];
    if (best < 0) {
        mark->hide();
        return;
    }
    mark->setText(MarkText(chart, best));
    const QPointF p = qchart->mapToPosition(points[best], mapped);
    // The mark is placed 4 px right of the point and its own height plus 2 px above it.
    mark->setPos(p + QPointF(4, -mark->boundingRect().height() - 2));
    mark->show();
}

void TVsrPage::ShowFragmentStart(const MString &text)
{
    VsrBegLabel->setText(ToQString(text));
}

void TVsrPage::SetStartSlider(int first, int last, int position)
{
    // Blocking signals stops the controller's own update from coming back through
    // StartSliderChange.
    const QSignalBlocker quiet(VsrStartSB);
    VsrStartSB->setRange(first, last);
    VsrStartSB->setValue(position);
}

void TVsrPage::ShowRhythmogram(const HrvCharts &charts)
{
    // Resetting here keeps a stale hover index from pointing past the new points.
    hover_[RateChart] = -1;
    marks_[RateChart]->hide();
    rateLine_->replace(Points(charts.rhythmogram));
    // With no intervals the axes keep their previous ranges. back() below relies on the
    // rhythmogram having a point whenever intervals exist.
    if (!charts.hasIntervals)
        return;
    rateX_->setRange(0, std::max(charts.rhythmogram.back().x, 1.0));
    rateY_->setRange(charts.lo, charts.hi);
    FitAxes();
}

void TVsrPage::ShowScattergram(const HrvCharts &charts)
{
    hover_[ScatChart] = -1;
    marks_[ScatChart]->hide();
    VsrScatSeries->replace(Points(charts.scattergram));
    VsrMedianSeries->replace(Points(charts.identityLine));
    // With fixed axes both are reset to the human range every time.
    if (!automaticAxes_) {
        scatX_->setRange(kHrvHumanLo, kHrvHumanHi);
        scatY_->setRange(kHrvHumanLo, kHrvHumanHi);
        FitAxes();
        return;
    }
    // X and Y get the same range, so the identity line stays diagonal. For example, lo 0.7 and hi
    // 0.9 with a point at (0.65, 0.95) give 0.635..0.965 after FitRange.
    double lo = charts.lo, hi = charts.hi;
    for (const HrvChartPoint &p : charts.scattergram) {
        lo = std::min({lo, p.x, p.y});
        hi = std::max({hi, p.x, p.y});
    }
    FitRange(scatX_, lo, hi);
    FitRange(scatY_, lo, hi);
    FitAxes();
}

void TVsrPage::ShowHistogram(const HrvCharts &charts)
{
    hover_[SpectChart] = -1;
    marks_[SpectChart]->hide();
    barTops_ = Points(charts.histogram);
    spectBars_->replace(BarOutline(charts.histogram));
    VsrSmoothProbabSeries->replace(Points(charts.density));
    if (automaticAxes_ && !charts.histogram.empty()) {
        // Padding by half a bar keeps the outer bars whole. Bars from 0.60 to 0.90 with a 0.05
        // spacing give 0.575..0.925, then 0.5575..0.9425 after FitRange; with automatic axes and
        // no bars, X is left unchanged.
        const double half = charts.histogram.size() > 1 ? (charts.histogram[1].x - charts.histogram[0].x) / 2 : 0.005;
        FitRange(spectX_, charts.histogram.front().x - half, charts.histogram.back().x + half);
    } else if (!automaticAxes_) {
        spectX_->setRange(kHrvHumanLo, kHrvHumanHi);
    }
    // A tallest bar of 17 gives ceil(18.7) = 19; an empty histogram gives 1.
    spectY_->setRange(0, std::max(1.0, std::ceil(MaxY(charts.histogram) * 1.1)));
    const double density = MaxY(charts.density);
    // With no positive density the right axis falls back to 0..1.
    spectRight_->setRange(0, density > 0 ? density * 1.1 : 1);
    FitAxes();
}

void TVsrPage::ShowReports(const MString &shortReport, const MString &fullReport)
{
    // The texts break lines with CR LF; the memos want LF.
    auto lines = [](const MString &text) {
        QString q = ToQString(text);
        q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return q;
    };
    VsrShortMemo->setPlainText(lines(shortReport));
    VsrResMemo->setPlainText(lines(fullReport));
}

void TVsrPage::UseAutomaticAxes()
{
    // This only sets the flag; the ranges change at the next call to ShowScattergram or
    // ShowHistogram.
    automaticAxes_ = true;
}
