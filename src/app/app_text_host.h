#pragma once
// The application's system log and translator as the analysis libraries reach them (SignalHost):
// the HRV analysis and the contour page write their reports and graph texts through it, so they
// follow the chosen language.

#include "app/application.h"
#include "signal/signalhost.h"

class AppTextHost : public SignalHost {
public:
    explicit AppTextHost(Application &app) : app_(app) {}

    void AddLogLine(const MString &text) override { app_.AddLogLine(text); }
    MString Translate(const MString &text) const override { return app_.Translate(text); }

private:
    Application &app_;
};
