#include "forms/desktop_program.h"

DesktopProgram::DesktopProgram(Application &app, MainFormOptions options, DevProxyOptions device)
    : device_(app, std::move(device)), live_(app, view_, {device_.Clock(), device_.Resamplers(), device_.Proxy()}),
      shell_(app, live_, &device_)
{
    // The converter start resets the filters and the live buffer of this path.
    device_.SetConverterHooks(&live_);
    options.hooks = &shell_;
    form_ = std::make_unique<TMainForm>(app, std::move(options));
    device_.AttachWindow(form_->Controller(), *form_);
    panel_ = new TRecordingPanel(*form_, *form_);
    shell_.Attach(form_->Controller(), *panel_);
    panel_->Attach(shell_.Recording());
}

DesktopProgram::~DesktopProgram()
{
    // The window (and the panel with it) goes before the recording control it calls.
    form_.reset();
    device_.SetConverterHooks(nullptr);
}
