/*
 * Switches the target view while carrying the display clock over from the old target.
 */
#include "app/live_view_relay.h"

void LiveViewRelay::Attach(LiveViewSink *view, std::function<bool()> showsLive)
{
    const double clock = Current().DisplayClock();
    view_ = view;
    showsLive_ = view ? std::move(showsLive) : nullptr;
    Current().SetDisplayClock(clock);
}
