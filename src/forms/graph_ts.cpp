/*
 * Builds and drives the cardiogram page: a paint box showing graph0_'s picture, the paging row,
 * the recording and print panels and a popup menu, all around view_, which holds the drawing
 * logic. Widgets pass user actions to view_ (drag, scroll, page number), and view_ calls back
 * through translate, heartRate, onPagination and onPicture. Printing and PNG saving plan from the
 * page now shown, render through CardiogramOutput and then restore the view's display clock.
 * GraphPageHooks forwards the application's notifications to the cardiogram page, the contour page
 * and two secondary windows, each doing nothing while its target is absent.
 */
#include "forms/graph_ts.h"

#include "forms/about_page.h"
#include "forms/cg_help_form.h"
#include "forms/contour_page.h"

#include "forms/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used whenever a printer reports no positive resolution.
constexpr int kFallbackPrinterDpi = 600;


QString Q(const MString &text) { return ToQString(text); }

// "(N стр. всего)" for the pages a print would take, "(N стр.)" while they print. The Russian
// abbreviation reads the same for any count; the translator has no plural forms, so one page has
// texts of its own ("1 page", not "1 pages").
template <typename Translate> QString PagesText(int pages, bool printing, Translate tr)
{
    // Example: one page while printing gives "(1 стр.)"; twelve pages outside printing give "(12"
    // followed by the translated " стр. всего)".
    if (pages == 1)
        return Q(tr(MString(printing ? u"(1 стр.)" : u"(1 стр. всего)")));
    return QStringLiteral("(%1%2").arg(pages).arg(Q(tr(MString(printing ? u" стр.)" : u" стр. всего)"))));
}

} // namespace

TCGPaintBox::TCGPaintBox(G2dGraph &graph, QWidget *parent) : QWidget(parent), graph_(graph)
{
    // paintEvent fills the whole rect itself, so Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TCGPaintBox::paintEvent(QPaintEvent *)
{
    // The graph is drawn first, and only then is its lock taken while the finished picture is
    // copied onto the widget.
    graph_.Draw(false);
    QPainter painter(this);
    MAutoLock lock(graph_.Lock());
    // The white fill covers any part of the box the picture does not reach, which opaque painting
    // would otherwise leave undefined.
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, graph_.Picture());
}

void TCGPaintBox::mousePressEvent(QMouseEvent *event)
{
    // Only the x coordinate is handed on; the vertical position plays no part.
    if (event->button() == Qt::LeftButton && onMouseDown)
        onMouseDown(event->position().toPoint().x());
    QWidget::mousePressEvent(event);
}

void TCGPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() gives the state during the move, so the drag goes on only while the left button is
    // held.
    if ((event->buttons() & Qt::LeftButton) && onDrag)
        onDrag(event->position().toPoint().x());
    QWidget::mouseMoveEvent(event);
}

void TCGPaintBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The callback runs after the base handler, so ApplyGeometry reads the new rect.
    if (onResize)
        onResize();
}

void TCGPaintBox::contextMenuEvent(QContextMenuEvent *event)
{
    // The event is not passed to the base class; with no callback set, nothing happens.
    if (onContextMenu)
        onContextMenu(event->globalPos());
}

TGraphPage::TGraphPage(Application &app, QWidget *window, QWidget *page, QVBoxLayout *layout, QWidget *filterPlot)
    : app_(app), window_(window), page_(page), filterPlot_(filterPlot), view_(graph0_, &graph5_),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // Without an installed printer the run goes to a PDF file; its page, not a printer's that is
    // not there, decides how many pages the label announces.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        printer_->setOutputFormat(QPrinter::PdfFormat);
    // These callbacks are set before any widget exists. onPicture checks CGPaintBox because it
    // stays null until the box is created below.
    view_.translate = [this](const MString &text) { return Tr(text); };
    view_.heartRate = [this](RecordSource &record, double from, double length) {
        return rateMeter_.Measure(record, from, length);
    };
    view_.onPagination = [this](const CardiogramPagination &p) { ShowPagination(p); };
    view_.onPicture = [this] {
        if (CGPaintBox)
            CGPaintBox->update();
    };

    CGPaintBox = Named(new TCGPaintBox(graph0_, page), "CGPaintBox");
    // Stretch 1: the box takes the page's spare height.
    layout->addWidget(CGPaintBox, 1);
    CGScrollPanel = Named(new QWidget(page), "CGScrollPanel");
    auto *paging = new QHBoxLayout(CGScrollPanel);
    paging->setContentsMargins(0, 0, 0, 0);
    CGScrollBar = Named(new QScrollBar(Qt::Horizontal, CGScrollPanel), "CGScrollBar");
    // The scroll bar starts with an empty range and the page spin box with only page 1, until the
    // first ShowPagination.
    CGScrollBar->setRange(0, 0);
    CGPageNumEdit = Named(new QSpinBox(CGScrollPanel), "CGPageNumEdit");
    CGPageNumEdit->setRange(1, 1);
    CGPagesLabel = Named(new QLabel(Q(Tr(u"из ") + MString(1)), CGScrollPanel), "CGPagesLabel");
    paging->addWidget(CGScrollBar, 1);
    paging->addWidget(CGPageNumEdit);
    paging->addWidget(CGPagesLabel);
    layout->addWidget(CGScrollPanel);

    auto *bottom = new QHBoxLayout;
    StartStopPanel = Named(new QWidget(page), "StartStopPanel");
    auto *recording = new QHBoxLayout(StartStopPanel);
    recording->setContentsMargins(0, 0, 0, 0);
    RecBtn = Named(new QPushButton(Q(Tr(u"Начать запись")), StartStopPanel), "RecBtn");
    RecDelayedBtn = Named(new QPushButton(Q(Tr(u"Начать запись с задержкой")), StartStopPanel), "RecDelayedBtn");
    PauseBtn = Named(new QPushButton(Q(Tr(u"Пауза")), StartStopPanel), "PauseBtn");
    StopBtn = Named(new QPushButton(Q(Tr(u"Окончить запись")), StartStopPanel), "StopBtn");
    for (QPushButton *b : {RecBtn, RecDelayedBtn, PauseBtn, StopBtn})
        recording->addWidget(b);
    // Both panels start hidden; RefreshPanels decides which ones are shown.
    StartStopPanel->hide();
    bottom->addWidget(StartStopPanel);
    BuildPrintPanel(page);
    bottom->addWidget(PrintPanel);
    bottom->addStretch();
    layout->addLayout(bottom);

    // The menu is a child of the paint box and goes with it.
    CGPopupMenu = Named(new QMenu(CGPaintBox), "CGPopupMenu");
    PrintAsImageItem = Named(CGPopupMenu->addAction(Q(Tr(u"Сохранить как картинку (PNG)"))), "PrintAsImageItem");
    connect(PrintAsImageItem, &QAction::triggered, this, [this] { PrintAsImageItemClick(); });

    // Box events reach the view through these std::function members, which can only be set once
    // the box exists.
    CGPaintBox->onMouseDown = [this](int x) { view_.DragStart(x); };
    CGPaintBox->onDrag = [this](int x) { view_.DragTo(x); };
    CGPaintBox->onResize = [this] { ApplyGeometry(); };
    CGPaintBox->onContextMenu = [this](const QPoint &at) { CGPopupMenu->popup(at); };

    // ShowPagination sets updatingPagination_ while it writes the spin box and scroll bar. Only
    // edits by the user therefore reach the view; the view's own updates do not loop back into it.
    connect(CGPageNumEdit, &QSpinBox::valueChanged, this, [this](int page) {
        if (!updatingPagination_)
            view_.ShowPageNumber(page);
    });
    // userScrolling_ is true while the thumb is held, so ShowPagination does not move the bar
    // under the mouse.
    connect(CGScrollBar, &QScrollBar::sliderPressed, this, [this] { userScrolling_ = true; });
    connect(CGScrollBar, &QScrollBar::sliderReleased, this, [this] { userScrolling_ = false; });
    connect(CGScrollBar, &QScrollBar::valueChanged, this, [this](int position) {
        if (!updatingPagination_)
            view_.ScrollTo(position);
    });

    // The page's Show event triggers GraphTSShow. The filter plot's resize, show and paint events
    // are taken over in eventFilter, which paints graph5_ on it.
    page_->installEventFilter(this);
    if (filterPlot_) {
        filterPlot_->installEventFilter(this);
        filterPlot_->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Created last, once every widget that RedrawTick touches exists; its ticks are run through
    // the application's task manager.
    redrawer_ = std::make_unique<tCgReDrawer>([this] { RedrawTick(); }, app_.TaskManager());
    RebuildFilterGraph();
    RebuildView();
}

TGraphPage::~TGraphPage()
{
    // The redrawer is reset first so that no tick runs into a page being destroyed; then the
    // filters come off widgets the page does not own.
    redrawer_.reset();
    if (filterPlot_)
        filterPlot_->removeEventFilter(this);
    page_->removeEventFilter(this);
}

void TGraphPage::BuildPrintPanel(QWidget *page)
{
    PrintPanel = Named(new QWidget(page), "PrintPanel");
    auto *row = new QHBoxLayout(PrintPanel);
    row->setContentsMargins(0, 0, 0, 0);
    PrintButton = Named(new QPushButton(Q(Tr(u"Печатать")), PrintPanel), "PrintButton");
    PrintButton->setToolTip(Q(Tr(u"Сразу печатает на принтер!")));
    PrintSetupButton = Named(new QPushButton(Q(Tr(u"Принтер...")), PrintPanel), "PrintSetupButton");
    PrintSetupButton->setToolTip(Q(Tr(u"Выберите и настройте принтер")));
    PrintMinutesEdit = Named(new QSpinBox(PrintPanel), "PrintMinutesEdit");
    // Minutes 0..60 and seconds 1..600, defaulting to 5 s: together they set how much of the
    // record a print covers from the shown page.
    PrintMinutesEdit->setRange(0, 60);
    PrintMinutesEdit->setValue(0);
    PrintSecondsEdit = Named(new QSpinBox(PrintPanel), "PrintSecondsEdit");
    PrintSecondsEdit->setRange(1, 600);
    PrintSecondsEdit->setValue(5);
    auto *secondsLabel = Named(new QLabel(Q(Tr(u"сек., начиная с этой страницы")), PrintPanel), "PrintSecondsLabel");
    // Placeholder text until the first count replaces it.
    PrinterPagesLabel = Named(new QLabel(Q(Tr(u"(30 стр. всего)")), PrintPanel), "PrinterPagesLabel");
    row->addWidget(PrintButton);
    row->addWidget(PrintSetupButton);
    row->addWidget(PrintMinutesEdit);
    row->addWidget(PrintSecondsEdit);
    row->addWidget(secondsLabel);
    row->addWidget(PrinterPagesLabel);
    PrintPanel->hide();

    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    connect(PrintSetupButton, &QPushButton::clicked, this, [this] { PrintSetupButtonClick(); });
    // Each spin box passes itself, so when the plan is capped at the record's end,
    // PrintMinutesEditChange steps that same box back.
    connect(PrintMinutesEdit, &QSpinBox::valueChanged, this, [this] { PrintMinutesEditChange(PrintMinutesEdit); });
    connect(PrintSecondsEdit, &QSpinBox::valueChanged, this, [this] { PrintMinutesEditChange(PrintSecondsEdit); });
}

int TGraphPage::ScreenDpi() const
{
    // The smaller of the two axes is used; a zero or negative value falls back to 96.
    const int dpi = std::min(CGPaintBox->logicalDpiX(), CGPaintBox->logicalDpiY());
    return dpi > 0 ? dpi : 96;
}

void TGraphPage::RebuildView()
{
    const SettingsStore &settings = app_.Settings();
    const AppState &state = app_.State();
    CardiogramSettings &s = view_.settings;
    // Speed is clamped to 5..200 and gain to 5..100, whatever the settings hold; a stored speed of
    // 300 gives 200.
    s.speed = std::clamp(settings.ReadIntSetting(SettingKey::GraphSpeed, SettingDefault::GraphSpeed), 5, 200);
    s.gain = std::clamp(settings.ReadIntSetting(SettingKey::GraphAmpl, SettingDefault::GraphAmpl), 5, 100);
    s.gridColour = settings.ReadIntSetting(SettingKey::GraphGridColor, SettingDefault::GraphGridColor);
    s.lineColour = settings.ReadIntSetting(SettingKey::GraphLineColor, SettingDefault::GraphLineColor);
    s.leadsMask = static_cast<uint32_t>(state.VisibleLeadsMask);
    s.live = state.WorkMode == wmDevice;
    s.hasChestLead = state.HasChestLead;
    s.showRRInsteadOfHR = state.ShowRRInsteadOfHR;
    rateMeter_.SetDetector(state.QrsDetector);
    s.isHuman = state.IsHuman;
    view_.RebuildView();
    // Applied after view_.RebuildView, so that the channels it leaves get the separator.
    ApplyDecimalSeparator();
    RefreshPanels();
}

void TGraphPage::SetDecimalSeparator(char16_t separator)
{
    decimalSeparator_ = separator;
    ApplyDecimalSeparator();
}

void TGraphPage::ApplyDecimalSeparator()
{
    // Zero means no separator has been set, and the grids keep their own until SetDecimalSeparator
    // is called.
    if (decimalSeparator_ == 0)
        return;
    for (G2dGraph *graph : {&graph0_, &graph5_}) {
        // Each graph is locked while its channel grids change. The grid is then marked dirty so
        // that the next Draw renders it again.
        MAutoLock lock(graph->Lock());
        for (int i = 0; i < graph->ChannelCount(); ++i)
            graph->GetChannel(i)->Grid().decimalSeparator = decimalSeparator_;
        graph->MarkGridDirty();
    }
    if (CGPaintBox)
        CGPaintBox->update();
}

void TGraphPage::ApplyGeometry()
{
    // Geometry follows the box's current rect at the screen's DPI.
    view_.ApplyGeometry(G2dTarget(), ScreenDpi(), CGPaintBox->rect());
}

void TGraphPage::ModeChanged()
{
    RebuildView();
    // nullptr: recount the pages without stepping any spin box.
    PrintMinutesEditChange(nullptr);
}

void TGraphPage::ClearGraph()
{
    graph0_.Clear();
    CGPaintBox->update();
}

void TGraphPage::RebuildFilterGraph()
{
    // The colours are read again here, because the filter graph is also rebuilt on its own,
    // without RebuildView.
    view_.settings.gridColour =
        app_.Settings().ReadIntSetting(SettingKey::GraphGridColor, SettingDefault::GraphGridColor);
    view_.settings.lineColour =
        app_.Settings().ReadIntSetting(SettingKey::GraphLineColor, SettingDefault::GraphLineColor);
    view_.BuildFilterGraph();
    // Without a filter plot, the graph is built but gets no geometry.
    if (filterPlot_)
        view_.ApplyFilterGeometry(G2dTarget(), ScreenDpi(), filterPlot_->rect());
}

void TGraphPage::RedrawFilterGraph()
{
    if (!filterPlot_)
        return;
    view_.ApplyFilterGeometry(G2dTarget(), ScreenDpi(), filterPlot_->rect());
    filterPlot_->update();
}

void TGraphPage::GraphTSShow()
{
    // A record opened since the page was last shown brings its own annotations.
    view_.PlaceAnnotationMarkersOnV();
    // The order matters: lay out for the current box size, clear the old picture, redraw the page,
    // then update the paging widgets from the result.
    ApplyGeometry();
    graph0_.Clear();
    view_.ReshowPage();
    view_.UpdatePagination();
    RefreshPanels();
}

void TGraphPage::RefreshPanels()
{
    const bool live = app_.State().WorkMode == wmDevice;
    // Only a viewed record has pages to move through.
    CGScrollPanel->setVisible(app_.State().WorkMode == wmFile);
    StartStopPanel->setVisible(live);
    PrintPanel->setVisible(!live && app_.State().PrinterPresent);
}

void TGraphPage::RefreshInterface(bool linkAlive)
{
    // The view gets the scrolling flag too, besides the check ShowPagination makes itself.
    view_.UpdatePagination(userScrolling_);
    // Without a link the recording buttons go. Printing renders pages of a viewed record only, so
    // the print panel stays away from live work even once the link is lost.
    StartStopPanel->setVisible(linkAlive);
    PrintPanel->setVisible(!linkAlive && app_.State().WorkMode != wmDevice && app_.State().PrinterPresent);
}

void TGraphPage::ShowPagination(const CardiogramPagination &p)
{
    // The flag covers every write below, so the valueChanged handlers ignore them.
    updatingPagination_ = true;
    if (p.moveScrollBar && !userScrolling_) {
        CGScrollBar->setRange(0, p.scrollMax);
        CGScrollBar->setValue(p.scrollPosition);
    }
    // The range is set before the value, so a page beyond the old maximum is not clamped.
    CGPageNumEdit->setRange(1, p.pageCount);
    CGPageNumEdit->setValue(p.currentPage);
    CGPagesLabel->setText(Q(Tr(u"из ") + MString(p.pageCount)));
    updatingPagination_ = false;
    // The pages a print would take depend on where it starts: the page shown. The label is counted
    // again too when something else (the translator's design text) has written over it.
    if (!PrintPanel->isHidden() &&
        (view_.PageStart() != printStartShown_ || PrinterPagesLabel->text() != pagesLabelText_))
        PrintMinutesEditChange(nullptr);
    CGPaintBox->update();
}

bool TGraphPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == page_ && event->type() == QEvent::Show) {
        GraphTSShow();
    } else if (watched == filterPlot_ && filterPlot_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            view_.ApplyFilterGeometry(G2dTarget(), ScreenDpi(), filterPlot_->rect());
        } else if (event->type() == QEvent::Paint) {
            // Paint is consumed by returning true, so the plot's own painting does not cover
            // graph5_'s picture.
            graph5_.Draw(false);
            QPainter painter(filterPlot_);
            MAutoLock lock(graph5_.Lock());
            painter.fillRect(filterPlot_->rect(), Qt::white);
            painter.drawImage(0, 0, graph5_.Picture());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TGraphPage::RedrawTick()
{
    // The filter graph is redrawn only while its plot is visible.
    const bool filterPage = filterPlot_ && filterPlot_->isVisible();
    view_.RedrawTick(filterPage);
    if (filterPage)
        filterPlot_->update();
}

int TGraphPage::PrinterDpi()
{
    // A non-positive resolution means the printer gave no answer; this is logged and the fallback
    // is used.
    const int r = PrinterResolution(*printer_);
    if (r > 0)
        return r;
    app_.AddLogLine(u"Printer is missing? Can't get resolution.");
    return kFallbackPrinterDpi;
}

void TGraphPage::PrintMinutesEditChange(QSpinBox *changed)
{
    // Without a printer or a record there is nothing to count, and the label keeps its previous
    // text.
    if (!app_.State().PrinterPresent || !view_.Record())
        return;
    // Set before planning, because the printable width depends on it; PrintTo sets the same
    // orientation.
    printer_->setPageOrientation(QPageLayout::Landscape);
    const CardiogramPrintPlan plan = PrintPlan(*printer_, PrinterDpi());
    // Remembers which page start this count belongs to, so ShowPagination recounts only when the
    // start moves.
    printStartShown_ = view_.PageStart();
    // When plan.endCapped is set, the box that changed is stepped back by one with its signals
    // blocked, so the step does not call this method again. Example: seconds raised to 31 past the
    // record's end shows 30.
    if (plan.endCapped && changed) {
        const QSignalBlocker quiet(changed);
        changed->setValue(changed->value() - 1);
    }
    // Kept so ShowPagination can tell when something else has written over the label.
    pagesLabelText_ = PagesText(plan.Pages(), false, [this](const MString &text) { return Tr(text); });
    PrinterPagesLabel->setText(pagesLabelText_);
}

CardiogramPrintPlan TGraphPage::PrintPlan(QPrinter &printer, int resolution)
{
    // The plan starts at the page shown and spans the minutes and seconds from the two spin boxes,
    // at the view's speed.
    return PlanPrintFromScreen(view_.PageStart(), view_.FirstTime(), view_.LastTime(),
                               PrintableWidthMm(printer, resolution), view_.settings.speed, PrintMinutesEdit->value(),
                               PrintSecondsEdit->value());
}

void TGraphPage::PrintSetupButtonClick()
{
    // The dialog offers the installed printers and printing to a PDF file.
    QPrintDialog dialog(printer_.get(), window_);
    // PrintToFile lets the user pick PDF output instead of a printer.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.exec();
    // The printer or paper may have changed, so the pages are counted again.
    PrintMinutesEditChange(nullptr);
}

void TGraphPage::PrintButtonClick()
{
    if (!app_.State().PrinterPresent || !view_.Record())
        return;
    // PDF output with no file set yet asks for one, and cancelling stops the print. ".pdf" is
    // appended when missing, compared case-insensitively.
    if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty()) {
        const QString file = QFileDialog::getSaveFileName(window_, Q(Tr(u"Кардиограмма")), ProposedOutputPath("pdf"),
                                                          QStringLiteral("PDF (*.pdf)"));
        if (file.isEmpty())
            return;
        printer_->setOutputFileName(file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? file
                                                                                               : file + ".pdf");
    }
    PrintTo(*printer_);
}

QString TGraphPage::ProposedOutputPath(const char *extension)
{
    // Beside the record and named after it; without a record, on the desktop.
    const QString record = ToQString(app_.State().RecordFileName);
    if (record.isEmpty()) {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return QDir(desktop).filePath(Q(Tr(u"Кардиограмма")) + QLatin1Char('.') + QLatin1String(extension));
    }
    const QFileInfo info(record);
    // completeBaseName keeps everything up to the last dot, so "a.b.ecg" becomes "a.b.pdf" in the
    // same folder.
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QLatin1String(extension));
}

void TGraphPage::PrintWithDialogClick()
{
    if (!app_.State().PrinterPresent || !view_.Record())
        return;
    QPrintDialog dialog(printer_.get(), window_);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // A PDF target without a file gets the proposed path before the dialog opens, so the dialog
    // offers it.
    if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty())
        printer_->setOutputFileName(ProposedOutputPath("pdf"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog may have changed the printer, so the plan is counted again before printing.
    PrintMinutesEditChange(nullptr);
    PrintTo(*printer_);
}

int TGraphPage::PrintTo(QPrinter &printer)
{
    if (!view_.Record())
        return 0;
    printer.setDocName(Q(Tr(u"Кардиограмма")));
    printer.setPageOrientation(QPageLayout::Landscape);
    // Rendering pages moves the view's clock; it is saved here and restored with RestoreScreen
    // once the pages are done.
    const double savedClock = view_.DisplayClock();
    const QString caption = window_ ? window_->windowTitle() : QString();
    int printed = 0;
    // The window is enabled again, and the printing over, whatever happens to the job.
    struct Enable {
        QWidget *w;
        bool &printing;
        ~Enable()
        {
            printing = false;
            if (w)
                w->setEnabled(true);
        }
    } enable{window_, printing_};
    printing_ = true;
    // The main window is disabled for the run; processEvents below also excludes user input.
    if (window_)
        window_->setEnabled(false);
    // The same fallback as PrinterDpi, but for the printer passed in, which need not be printer_.
    int r = PrinterResolution(printer);
    if (r <= 0) {
        app_.AddLogLine(u"Printer is missing? Can't get resolution.");
        r = kFallbackPrinterDpi;
    }
    const CardiogramPrintPlan plan = PrintPlan(printer, r);
    // During the run, the label switches to the "(N стр.)" form.
    pagesLabelText_ = PagesText(plan.Pages(), true, [this](const MString &text) { return Tr(text); });
    PrinterPagesLabel->setText(pagesLabelText_);
    QPainter painter;
    if (painter.begin(&printer)) {
        CardiogramOutput output(view_);
        // The callback puts the current page into the window title and keeps painting going; it
        // returns true every time.
        printed = output.PrintPages(printer, painter, r, plan, [&](int page) {
            if (window_)
                window_->setWindowTitle(caption + Q(Tr(u" - Отправляю на печать стр. ") + MString(page)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        });
        painter.end();
        output.RestoreScreen(savedClock);
    } else {
        // When begin fails, nothing is printed, 0 is returned and the failure is logged in
        // translation.
        app_.LogTranslated(u"Не удалось начать печать");
    }
    // The title is restored whatever the outcome.
    if (window_)
        window_->setWindowTitle(caption);
    return printed;
}

void TGraphPage::PrintAsImageItemClick()
{
    QString file = QFileDialog::getSaveFileName(window_, Q(Tr(u"Сохранить как картинку (PNG)")),
                                                ProposedOutputPath("png"),
                                                QStringLiteral("Portable Network Graphics (*.png)"));
    if (file.isEmpty())
        return;
    // The suffix is added when the name lacks it, compared case-insensitively.
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        file += QStringLiteral(".png");
    // A failure is only logged; the user gets no dialog.
    if (!SavePicture(file))
        app_.AddLogLine(Tr(u"Не удалось сохранить картинку ") + FromQString(file));
}

bool TGraphPage::SavePicture(const QString &path)
{
    const int dpi = ScreenDpi();
    CardiogramOutput output(view_);
    const double clock = view_.DisplayClock();
    // The picture begins where the page on the screen begins.
    const QImage picture = output.Picture(dpi, view_.PageStart());
    output.RestoreScreen(clock);
    // A null image counts as failure without any attempt to save it.
    return !picture.isNull() && picture.save(path, "PNG");
}

void GraphPageHooks::CardiogramModeChanged(WorkModes)
{
    // Each hook forwards only while its page pointer is set; otherwise the notification is
    // dropped.
    if (graphPage_)
        graphPage_->ModeChanged();
}

void GraphPageHooks::RebuildCardiogramView()
{
    if (graphPage_)
        graphPage_->RebuildView();
}

void GraphPageHooks::RebuildFilterGraph()
{
    if (graphPage_)
        graphPage_->RebuildFilterGraph();
}

void GraphPageHooks::RedrawFilterGraph()
{
    if (graphPage_)
        graphPage_->RedrawFilterGraph();
}

void GraphPageHooks::RecomputePrintPages()
{
    if (graphPage_)
        graphPage_->PrintMinutesEditChange(nullptr);
}

void GraphPageHooks::RefreshCardiogramPage(bool linkAlive)
{
    if (graphPage_)
        graphPage_->RefreshInterface(linkAlive);
}

void GraphPageHooks::PatientKindChanged(bool)
{
    if (graphPage_)
        graphPage_->RebuildView();
}

void GraphPageHooks::ClearViewStatusText()
{
    // The status text is cleared by setting an empty one.
    if (graphPage_)
        graphPage_->View().SetStatusText(MString());
}

void GraphPageHooks::ApplyViewGeometry()
{
    // The box takes its geometry at every resize already; laying the view out again here would
    // wipe the last picture, which a disconnect leaves to be looked at. It is only shown again.
    if (graphPage_)
        graphPage_->CGPaintBox->update();
}

void GraphPageHooks::ClearAnnotations()
{
    if (annotations_) {
        annotations_->Clear();
        // Value is reset to an empty variant as well as cleared, and the markers are placed again,
        // so the view drops the old ones.
        annotations_->Value = MVariant();
    }
    if (graphPage_)
        graphPage_->View().PlaceAnnotationMarkersOnV();
}

void GraphPageHooks::ClearLiveCardiogram()
{
    if (graphPage_)
        graphPage_->ClearGraph();
}

void GraphPageHooks::CloseHelpWindow()
{
    // The help window is the window's child once the secondary windows exist.
    QWidget *window = graphPage_ ? graphPage_->Window() : nullptr;
    // The help window is found by object name among the window's descendants. dynamic_cast yields
    // null for a widget of another type, and then nothing happens.
    if (auto *help = window ? dynamic_cast<TCGHelpForm *>(window->findChild<QWidget *>(QStringLiteral("CGHelpForm"))) : nullptr)
        help->Controller().PageChanged();
}

void GraphPageHooks::StopAboutAnimation()
{
    QWidget *window = graphPage_ ? graphPage_->Window() : nullptr;
    // Same lookup for the about page, by its object name; only a TAboutPage is told to stop.
    if (auto *about = window ? dynamic_cast<TAboutPage *>(window->findChild<QWidget *>(QStringLiteral("AboutPB"))) : nullptr)
        about->StopAnimation();
}

void GraphPageHooks::ShowContourPage()
{
    // The contour hooks forward the same way, only while contourPage_ is set.
    if (contourPage_)
        contourPage_->AnalyzeTSShow();
}

void GraphPageHooks::RebuildContourPage()
{
    if (contourPage_)
        contourPage_->RebuildPageGraphs();
}

void GraphPageHooks::RefreshContourPage(bool pageActive)
{
    if (contourPage_)
        contourPage_->RefreshInterface(pageActive);
}
