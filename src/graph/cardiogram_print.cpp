/*
 * Works out which stretch of the record a print run covers and draws it on a printer page or a
 * picture. The plan functions only do arithmetic: PrinterResolution and PrintableWidthMm give the
 * numbers that turn paper speed into seconds per page, and the plan clamps the run to the record.
 * PrintPages and Picture point the view's shared graph at the other canvas with graph.SetGeometry
 * directly, so the view's stored screen target, resolution and rectangle stay untouched. They then
 * draw through the view's own ShowPage, and RestoreScreen reapplies the stored screen geometry
 * afterwards.
 */
#include "graph/cardiogram_print.h"

#include "signal/recordsource.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

int CardiogramPrintPlan::Pages() const
{
    // The negated comparisons also turn a NaN speed or NaN times into zero pages.
    if (!(secondsPerPage > 0) || !(end > start))
        return 0;
    // A page whose start falls within a microsecond of the end would print nothing new.
    const double pages = std::ceil((end - start) / secondsPerPage - 1e-6);
    // A very short run, say 1e-7 s, makes ceil return -0, which the clamp lifts to one page; an
    // infinite count gives 0.
    return std::isfinite(pages) ? static_cast<int>(std::clamp<double>(pages, 1, std::numeric_limits<int>::max())) : 0;
}

CardiogramPrintPlan PlanPrintFrom(double start, double firstTime, double lastTime, double printableWidthMm,
                                  double speed, double seconds)
{
    CardiogramPrintPlan plan;
    // For example, 190 mm printable at 25 mm/s gives 7.6 s per page; a non-positive speed leaves
    // 0, which Pages turns into no pages.
    plan.secondsPerPage = speed > 0 ? printableWidthMm / speed : 0;
    plan.start = std::max(start, firstTime);
    plan.end = plan.start + seconds;
    // A start past lastTime also lands here, so end falls below start and Pages returns 0.
    if (plan.end > lastTime) {
        plan.end = lastTime;
        plan.endCapped = true;
    }
    return plan;
}

CardiogramPrintPlan PlanPrintFromScreen(double screenPageStart, double firstTime, double lastTime,
                                        double printableWidthMm, double speed, int minutes, int seconds)
{
    return PlanPrintFrom(screenPageStart, firstTime, lastTime, printableWidthMm, speed, 60.0 * minutes + seconds);
}

int PrinterResolution(const QPagedPaintDevice &device)
{
    const int r = std::min(device.logicalDpiX(), device.logicalDpiY());
    return r > 0 ? r : 0;
}

double PrintableWidthMm(const QPagedPaintDevice &device, int resolution)
{
    // Pixels divided by dots per millimetre; for example, 4960 px at 600 dpi is about 210 mm.
    return resolution > 0 ? device.width() / (resolution / 25.4) : 0;
}

int CardiogramOutput::PrintPages(QPagedPaintDevice &device, QPainter &painter, int resolution,
                                 const CardiogramPrintPlan &plan, const std::function<bool(int)> &beforePage)
{
    if (!painter.isActive() || !(plan.secondsPerPage > 0) || resolution <= 0)
        return 0;
    const QRect area(0, 0, device.width(), device.height());
    G2dGraph &graph = view_.Graph();
    // Scroll mode lays the page left to right from the start that ShowPage is given.
    graph.SetGeometry(G2dTarget(&painter), resolution, view_.settings.gain, view_.settings.speed, area);
    graph.SetScrollMode(g2dScroll, 0);
    const int pages = plan.Pages();
    int page = 0;
    while (page < pages) {
        // The callback runs before newPage, so a stop leaves no empty page behind; the first page
        // is the one the device is already open on.
        if (beforePage && !beforePage(page + 1))
            break;
        if (page > 0 && !device.newPage())
            break;
        view_.SetPageText(page + 1);
        view_.ShowPage(plan.PageStart(page), true);
        ++page;
    }
    return page;
}

double CardiogramOutput::PictureSpan(int pixelsPerInch) const
{
    if (pixelsPerInch <= 0 || view_.settings.speed <= 0)
        return 0;
    return (kPictureWidth / (pixelsPerInch / 25.4)) / view_.settings.speed;
}

QImage CardiogramOutput::Picture(int pixelsPerInch, double start)
{
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB888);
    if (picture.isNull())
        return picture;
    picture.fill(Qt::white);
    G2dGraph &graph = view_.Graph();
    graph.SetGeometry(G2dTarget(&picture), pixelsPerInch, view_.settings.gain, view_.settings.speed,
                      picture.rect());
    graph.SetScrollMode(g2dScroll, 0);
    // The picture is drawn without the frame that printed pages get.
    view_.ShowPage(start, false);
    return picture;
}

void CardiogramOutput::RestoreScreen(double displayClock)
{
    // The clock is set first because ApplyGeometry re-shows the page that ends at displayClock_.
    view_.SetDisplayClock(displayClock);
    view_.ApplyGeometry();
}
