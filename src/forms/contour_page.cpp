/*
 * Builds and runs the contour-analysis page. CAPanel is laid out by hand into lead, complex and
 * fragment group boxes. Each of the four TContourPaintBox widgets shows one picture of
 * ContourGraphs and passes mouse input to it through std::function hooks. graphs_ calls back
 * onDrawn to repaint and onReportDue to rewrite the report. The result window is owned here and
 * follows the page's activity. Printing and picture saving lend the graphs away, and printing_
 * keeps layouts off until they come back.
 */
#include "forms/contour_page.h"

#include "app/app_version.h"
#include "forms/ca_diagnose_form.h"
#include "forms/checked_combo_box.h"
#include "forms/contour_print.h"
#include "forms/main_form.h"
#include "forms/qt_text.h"
#include "forms/rtf_help_file.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {


// Pixels a group box's frame and title take from its inside.
constexpr int kBoxFrame = 4;
constexpr int kBoxTitle = 18;

} // namespace

// The box paints every pixel itself, so Qt need not erase it first. Mouse tracking sends moves
// without a pressed button to onMove too.
TContourPaintBox::TContourPaintBox(G2dGraph &graph, QWidget *parent) : QWidget(parent), graph_(graph)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TContourPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    MAutoLock lock(graph_.Lock());
    // While the graph is lent to a printer its picture is not the screen's.
    if (graph_.RequestedRect().size() == size())
        painter.drawImage(0, 0, graph_.Picture());
}

void TContourPaintBox::mousePressEvent(QMouseEvent *event)
{
    // Only the x position goes to the hook.
    if (onPress)
        onPress(event->button(), event->position().toPoint().x());
    QWidget::mousePressEvent(event);
}

void TContourPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    if (onMove)
        onMove(event->buttons(), event->position().toPoint().x());
    QWidget::mouseMoveEvent(event);
}

void TContourPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (onRelease)
        onRelease(event->button(), event->position().toPoint().x());
    QWidget::mouseReleaseEvent(event);
}

void TContourPaintBox::contextMenuEvent(QContextMenuEvent *event)
{
    // The event is not passed on, so without a hook a right click shows nothing.
    if (onContextMenu)
        onContextMenu(event->globalPos());
}

// delayedResize_ gets LayOutPanel and the application's task manager; CAPanelResize hands it each
// resize of CAPanel.
TContourPage::TContourPage(TMainForm &form, QWidget *parent)
    : QWidget(parent), form_(form), host_(form.App()), model_(&host_), graphs_(model_),
      delayedResize_([this] { LayOutPanel(); }, form.App().TaskManager()), result_(std::make_unique<TCADiagnoseForm>(&form))
{
    setObjectName(QStringLiteral("ContourPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    top->addWidget(Named(new QLabel(Tr(u"Отведение маркировки"), this), "CAMarkingLeadLabel"));
    CAMarkingLeadCB = Named(new TCheckedComboBox(this), "CAMarkingLeadCB");
    top->addWidget(CAMarkingLeadCB);
    CAMessageLabel = Named(new QLabel(this), "CAMessageLabel");
    CAMessageLabel->setStyleSheet(QStringLiteral("color: #B00000"));
    top->addWidget(CAMessageLabel, 1);
    column->addLayout(top);

    CAPanel = Named(new QWidget(this), "CAPanel");
    // The page filters CAPanel's events to catch its resizes.
    CAPanel->installEventFilter(this);
    column->addWidget(CAPanel, 1);
    CALeadsGB = Named(new QGroupBox(Tr(u"Отведения"), CAPanel), "CALeadsGB");
    CAComplexGB = Named(new QGroupBox(CAPanel), "CAComplexGB");
    CAScrollGB = Named(new QGroupBox(Tr(u"Выбор фрагмента"), CAPanel), "CAScrollGB");
    CALeadPB1 = Named(new TContourPaintBox(graphs_.GraphOf(ContourGraphs::LeadPanel1), CALeadsGB), "CALeadPB1");
    CALeadPB2 = Named(new TContourPaintBox(graphs_.GraphOf(ContourGraphs::LeadPanel2), CALeadsGB), "CALeadPB2");
    CAComplexPB = Named(new TContourPaintBox(graphs_.GraphOf(ContourGraphs::ComplexGraph), CAComplexGB), "CAComplexPB");
    CAScrollPB = Named(new TContourPaintBox(graphs_.GraphOf(ContourGraphs::FragmentGraph), CAScrollGB), "CAScrollPB");
    CAScrollPB->setToolTip(Tr(u"Левая кнопка мыши - выбор фрагмента, правая - его ширина"));
    CAComplexPB->setToolTip(Tr(u"Перетащите маркер левой кнопкой мыши"));
    CAScrollBar = Named(new QScrollBar(Qt::Horizontal, CAScrollGB), "CAScrollBar");
    // This range holds until AnalyzeTSShow sets the one from graphs_.
    CAScrollBar->setRange(0, 2);

    ResetMarkersPopupMenu = Named(new QMenu(this), "ResetMarkersPopupMenu");
    ResetMarkersItem = Named(ResetMarkersPopupMenu->addAction(Tr(u"Расставить маркеры автоматически")), "ResetMarkersItem");
    PrintAsImageItem = Named(ResetMarkersPopupMenu->addAction(Tr(u"Сохранить как картинку (PNG)")), "CAPrintAsImageItem");
    connect(ResetMarkersItem, &QAction::triggered, this, [this] { ResetMarkersItemClick(); });
    connect(PrintAsImageItem, &QAction::triggered, this, [this] { PrintAsImageItemClick(); });

    connect(CAScrollBar, &QScrollBar::valueChanged, this, [this](int v) { CAScrollBarChange(v); });
    CAScrollPB->onPress = [this](Qt::MouseButton b, int x) {
        // A left button picks the fragment and a right one sets its width. The move hook passes
        // both buttons as they are held.
        graphs_.FragmentMouseDown(b == Qt::LeftButton, b == Qt::RightButton, x);
    };
    CAScrollPB->onMove = [this](Qt::MouseButtons b, int x) {
        graphs_.FragmentMouseMove(b & Qt::LeftButton, b & Qt::RightButton, x);
    };
    CAScrollPB->onRelease = [this](Qt::MouseButton, int) {
        // The release also refreshes the message, because the new fragment may run past the
        // record.
        graphs_.FragmentMouseUp();
        UpdateMessage();
    };
    CAComplexPB->onPress = [this](Qt::MouseButton b, int x) { graphs_.ComplexMouseDown(b == Qt::LeftButton, x); };
    CAComplexPB->onMove = [this](Qt::MouseButtons b, int x) { graphs_.ComplexMouseMove(b & Qt::LeftButton, x); };
    CAComplexPB->onRelease = [this](Qt::MouseButton b, int) { graphs_.ComplexMouseUp(b == Qt::LeftButton); };
    // The complex box and both lead boxes share one menu: automatic markers and PNG export.
    CAComplexPB->onContextMenu = [this](const QPoint &at) { ResetMarkersPopupMenu->popup(at); };
    for (TContourPaintBox *box : {CALeadPB1, CALeadPB2})
        box->onContextMenu = [this](const QPoint &at) { ResetMarkersPopupMenu->popup(at); };

    graphs_.onDrawn = [this] { UpdateBoxes(); };
    // A due report uses the controller's print indent; showing the page makes one with indent 0.
    graphs_.onReportDue = [this] { MakeReport(model_.controller.PrintIndent()); };

    result_->onPrint = [this] { PrintAnalysis(); };
    result_->onPrinterSetup = [this] { form_.GraphPage().PrintSetupButtonClick(); };
    result_->onShowMatrixTab = [this] { form_.Controller().ShowMatrixTabClick(); };
}

TContourPage::~TContourPage()
{
    // The hooks capture this page, so they are emptied before its members go.
    graphs_.onDrawn = nullptr;
    graphs_.onReportDue = nullptr;
}

QString TContourPage::Tr(const char16_t *text) const
{
    return ToQString(form_.App().Translate(MString(text)));
}

int TContourPage::ScreenDpi() const
{
    // The smaller of the two axes counts; 96 is used when Qt reports no positive value.
    const int dpi = std::min(logicalDpiX(), logicalDpiY());
    return dpi > 0 ? dpi : 96;
}

void TContourPage::SetRecord(RecordSource *record)
{
    model_.SetRecord(record);
}

void TContourPage::UpdateBoxes()
{
    for (QWidget *box : {static_cast<QWidget *>(CALeadPB1), static_cast<QWidget *>(CALeadPB2),
                         static_cast<QWidget *>(CAComplexPB), static_cast<QWidget *>(CAScrollPB)})
        box->update();
}

// Copies the current state and the cardiogram view into graphs_.look: the marking lead, RR or
// rate, speed, gain, colours, patient name and annotations. It also hands the chest-lead and
// detector choices to the controller, so a build reflects the current settings. The patient name
// is empty when the view has no recordFields source.
void TContourPage::TakeLook()
{
    const AppState &state = form_.App().State();
    const CardiogramSettings &s = form_.GraphPage().View().settings;
    ContourLook &look = graphs_.look;
    look.markingLead = state.CAMarkingLead;
    look.showRR = state.ShowRRInsteadOfHR;
    look.speed = s.speed;
    look.gain = s.gain;
    look.gridColour = s.gridColour;
    look.lineColour = s.lineColour;
    const auto &fields = form_.GraphPage().View().recordFields;
    look.patientName = fields ? fields().name : MString();
    look.annotations = form_.GraphPage().View().annotations;
    Controller().SetHasChestLead(state.HasChestLead);
    Controller().SetQrsDetector(state.QrsDetector);
}

void TContourPage::LoadRules()
{
    // The window's one rule base (delivered, the user's over it, or a loaded file, as the editor
    // left it), taken again whenever it changed.
    DiagnosisDatabases &rules = form_.Controller().Diagnoses();
    // The matrix root is copied only when the rule base's revision differs from the one taken
    // last.
    if (rules.Revision() == rulesRevision_)
        return;
    rulesRevision_ = rules.Revision();
    model_.matrix.Root() = rules.Matrix().Root();
}

void TContourPage::RebuildPageGraphs()
{
    TakeLook();
    LoadRules();
    graphs_.BuildPageGraphs();
    CAComplexGB->setTitle(ToQString(model_.LeadName(graphs_.look.markingLead, true)));
    // The fragment is scrolled to again only on a page that is shown and visible; otherwise the
    // next AnalyzeTSShow does it.
    if (shown_ && isVisible())
        CAScrollBarChange(CAScrollBar->value());
}

void TContourPage::AnalyzeTSShow()
{
    shown_ = true;
    RebuildPageGraphs();
    QString why;
    // The help tab is refilled from HelpFolder on every show.
    LoadRtfHelpFile(*result_->HelpRichEdit, form_.App().State().HelpFolder + u"CAMainHelp.rtf", why);
    LayOutPanel();
    const ContourGraphs::ScrollRange range = graphs_.ScrollBarRange();
    {
        // setRange may clamp the value and emit valueChanged. With signals blocked, the scroll
        // happens once, just below, at the final value.
        const QSignalBlocker quiet(CAScrollBar);
        CAScrollBar->setRange(range.first, range.last);
    }
    CAScrollBarChange(CAScrollBar->value());
    result_->DiagnoseRichEdit->clear();
    MakeReport(0);
    // Showing does the refresh, so the pending mark set by RefreshInterface is cleared.
    model_.controller.SetRefreshPending(false);
}

void TContourPage::CAScrollBarChange(int position)
{
    // Without a record nothing changes: loaded_ and the message stay as they were.
    if (!model_.HasRecord())
        return;
    loaded_ = graphs_.ScrollTo(position);
    UpdateMessage();
}

void TContourPage::UpdateMessage()
{
    const G2dSelection s = graphs_.Selection();
    // The checks run in order. First come a missing record, a fragment that did not load, or a
    // selection with a channel whose span falls outside the record (x 1000 and width 500 are
    // checked as 1000 to 1500). Then comes a fragment without a complex. Otherwise the label is
    // cleared.
    if (!model_.HasRecord() || !loaded_ || (s.channel >= 0 && model_.FragmentOutsideRecord(s.x, s.x + s.width)))
        ShowMessage(Tr(u"Запись короче выбранного фрагмента: выберите другой фрагмент или другую запись"));
    else if (!graphs_.HasComplex())
        ShowMessage(Tr(u"Из этого фрагмента не удалось построить комплекс: выберите другой"));
    else
        ShowMessage(QString());
}

void TContourPage::ShowMessage(const QString &text)
{
    CAMessageLabel->setText(text);
}

QString TContourPage::Message() const
{
    return CAMessageLabel->text();
}

void TContourPage::ResetMarkersItemClick()
{
    graphs_.ResetMarkers();
}

bool TContourPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only CAPanel's resizes are acted on; every event still goes on to QWidget.
    if (watched == CAPanel && event->type() == QEvent::Resize)
        CAPanelResize();
    return QWidget::eventFilter(watched, event);
}

void TContourPage::CAPanelResize()
{
    // The layout is not done here; the resize is handed to delayedResize_, which runs LayOutPanel.
    delayedResize_.Resized();
}

void TContourPage::LayOutPanel()
{
    // The graphs are on the printer's page until the printout gives them back.
    if (printing_)
        return;
    ++layouts_;
    const int pw = CAPanel->width(), ph = CAPanel->height();
    // Take an 800 by 500 panel. The lead box is 395 by 295, and the complex box starts at x 405
    // and is 390 wide. The fragment box sits at y 305 and is 790 by 190. The minimums keep every
    // size positive on a tiny panel.
    const int leadsW = std::max(static_cast<int>(pw * 0.5) - 5, 20);
    const int topH = std::max(static_cast<int>(ph * 0.6) - 5, 20);
    CALeadsGB->setGeometry(5, 5, leadsW, topH);
    CAComplexGB->setGeometry(5 + leadsW + 5, 5, std::max(static_cast<int>(pw * 0.5) - 10, 20), topH);
    CAScrollGB->setGeometry(5, 5 + topH + 5, std::max(pw - 10, 20), std::max(static_cast<int>(ph * 0.4) - 10, 30));

    // The paint boxes start below the group box title; with topH 295 they are 273 high.
    const int innerTop = kBoxTitle, innerH = std::max(topH - kBoxTitle - kBoxFrame, 10);
    CAComplexPB->setGeometry(5, innerTop, std::max(CAComplexGB->width() - 10, 10), innerH);
    const int half = std::max((CALeadsGB->width() - 2 * kBoxFrame) / 2, 10);
    // Each lead box takes half the lead group's inside less 7.5 pixels: (395 - 8) / 2 = 193 gives
    // 185 wide, with the second box at x 195.
    const int boxW = std::max(static_cast<int>(std::trunc(half - 7.5)), 10);
    CALeadPB1->setGeometry(5, innerTop, boxW, innerH);
    CALeadPB2->setGeometry(boxW + 10, innerTop, boxW, innerH);
    const int barH = CAScrollBar->sizeHint().height();
    const int scrollH = std::max(CAScrollGB->height() - kBoxTitle - kBoxFrame - barH, 10);
    CAScrollPB->setGeometry(5, innerTop, std::max(CAScrollGB->width() - 10, 10), scrollH);
    CAScrollBar->setGeometry(5, innerTop + scrollH, std::max(CAScrollGB->width() - 10, 10), barH);

    // Each graph gets its box's rectangle in the box's own coordinates.
    std::array<QRect, ContourGraphs::kGraphCount> rects;
    rects[ContourGraphs::LeadPanel1] = QRect(QPoint(0, 0), CALeadPB1->size());
    rects[ContourGraphs::LeadPanel2] = QRect(QPoint(0, 0), CALeadPB2->size());
    rects[ContourGraphs::FragmentGraph] = QRect(QPoint(0, 0), CAScrollPB->size());
    rects[ContourGraphs::ComplexGraph] = QRect(QPoint(0, 0), CAComplexPB->size());
    graphs_.LayOut(rects, {}, ScreenDpi());
    // Once the page has been shown, the fragment is scrolled to again so it is drawn at the new
    // size.
    if (shown_)
        CAScrollBarChange(CAScrollBar->value());
    UpdateBoxes();
}

void TContourPage::MakeReport(int indent)
{
    QString why;
    // The report is written straight into the result window's document.
    const bool made = FillContourReport(*result_->DiagnoseRichEdit->document(), model_.controller,
                                        form_.App().State().HelpFolder, graphs_.ChestLabel(), indent, why);
    // A failure is logged with the reason FillContourReport gave.
    if (!made)
        form_.App().AddLogLine(form_.App().Translate(u"Отчет контурного анализа не составлен: ") + FromQString(why));
    else
        result_->DiagnoseRichEdit->moveCursor(QTextCursor::Start); // the conclusion first

}

void TContourPage::RefreshInterface(bool pageActive)
{
    // An active page shows the result window and marks a refresh pending. An inactive page hides
    // the window and keeps its state for the next show.
    if (pageActive) {
        result_->ShowBesideMain();
        model_.controller.SetRefreshPending(true);
    } else {
        result_->HideKeepingState();
    }
}

int TContourPage::PrintAnalysis()
{
    // Returns zero pages when no printer is present or no record is open.
    if (!form_.App().State().PrinterPresent || !model_.HasRecord())
        return 0;
    QPrinter &printer = form_.GraphPage().Printer();
    // PDF output with no file name asks for one, and a cancel prints nothing. The name then stays
    // on the shared printer, so later prints write to it without asking.
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        const QString file = QFileDialog::getSaveFileName(&form_, Tr(u"Контурный анализ"),
                                                          form_.GraphPage().ProposedOutputPath("pdf"),
                                                          QStringLiteral("PDF (*.pdf)"));
        if (file.isEmpty())
            return 0;
        // ".pdf" is added unless the name already ends with it in any case: "report" becomes
        // "report.pdf", while "A.PDF" stays.
        printer.setOutputFileName(file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? file : file + ".pdf");
    }
    return PrintAnalysisTo(printer);
}

int TContourPage::PrintAnalysisTo(QPrinter &printer)
{
    const QString caption = form_.windowTitle();
    // The main form is disabled for the printout; its title carries the progress and is restored
    // afterwards.
    form_.setEnabled(false);
    ContourPrintJob job;
    job.printer = &printer;
    job.graphs = &graphs_;
    job.controller = &model_.controller;
    job.report = result_->DiagnoseRichEdit->document();
    const auto &fields = form_.GraphPage().View().recordFields;
    if (fields) {
        const CardiogramRecordInfo info = fields();
        job.additions.patientName = info.name;
        job.additions.recordDate = info.date;
        job.additions.lowPassPreset = info.filterPreset;
    }
    if (auto *notes = form_.findChild<QPlainTextEdit *>(QStringLiteral("FileNotesMemo")))
        job.additions.notes = FromQString(notes->toPlainText());
    job.additions.currentDateTime = FromQString(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    job.additions.versionText = AppVersionText();
    job.additions.webAddress = MString(kMakerWebAddress);
    // relayout clears printing_ first, or LayOutPanel would return at once.
    job.relayout = [this] {
        printing_ = false;
        LayOutPanel();
    };
    job.onGraphsPage = [this, caption] {
        form_.setWindowTitle(caption + Tr(u" - Отправляю на печать стр. ") + QString::number(1));
        // Non-input events are processed so the new title shows while printing runs; user input is
        // held off.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    job.onReport = [this, caption] {
        form_.setWindowTitle(caption + Tr(u" - Печатаю..."));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QString why;
    // printing_ covers the whole job, so layouts asked for during processEvents are skipped.
    printing_ = true;
    const int pages = PrintContourAnalysis(job, why);
    printing_ = false;
    if (pages == 0)
        form_.App().AddLogLine(form_.App().Translate(u"Контурный анализ не напечатан: ") + FromQString(why));
    form_.setWindowTitle(caption);
    form_.setEnabled(true);
    // Returns the number of pages printed; a count of 0 has been logged with its reason.
    return pages;
}

bool TContourPage::SavePicture(const QString &path)
{
    // ContourPicture gets LayOutPanel as its way to lay the screen out again.
    const QImage picture = ContourPicture(graphs_, ScreenDpi(), [this] { LayOutPanel(); });
    // Returns false when the PNG cannot be written.
    return picture.save(path, "PNG");
}

void TContourPage::PrintAsImageItemClick()
{
    const QString file = QFileDialog::getSaveFileName(&form_, Tr(u"Сохранить как картинку (PNG)"),
                                                      form_.GraphPage().ProposedOutputPath("png"),
                                                      QStringLiteral("Portable Network Graphics (*.png)"));
    // A cancelled dialog saves nothing, and a failed save is logged with the file name.
    if (file.isEmpty())
        return;
    if (!SavePicture(file))
        form_.App().AddLogLine(form_.App().Translate(u"Не удалось записать картинку ") + FromQString(file));
}
