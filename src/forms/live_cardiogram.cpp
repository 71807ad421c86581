/*
 * Switches the relay's view, carrying the display clock over the switch.
 */
#include "forms/live_cardiogram.h"

void LiveViewRelay::Attach(LiveViewSink *view)
{
    if (view == view_)
        return;
    const double clock = Current().DisplayClock();
    view_ = view;
    Current().SetDisplayClock(clock);
}
