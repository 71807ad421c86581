#pragma once
// What the window does when its logic or the attachment's link changed something: the cardiogram
// page, the filter page's plot, the help window and the about page. Every step is pure virtual: a
// window that forgets one does not compile, where an empty default would silently do nothing.

#include "app/app_state.h"

class SessionObserver
{
public:
    virtual ~SessionObserver() = default;

    // The cardiogram page and the filter page's plot.
    virtual void CardiogramModeChanged(WorkModes mode) = 0;
    virtual void RebuildCardiogramView() = 0;
    virtual void RebuildFilterGraph() = 0;
    virtual void RedrawFilterGraph() = 0;
    virtual void RecomputePrintPages() = 0;
    virtual void PatientKindChanged(bool human) = 0;
    // The interface refresh while the cardiogram page is shown: its pagination, and its panels by
    // whether the attachment's link is alive.
    virtual void RefreshCardiogramPage(bool linkAlive) = 0;
    // The link closed: the view's status text goes and the view takes its place again.
    virtual void ClearViewStatusText() = 0;
    virtual void ApplyViewGeometry() = 0;
    // A new connection: the record's chest-electrode annotations are emptied and their markers go.
    virtual void ClearAnnotations() = 0;
    // A converter start: the live cardiogram starts empty.
    virtual void ClearLiveCardiogram() = 0;

    // The help window of the cardiogram and HRV pages closes (a page change, a record put away).
    virtual void CloseHelpWindow() = 0;
    // The about page's animation stops (closing).
    virtual void StopAboutAnimation() = 0;

    // The contour-analysis page: made the active page (graphs built, fragment analysed, report
    // made); settings applied or the marking lead changed (graphs rebuilt); the interface refresh
    // (the result window shown beside the window while the page is active, hidden otherwise).
    virtual void ShowContourPage() = 0;
    virtual void RebuildContourPage() = 0;
    virtual void RefreshContourPage(bool pageActive) = 0;
};
