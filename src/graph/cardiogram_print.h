#pragma once
// Printed pages and pictures of the cardiogram page. Both lend the page's graph to another canvas
// (a printer or PDF page, a picture) at that canvas's resolution and then give it back to the
// screen, so what is printed is drawn by exactly the code that draws the screen.

#include "graph/cardiogram_view.h"

#include <QImage>

#include <functional>

class QPagedPaintDevice;
class QPainter;

// The stretch of record a print run covers.
struct CardiogramPrintPlan {
    double secondsPerPage = 0; // printable width / paper speed
    double start = 0;
    double end = 0;
    bool endCapped = false; // more time was asked for than the record holds
    // The pages that begin within [start, end): what the label announces is what prints.
    int Pages() const;
    double PageStart(int page) const { return start + page * secondsPerPage; } // page from 0
};

// The run that begins where the page on the screen begins (`screenPageStart`) and covers
// `minutes` and `seconds`, kept within [firstTime, lastTime].
CardiogramPrintPlan PlanPrintFromScreen(double screenPageStart, double firstTime, double lastTime,
                                        double printableWidthMm, double speed, int minutes, int seconds);
// The same from an explicit start.
CardiogramPrintPlan PlanPrintFrom(double start, double firstTime, double lastTime, double printableWidthMm,
                                  double speed, double seconds);

// min(horizontal, vertical) resolution of a printing device; 0 when it cannot be read.
int PrinterResolution(const QPagedPaintDevice &device);
// Width of the printable area in millimetres at `resolution`.
double PrintableWidthMm(const QPagedPaintDevice &device, int resolution);

class CardiogramOutput {
public:
    // Pictures are this size at the screen's resolution.
    static constexpr int kPictureWidth = 1500;
    static constexpr int kPictureHeight = 1100;

    explicit CardiogramOutput(CardiogramView &view) : view_(view) {}

    // Prints the plan's pages on `painter`, which is open on `device`; `beforePage(i)` runs before
    // page i (1-based) is drawn and may stop the run by returning false. The view is left on the
    // device: call RestoreScreen afterwards. Returns the pages printed.
    int PrintPages(QPagedPaintDevice &device, QPainter &painter, int resolution, const CardiogramPrintPlan &plan,
                   const std::function<bool(int)> &beforePage = {});

    // A 1500 x 1100 picture of the page that begins at `start`, drawn at `pixelsPerInch`. The view
    // is left on the picture: call RestoreScreen afterwards.
    QImage Picture(int pixelsPerInch, double start);
    // Seconds a picture covers at `pixelsPerInch` and the view's speed.
    double PictureSpan(int pixelsPerInch) const;

    // Gives the graph back to the screen and shows the page that ends at `displayClock`.
    void RestoreScreen(double displayClock);

private:
    CardiogramView &view_;
};
