#pragma once
// What the connect button's controller asks of the main window's logic: the work mode, the settings,
// the start and system pages, and what the window shows of the link. The window's logic
// (MainController) is the one; the timed recording without a window is the other.

#include "app/app_state.h"
#include "foundation/mstring.h"

class ConnectView {
public:
    virtual ~ConnectView() = default;
    // The main window's SetWorkMode; the controller reads AppState::WorkMode afterwards.
    virtual void SetWorkMode(WorkModes mode) = 0;
    // The menu item "Записывать дополнительные входы (AI, DI)".
    virtual bool RecordInputsChecked() const = 0;
    // The date field of the save panel shows the current date and time.
    virtual void ShowCurrentDateTime() = 0;
    // The "Система/Фильтр" tab becomes visible; Activate also makes it the current page.
    virtual void ShowSystemTab() = 0;
    virtual void ActivateSystemPage() = 0;
    // "Начало работы" becomes the current page and the page-change handler runs.
    virtual void ActivateStartPage() = 0;
    virtual void ClearViewStatusText() = 0;
    virtual void ApplyViewGeometry() = 0;
    // The recording's annotation tree is emptied and the markers on V placed again.
    virtual void ClearAnnotations() = 0;
    virtual void ApplySettings() = 0;
    // The status label (green when ok, red otherwise) and the connect button's caption.
    virtual void ShowLinkStatus(const MString &label, bool ok, const MString &buttonCaption) = 0;
};
