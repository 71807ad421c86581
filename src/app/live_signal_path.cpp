/*
 * Builds the standalone attachment (clock, input resamplers, device controller and stream task)
 * and the live signal path that owns the lead filters, the record buffers and the data task. The
 * path also serves as converter hooks, keeping the chosen filter preset for each converter start,
 * and judges electrode contact from the live buffer. Teardown runs in a fixed order: the stream
 * task first, then the link, then the controller.
 */
#include "app/live_signal_path.h"

#include "app/settings_rules.h"
#include "app/settings_store.h"

namespace {

constexpr double kContactSpan = 6.0;
constexpr double kContactStep = 0.001;
constexpr double kContactMinRate = 40;
constexpr double kContactMaxRate = 200;
constexpr double kContactMaxSpread = 15;

} // namespace

StandaloneDevice::StandaloneDevice(Application &app, DevProxyOptions options) : settings_(app.Settings())
{
    // Both lambdas capture the application by reference, so device log lines and translations go
    // through it.
    DeviceLog log{[&app](const MString &line) { app.AddLogLine(line); },
                  [&app](const MString &text) { return app.Translate(text); }};
    proxy_ = std::make_unique<DevProxy>(clock_, resamplers_.input, log, &settings_, std::move(options));
    streamTask_ = std::make_unique<tCh340DevHandler>(*proxy_, app.TaskManager());
}

StandaloneDevice::~StandaloneDevice()
{
    streamTask_.reset();
    // The link threads write into the resamplers: they stop before the resamplers go.
    proxy_->CloseLink();
    proxy_.reset();
}

LiveSignalPath::LiveSignalPath(Application &app, LiveViewSink &view, LiveDeviceParts device, LiveWindow &window)
    : app_(app), view_(view), device_(device), window_(window), processor_(device.resamplers, filters_, buffers_, view_, *this),
      dataTask_(processor_, app.TaskManager())
{
    // The stored kind is clamped, so an out-of-range value in the settings still yields a valid
    // preset.
    preset_ = ClampFilterKind(app.Settings().ReadIntSetting(SettingKey::FilterKind, SettingDefault::FilterKind));
}

LiveSignalPath::~LiveSignalPath() = default;

void LiveSignalPath::SetFilterPreset(int preset)
{
    // The clamped value is both kept for later converter starts and applied to the filters now.
    preset_ = ClampFilterKind(preset);
    filters_.ApplyPreset(preset_, this);
}

void LiveSignalPath::ResetFiltersAndApplyPreset()
{
    // Every filter is reset before the kept preset is applied, so nothing from a previous run
    // survives a converter start.
    filters_.ResetAll();
    filters_.ApplyPreset(preset_, this);
}

void LiveSignalPath::ClearCardiogram() { window_.ClearLiveCardiogram(); }

bool LiveSignalPath::ElectrodeContactGood()
{
    // The analyzer is made at the first check and reused after that.
    if (!contactAnalyzer_)
        contactAnalyzer_ = std::make_unique<ContourAnalyzer>();
    FileBuffer &live = buffers_.live;
    const double end = live.LastTime();
    // Written as a negated comparison so that a NaN end time also gives false, just as fewer than
    // 6 s of live data does.
    if (!(end > kContactSpan))
        return false;
    if (contactAnalyzer_->AnalyseRange(end - kContactSpan, end, kContactStep, live, HasChestLead()) <= 0)
        return false;
    double low = 0, high = 0;
    const double mean = contactAnalyzer_->HeartRateStats(&low, &high);
    // Example: mean 72 with low 68 and high 80 gives a spread of 12, under 15, so contact is good;
    // with high 90 the spread is 22 and it fails.
    return mean > kContactMinRate && mean < kContactMaxRate && high - low < kContactMaxSpread;
}
