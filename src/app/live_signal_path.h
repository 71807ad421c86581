#pragma once
// The live half of the program, made once per run: the acquisition clock, the input and display
// resamplers, the three lead filters, the live and view record buffers, the device controller and
// the periodic tasks that serve the link and move samples. The desktop program and the command
// line build the same one, so a recording takes the same path in both.

#include "app/application.h"
#include "app/connect_controller.h"
#include "device/dev_proxy.h"
#include "device/device_tasks.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/dataprocessor.h"
#include "signal/filterpresets.h"
#include "signal/signalhost.h"

#include <functional>
#include <memory>

// A cardiogram nobody looks at (the command line, tests): it keeps the display clock moving one
// column of 10 ms at a time and draws nothing.
class HeadlessLiveView : public LiveViewSink {
public:
    static constexpr double kSecondsPerColumn = 0.01;
    double DisplayClock() const override { return clock_; }
    void SetDisplayClock(double t) override { clock_ = t; }
    double UnitsPerPixel() const override { return kSecondsPerColumn; }
    // Nothing is drawn on purpose: there is no page, and the samples are in the record buffers.
    void FeedLiveSample(double, double, double, double, double, double, double, double) override {}
    void UpdateHeartRateLabel(double) override {}
    void PlotFilteredSignal(const double *, const double *, const double *, const double *, int) override {}

private:
    double clock_ = 0;
};

// The attachment's side the live path works with: the clock the decoders advance, the input
// resamplers they fill and the device controller. The window shares its device shell's; the
// command line and tests make a StandaloneDevice.
struct LiveDeviceParts {
    AcquisitionClock &clock;
    AcquisitionResamplers &resamplers;
    DevProxy &proxy;
};

// The attachment on its own, with the stream task on the program's scheduler.
class StandaloneDevice {
public:
    StandaloneDevice(Application &app, DevProxyOptions options = {});
    ~StandaloneDevice();
    StandaloneDevice(const StandaloneDevice &) = delete;
    StandaloneDevice &operator=(const StandaloneDevice &) = delete;

    LiveDeviceParts Parts() { return {clock_, resamplers_, *proxy_}; }
    DevProxy &Proxy() { return *proxy_; }

private:
    AcquisitionClock clock_;
    AcquisitionResamplers resamplers_;
    StoreDeviceSettings settings_;
    std::unique_ptr<DevProxy> proxy_;
    std::unique_ptr<tCh340DevHandler> streamTask_;
};

// What the live path asks of the window that shows it.
class LiveWindow {
public:
    virtual ~LiveWindow() = default;
    // A converter start: the live cardiogram starts empty.
    virtual void ClearLiveCardiogram() = 0;
    // The processing pass feeds the filter page's plot only while that page is shown.
    virtual bool FilterPageShown() const = 0;
};

class LiveSignalPath : public ConverterHooks, public DataPassFlags, public SignalHost {
public:
    // view: the cardiogram the processing pass feeds; window: the one showing it.
    LiveSignalPath(Application &app, LiveViewSink &view, LiveDeviceParts device, LiveWindow &window);
    ~LiveSignalPath() override;
    LiveSignalPath(const LiveSignalPath &) = delete;
    LiveSignalPath &operator=(const LiveSignalPath &) = delete;

    AcquisitionClock &Clock() { return device_.clock; }
    AcquisitionResamplers &Resamplers() { return device_.resamplers; }
    LeadFilters &Filters() { return filters_; }
    BufProxy &Buffers() { return buffers_; }
    DevProxy &Proxy() { return device_.proxy; }
    DataProcessor &Processor() { return processor_; }
    LiveViewSink &View() { return view_; }

    // The preset the filters take at every converter start; applied at once too.
    void SetFilterPreset(int preset);
    int FilterPreset() const { return preset_; }

    // Electrode contact: the detector over the live buffer's last 6 s finds a steady rate between
    // 40 and 200 per minute.
    bool ElectrodeContactGood();

    // ConverterHooks
    void ResetFiltersAndApplyPreset() override;
    void RewindLiveBuffer() override { buffers_.live.Rewind(); }
    void ClearCardiogram() override;

    // DataPassFlags
    bool HasChestLead() const override { return app_.State().HasChestLead; }
    bool RecordUserInputs() const override { return device_.proxy.Samples().RecordUserInputs(); }
    bool FilterPageShown() const override { return window_.FilterPageShown(); }

    // SignalHost
    void AddLogLine(const MString &text) override { app_.AddLogLine(text); }
    MString Translate(const MString &text) const override { return app_.Translate(text); }

private:
    Application &app_;
    LiveViewSink &view_;
    LiveDeviceParts device_;
    LiveWindow &window_;
    LeadFilters filters_;
    BufProxy buffers_;
    DataProcessor processor_;
    tDataProcessor dataTask_;
    int preset_ = kDefaultFilterPreset;
    std::unique_ptr<ContourAnalyzer> contactAnalyzer_; // made at the first check
};
