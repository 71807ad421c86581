/*
 * Turns the contour analysis into paper output. FillContourReport gets an RTF report from the
 * controller, reads it into a Qt document and indents it. AppendReportAdditions adds the extra
 * runs after it. PrintContourAnalysis drives one print job: the graphs go on a landscape sheet
 * while the graphs are in printing mode, then the report is laid out to the printer's page size
 * and drawn slice by slice on portrait pages. The controller's print indent and the graphs' screen
 * layout are put back at the end.
 */
#include "forms/contour_print.h"

#include "forms/qt_text.h"
#include "graph/cardiogram_print.h"
#include "rtf/documentrun.h"
#include "rtf/rtfreader.h"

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

// Red sits in the lowest byte: 0x00FF8040 gives red 64, green 128, blue 255.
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
        // Paragraphs inside a table cell are skipped, so cell layout from the RTF stays as read.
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

bool FillContourReport(QTextDocument &document, ContourController &controller, const MString &helpFolder,
                       const MString &chestLabel, int indent, QString &why)
{
    std::string rtf;
    MString error;
    // The controller fills the report template into `rtf`; on failure its error text becomes `why`
    // and the document is left as it was.
    if (!controller.MakeReport(helpFolder, chestLabel, rtf, error)) {
        why = ToQString(error);
        return false;
    }
    // The first read goes into a scratch document, so a read failure leaves `document` untouched.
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
    // This also runs when `indent` is 0, which sets the margins and first-line indent of every
    // paragraph outside a table to zero.
    IndentAll(document, indent);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertBlock();
    end.insertText(QStringLiteral(" "));
    // On success `why` still carries the reader's message, which may be empty.
    why = result.message;
    return true;
}

void AppendReportAdditions(QTextDocument &document, const ReportAdditionalInfo &info, const SignalHost *host)
{
    for (const ReportRun &run : ReportAdditionalRuns(info, host))
        AppendRun(document, ToQString(run.text), run.newLine, run.size, FromBgr(run.colour), run.bold,
                  AlignmentOf(run.alignment));
}

int PrintContourAnalysis(const ContourPrintJob &job, QString &why)
{
    // Every pointer is needed: the graphs page, the controller's print indent and host, and the
    // report that gets the additions.
    if (!job.printer || !job.graphs || !job.controller || !job.report) {
        why = QStringLiteral("nothing to print");
        return 0;
    }
    QPrinter &printer = *job.printer;
    auto tr = [&job](const char16_t *text) { return ToQString(job.controller->Translate(MString(text))); };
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
    // The graphs page is drawn at the printer's resolution, with the controller's print indent in
    // force for the report made during printing.
    if (job.onGraphsPage)
        job.onGraphsPage();
    job.controller->SetPrintIndent(kPrintIndent);
    ContourSheet sheet(*job.graphs);
    job.graphs->SetPrinting(true);
    sheet.Draw(painter, QSize(printer.width(), printer.height()), resolution);
    job.graphs->SetPrinting(false);

    // The report the analysis just made, with the additions, on portrait pages.
    if (job.onReport)
        job.onReport();
    AppendReportAdditions(*job.report, job.additions, job.controller->Host());
    printer.setPageOrientation(QPageLayout::Portrait);
    // The landscape graphs page counts as page 1. If the printer refuses a new page, the result is
    // 1 and `why` is set.
    int pages = 1;
    if (!printer.newPage()) {
        why = QStringLiteral("the printer refused a new page");
    } else {
        // The clone takes the printer paint device and page size, so the caller's report keeps its
        // screen layout.
        std::unique_ptr<QTextDocument> document(job.report->clone());
        // The layout scales the document's pixel lengths to the printer's resolution itself.
        document->documentLayout()->setPaintDevice(&printer);
        const QSizeF body(printer.width(), printer.height());
        document->setPageSize(body);
        const int count = document->pageCount();
        for (int p = 0; p < count; ++p) {
            if (p > 0 && !printer.newPage())
                break;
            painter.save();
            // Page p shows the document band that starts at p times the page height. With a height
            // of 3000, page 2 draws y 6000 to 9000 at the top of the sheet.
            painter.translate(0, -p * body.height());
            document->drawContents(&painter, QRectF(QPointF(0, p * body.height()), body));
            painter.restore();
            ++pages;
        }
    }
    painter.end();
    job.controller->SetPrintIndent(0);
    // The indent is reset and the screen layout restored even after a refused page, because both
    // steps follow painter.end() on every path past begin().
    sheet.RestoreScreen(job.relayout);
    return pages;
}
