#pragma once
// What joins the live signal path to the cardiogram page. The live path is made before the window
// and outlives it, so it feeds a relay that passes on to the page's view while one is attached and
// keeps the display clock running on its own while none is; and the page reads whichever record
// buffer is active at the moment it reads, since recording and viewing switch buffers often.

#include "app/live_signal_path.h"
#include "signal/bufproxy.h"
#include "signal/recordsource.h"

#include <functional>

class LiveViewRelay : public LiveViewSink {
public:
    // The view the samples go to from now on; null lets go of the current one. The display clock
    // carries over both ways so the sweep does not jump. While `showsLive` says no (a record is
    // being viewed), samples left in the path after the link closed go nowhere instead of over
    // the viewed page, and its page clock stays where paging put it.
    void Attach(LiveViewSink *view, std::function<bool()> showsLive = {});
    LiveViewSink *Attached() const { return view_; }

    double DisplayClock() const override { return Current().DisplayClock(); }
    void SetDisplayClock(double t) override { Current().SetDisplayClock(t); }
    double UnitsPerPixel() const override { return Current().UnitsPerPixel(); }
    void FeedLiveSample(double t, double ii, double iii, double v, double ai1, double ai2, double di1,
                        double di2) override
    {
        Current().FeedLiveSample(t, ii, iii, v, ai1, ai2, di1, di2);
    }
    void UpdateHeartRateLabel(double t) override { Current().UpdateHeartRateLabel(t); }
    void PlotFilteredSignal(const double *iiTimes, const double *ii, const double *iiiTimes, const double *iii,
                            int count) override
    {
        Current().PlotFilteredSignal(iiTimes, ii, iiiTimes, iii, count);
    }

private:
    LiveViewSink &Current() const { return view_ && (!showsLive_ || showsLive_()) ? *view_ : headless_; }

    mutable HeadlessLiveView headless_;
    LiveViewSink *view_ = nullptr;
    std::function<bool()> showsLive_;
};

// The active record buffer of a BufProxy, looked up at every read.
class ActiveRecordSource : public RecordSource {
public:
    explicit ActiveRecordSource(BufProxy &buffers) : buffers_(buffers) {}
    double FirstTime() override { return buffers_.Active().FirstTime(); }
    double LastTime() override { return buffers_.Active().LastTime(); }
    int ReadChannel(int channel, double from, double to, int count, double *values, double *times) override
    {
        return buffers_.Active().ReadChannel(channel, from, to, count, values, times);
    }

private:
    BufProxy &buffers_;
};
