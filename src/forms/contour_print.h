#pragma once
// The contour page on paper: the report as a document with its indent, and the whole printout: a
// landscape page of the graphs followed by the report on portrait pages.

#include "app/contour_controller.h"
#include "graph/contour_sheet.h"

#include <QString>

#include <functional>

class QPrinter;
class QTextDocument;
class SignalHost;

// The maker's web address in the report's footer.
inline constexpr char16_t kMakerWebAddress[] = u"www.corvanta.example";
// The report's indent while printing, in the document's units (pixels of the screen).
inline constexpr int kPrintIndent = 50;

// The report of the last analysis as `document` shows it: read from the filled template, every
// paragraph indented by `indent` (three empty lines first when it is above 0) and one line holding
// a space at the end. False, leaving the document as it was, when no report could be made.
bool FillContourReport(QTextDocument &document, ContourController &controller, const MString &helpFolder,
                       const MString &chestLabel, int indent, QString &why);

// The block of additional information after a printed report.
void AppendReportAdditions(QTextDocument &document, const ReportAdditionalInfo &info, const SignalHost *host);

struct ContourPrintJob {
    QPrinter *printer = nullptr;
    ContourGraphs *graphs = nullptr;
    ContourController *controller = nullptr;
    // The report the graphs' onReportDue fills while printing; the additions are appended to it.
    QTextDocument *report = nullptr;
    ReportAdditionalInfo additions;
    // Lays the graphs out on the screen again; none where there is no screen.
    std::function<void()> relayout;
    // Before the graphs' page goes to the printer, and once more before the report's pages, e.g.
    // for the window caption.
    std::function<void()> onGraphsPage;
    std::function<void()> onReport;
};

// The graphs on a landscape page, then the report with its additions on portrait pages, in one
// job. Returns the pages printed; 0 with `why` when nothing could be printed.
int PrintContourAnalysis(const ContourPrintJob &job, QString &why);
