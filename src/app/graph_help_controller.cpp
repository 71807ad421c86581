/*
 * Picks the help file for a page and loads it into the window when its path changes; a missing
 * file gets the missing-file text instead.
 */
#include "app/graph_help_controller.h"

#include "foundation/fileutils.h"

MString GraphHelpController::HelpFileName(HelpPage page) const
{
    switch (page) {
    case HelpPage::Cardiogram:
        if (app_.State().WorkMode == wmDevice)
            return kRecordHelp;
        if (app_.State().WorkMode == wmFile)
            return kOpenHelp;
        // Other work modes have no cardiogram help, so the refresh leaves the window as it is.
        return MString();
    case HelpPage::Hrv:
        return kHrvHelp;
    case HelpPage::Other:
        break;
    }
    return MString();
}

void GraphHelpController::RefreshInterface(HelpPage page)
{
    const MString name = HelpFileName(page);
    if (name.IsEmpty())
        return;
    const MString path = app_.State().HelpFolder + name;
    if (path == lastPath_)
        return;
    // lastPath_ is not set here, so a missing file is tried again at the next refresh.
    if (!PathExists(path)) {
        ui_.SetHelpText(app_.Translate(app_.State().HelpMissingText) + path);
        return;
    }
    // A file that is there but cannot be read is reported once, not at every refresh.
    lastPath_ = path;
    if (!ui_.LoadHelpFile(path))
        ui_.ShowMessage(app_.Translate(kLoadErrorText) + path);
}

void GraphHelpController::GraphHelpBtnClick(HelpPage page)
{
    RefreshInterface(page);
    ui_.ShowWindow();
}
