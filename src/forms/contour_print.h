#pragma once
// The contour page on paper and in pictures: the four graphs lent to another canvas (a picture, a
// printer or PDF page) in four areas, then given back; the report as a document with its indent,
// and the whole printout: a landscape page of the graphs followed by the report on portrait pages.

#include "contour/diagnose_report.h"
#include "forms/contour_graphs.h"

#include <QImage>
#include <QString>

#include <array>
#include <functional>

class QPainter;
class QPrinter;
class QTextDocument;

// The maker's web address in the report's footer.
inline constexpr char16_t kMakerWebAddress[] = u"www.corvanta.example";
// The report's indent while printing, in the document's units (pixels of the screen).
inline constexpr int kPrintIndent = 50;

// The four areas of a sheet of `size`: first lead panel [0, 0, 0.3W, 0.7H], second [0.3W, 0, 0.6W,
// 0.7H], the fragment strip [0, 0.7H, W, H], the complex [0.6W, 0, W, 0.7H], in ContourGraphs order.
std::array<QRect, ContourGraphs::kGraphCount> ContourSheetRects(QSize size);

// The report of the last analysis as `document` shows it: read from the filled template, every
// paragraph indented by `indent` (three empty lines first when it is above 0) and one line holding
// a space at the end. False, leaving the document as it was, when no report could be made.
bool FillContourReport(QTextDocument &document, ContourController &controller, const MString &helpFolder,
                       const MString &chestLabel, int indent, QString &why);

// The block of additional information after a printed report.
void AppendReportAdditions(QTextDocument &document, const ReportAdditionalInfo &info, const SignalHost *host);

// Lends the graphs to a canvas of `size` at `pixelsPerInch`, the markers frozen where they are and
// the selection kept in seconds, and draws them there; RestoreScreen gives them back.
class ContourSheet {
public:
    ContourSheet(ContourGraphs &graphs, ContourController &controller);
    // Draws on `painter` (a picture or a printer page of `size`); the analysis runs again there.
    void Draw(QPainter &painter, QSize size, int pixelsPerInch);
    // The graphs back on the screen's layout (`relayout` lays them on their paint boxes) and the
    // page redrawn.
    void RestoreScreen(const std::function<void()> &relayout);

private:
    ContourGraphs &graphs_;
    ContourController &controller_;
    uint32_t handPlaced_ = 0;
    int selectionLeft_ = 0, selectionWidth_ = 0;
    bool lent_ = false;
};

// A 1500 x 1100 picture of the page at the screen's resolution; the graphs go back through
// `relayout` afterwards.
inline constexpr int kContourPictureWidth = 1500;
inline constexpr int kContourPictureHeight = 1100;
QImage ContourPicture(ContourGraphs &graphs, ContourController &controller, int pixelsPerInch,
                      const std::function<void()> &relayout);

struct ContourPrintJob {
    QPrinter *printer = nullptr;
    ContourGraphs *graphs = nullptr;
    ContourController *controller = nullptr;
    // The report the graphs' onReportDue fills while printing; the additions are appended to it.
    QTextDocument *report = nullptr;
    ReportAdditionalInfo additions;
    const SignalHost *host = nullptr;
    // Lays the graphs out on the screen again; none where there is no screen.
    std::function<void()> relayout;
    // Before each page (1-based), e.g. for the window caption.
    std::function<void(int page)> onPage;
};

// The graphs on a landscape page, then the report with its additions on portrait pages, in one
// job. Returns the pages printed; 0 with `why` when nothing could be printed.
int PrintContourAnalysis(const ContourPrintJob &job, QString &why);
