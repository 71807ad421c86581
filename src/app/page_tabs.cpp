/*
 * Sets page tabs from the window's per-page rules in two passes. The first touches only tabs whose
 * rule acts at the given moment; the second makes every WithAnalysis tab copy the contour-analysis
 * tab's visibility as the first pass left it.
 */
#include "app/page_tabs.h"

void ApplyTabRules(MainWindowUi &ui, TabMoment moment)
{
    for (int i = 0; i < kPageCount; ++i) {
        const auto page = static_cast<Page>(i);
        switch (ui.TabRule(page)) {
        case TabShown::Always:
            if (moment == TabMoment::RecordCleared)
                ui.SetTabVisible(page, true);
            break;
        case TabShown::WithRecord:
        case TabShown::OnRequest:
        case TabShown::WhenConnected:
            if (moment == TabMoment::RecordCleared)
                ui.SetTabVisible(page, false);
            break;
        case TabShown::UntilClose:
            if (moment == TabMoment::Closing)
                ui.SetTabVisible(page, false);
            break;
        case TabShown::Never:
            if (moment == TabMoment::Refresh)
                ui.SetTabVisible(page, false);
            break;
        // Followers are left to the second pass, because the first pass may still change the
        // contour-analysis tab they copy.
        case TabShown::WithAnalysis:
            break;
        }
    }
    // The followers last, once the contour-analysis tab has its state.
    const bool analysis = ui.IsTabVisible(Page::AnalyzeTS);
    for (int i = 0; i < kPageCount; ++i) {
        const auto page = static_cast<Page>(i);
        if (ui.TabRule(page) == TabShown::WithAnalysis)
            ui.SetTabVisible(page, analysis);
    }
}
