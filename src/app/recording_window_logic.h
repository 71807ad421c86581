#pragma once
// What the recording control asks of the rest of the main window's logic. Every step is pure
// virtual: the window's logic (MainController) takes each, and a recording without a window says
// for each why it has nothing to do.

#include "app/app_state.h"
#include "foundation/mstring.h"

class RecordingWindowLogic {
public:
    virtual ~RecordingWindowLogic() = default;
    // The main window's SetWorkMode; the recording control reads AppState::WorkMode afterwards.
    virtual void SetWorkMode(WorkModes mode) = 0;
    virtual void ApplySettings() = 0;
    // The page-change handler.
    virtual void MainPageControlChange() = 0;
    // The tabs that follow others take their state.
    virtual void ShowTabsByRules() = 0;
    // True (once) when the record being viewed was named on the command line; the command line is
    // forgotten then.
    virtual bool TakeCommandLineRecord() = 0;
    // The diagnosis base the caption names; empty while the delivered one is in force.
    virtual MString DiagnosisDbCaption() = 0;
    // Opens a diagnosis base chosen from the recent list.
    virtual void ImportDiagnosisDb(const MString &path) = 0;
};
