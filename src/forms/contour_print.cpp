#include "forms/contour_print.h"

#include "forms/qt_text.h"
#include "graph/cardiogram_print.h"
#include "rtf/documentrun.h"
#include "rtf/rtfreader.h"
#include "signal/signalhost.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

constexpr int kScreenDpi = 96;

QColor FromBgr(uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

Qt::Alignment AlignmentOf(ReportRun::Alignment a)
{
    switch (a) {
    case ReportRun::Center:
        return Qt::AlignHCenter;
    case ReportRun::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// The first-line, left and right indents of every paragraph outside the tables (a table's cells
// keep their own layout).
void IndentAll(QTextDocument &document, double indent)
{
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        QTextCursor cursor(b);
        if (cursor.currentTable())
            continue;
        QTextBlockFormat format = b.blockFormat();
        format.setLeftMargin(indent);
        format.setRightMargin(indent);
        format.setTextIndent(indent);
        cursor.setBlockFormat(format);
    }
}

} // namespace

std::array<QRect, ContourGraphs::kGraphCount> ContourSheetRects(QSize size)
{
    const double w = size.width(), h = size.height();
    auto rect = [](double l, double t, double r, double b) {
        const int left = static_cast<int>(std::trunc(l)), top = static_cast<int>(std::trunc(t));
        return QRect(left, top, static_cast<int>(std::trunc(r)) - left, static_cast<int>(std::trunc(b)) - top);
    };
    std::array<QRect, ContourGraphs::kGraphCount> rects;
    rects[ContourGraphs::LeadPanel1] = rect(0, 0, 0.3 * w, 0.7 * h);
    rects[ContourGraphs::LeadPanel2] = rect(0.3 * w, 0, 0.6 * w, 0.7 * h);
    rects[ContourGraphs::FragmentGraph] = rect(0, 0.7 * h, w, h);
    rects[ContourGraphs::ComplexGraph] = rect(0.6 * w, 0, w, 0.7 * h);
    return rects;
}

bool FillContourReport(QTextDocument &document, ContourController &controller, const MString &helpFolder,
                       const MString &chestLabel, int indent, QString &why)
{
    std::string rtf;
    MString error;
    if (!controller.MakeReport(helpFolder, chestLabel, rtf, error)) {
        why = ToQString(error);
        return false;
    }
    QTextDocument read;
    const RtfReadResult result = RtfReader::Read(QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())), read);
    if (!result.ok) {
        why = result.message;
        return false;
    }
    RtfReader::Read(QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())), document);
    if (indent > 0) {
        QTextCursor start(&document);
        start.movePosition(QTextCursor::Start);
        for (int i = 0; i < 3; ++i)
            start.insertBlock();
    }
    IndentAll(document, indent);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertBlock();
    end.insertText(QStringLiteral(" "));
    why = result.message;
    return true;
}

void AppendReportAdditions(QTextDocument &document, const ReportAdditionalInfo &info, const SignalHost *host)
{
    for (const ReportRun &run : ReportAdditionalRuns(info, host))
        AppendRun(document, ToQString(run.text), run.newLine, run.size, FromBgr(run.colour), run.bold,
                  AlignmentOf(run.alignment));
}

ContourSheet::ContourSheet(ContourGraphs &graphs, ContourController &controller)
    : graphs_(graphs), controller_(controller)
{
}

void ContourSheet::Draw(QPainter &painter, QSize size, int pixelsPerInch)
{
    if (!lent_) {
        handPlaced_ = graphs_.FreezeMarkers();
        lent_ = true;
    }
    std::array<G2dTarget, ContourGraphs::kGraphCount> targets;
    targets.fill(G2dTarget(&painter));
    graphs_.LayOut(ContourSheetRects(size), targets, pixelsPerInch);
    graphs_.ScrollTo(graphs_.ScrollPosition());
}

void ContourSheet::RestoreScreen(const std::function<void()> &relayout)
{
    if (!lent_)
        return;
    lent_ = false;
    graphs_.SetPrinting(false);
    graphs_.ThawMarkers(handPlaced_);
    std::array<G2dTarget, ContourGraphs::kGraphCount> none;
    if (relayout) {
        relayout();
    } else {
        // Off the canvas that is going away.
        std::array<QRect, ContourGraphs::kGraphCount> rects;
        for (size_t i = 0; i < rects.size(); ++i)
            rects[i] = graphs_.GraphOf(static_cast<ContourGraphs::Graph>(i)).RequestedRect();
        graphs_.LayOut(rects, none, kScreenDpi);
    }
}

QImage ContourPicture(ContourGraphs &graphs, ContourController &controller, int pixelsPerInch,
                      const std::function<void()> &relayout)
{
    QImage picture(kContourPictureWidth, kContourPictureHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const int dotsPerMeter = static_cast<int>(std::lround(pixelsPerInch / 0.0254));
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    ContourSheet sheet(graphs, controller);
    {
        QPainter painter(&picture);
        sheet.Draw(painter, picture.size(), pixelsPerInch);
    }
    sheet.RestoreScreen(relayout);
    return picture;
}

int PrintContourAnalysis(const ContourPrintJob &job, QString &why)
{
    if (!job.printer || !job.graphs || !job.controller || !job.report) {
        why = QStringLiteral("nothing to print");
        return 0;
    }
    QPrinter &printer = *job.printer;
    auto tr = [&job](const char16_t *text) {
        return ToQString(job.host ? job.host->Translate(MString(text)) : MString(text));
    };
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(tr(u"Кардиограмма - ") + ToQString(job.additions.patientName));
    const int resolution = PrinterResolution(printer);
    if (resolution <= 0) {
        why = QStringLiteral("the printer's resolution cannot be read");
        return 0;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        why = QStringLiteral("the print job could not be started");
        return 0;
    }
    if (job.onPage)
        job.onPage(1);
    job.controller->SetPrintIndent(kPrintIndent);
    ContourSheet sheet(*job.graphs, *job.controller);
    job.graphs->SetPrinting(true);
    sheet.Draw(painter, QSize(printer.width(), printer.height()), resolution);
    job.graphs->SetPrinting(false);

    // The report the analysis just made, with the additions, on portrait pages.
    AppendReportAdditions(*job.report, job.additions, job.host);
    printer.setPageOrientation(QPageLayout::Portrait);
    int pages = 1;
    if (!printer.newPage()) {
        why = QStringLiteral("the printer refused a new page");
    } else {
        std::unique_ptr<QTextDocument> document(job.report->clone());
        // The layout scales the document's pixel lengths to the printer's resolution itself.
        document->documentLayout()->setPaintDevice(&printer);
        const QSizeF body(printer.width(), printer.height());
        document->setPageSize(body);
        const int count = document->pageCount();
        for (int p = 0; p < count; ++p) {
            if (p > 0 && !printer.newPage())
                break;
            if (job.onPage)
                job.onPage(pages + 1);
            painter.save();
            painter.translate(0, -p * body.height());
            document->drawContents(&painter, QRectF(QPointF(0, p * body.height()), body));
            painter.restore();
            ++pages;
        }
    }
    painter.end();
    job.controller->SetPrintIndent(0);
    sheet.RestoreScreen(job.relayout);
    return pages;
}
