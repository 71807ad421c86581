#pragma once
// When each page's tab is shown. The window's page table names one rule per page; the window's
// logic applies the rules when a record is put away, at every interface refresh and on closing, so
// a new page is a row of that table and not a change here.

#include "app/main_window_ui.h"

enum class TabMoment { RecordCleared, Refresh, Closing };

// Sets the tabs the rules decide at `moment`; the others stay as they are.
void ApplyTabRules(MainWindowUi &ui, TabMoment moment);
