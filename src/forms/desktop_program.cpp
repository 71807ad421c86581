#include "forms/desktop_program.h"

DesktopProgram::DesktopProgram(Application &app, MainFormOptions options, DevProxyOptions device)
    : app_(app), device_(app, std::move(device)), live_(app, view_, {device_.Clock(), device_.Resamplers(), device_.Proxy()}),
      activeRecord_(live_.Buffers()), shell_(app, live_, &device_)
{
    // The converter start resets the filters and the live buffer of this path.
    device_.SetConverterHooks(&live_);
    options.hooks = &shell_;
    form_ = std::make_unique<TMainForm>(app, std::move(options));
    AttachGraphPage();
    device_.AttachWindow(form_->Controller(), *form_, form_->Observer());
    panel_ = new TRecordingPanel(*form_, *form_);
    shell_.Attach(form_->Controller(), *panel_);
    panel_->Attach(shell_.Recording());
    form_->GraphPage().View().annotations = &shell_.Recording().Annotations();
    form_->PageHooks().SetAnnotations(&shell_.Recording().Annotations());
    windows_ = std::make_unique<TSecondaryWindows>(app, *this);
}

DesktopProgram::~DesktopProgram()
{
    // Nothing may reach the page once the window is gone; the window (and the panel with it) goes
    // before the recording control it calls.
    windows_.reset();
    DetachGraphPage();
    device_.DetachWindow();
    form_.reset();
    device_.SetConverterHooks(nullptr);
}

void DesktopProgram::AttachGraphPage()
{
    TGraphPage &page = form_->GraphPage();
    TMainForm *form = form_.get();
    page.SetRecord(&activeRecord_);
    form->Controller().Hrv().SetRecord(&activeRecord_);
    live_.onClearCardiogram = [&page] { page.ClearGraph(); };
    live_.filterPageShown = [form] { return form->ActivePage() == Page::DSPTS; };
    view_.Attach(&page.View(), [this] { return app_.State().WorkMode == wmDevice; });
    // The window's logic may have changed the mode before the page was reachable.
    page.RebuildView();
}

void DesktopProgram::DetachGraphPage()
{
    view_.Attach(nullptr);
    live_.onClearCardiogram = nullptr;
    live_.filterPageShown = nullptr;
    if (form_) {
        form_->Controller().Hrv().SetRecord(nullptr);
        form_->PageHooks().SetAnnotations(nullptr);
        form_->GraphPage().SetRecord(nullptr);
        form_->GraphPage().View().annotations = nullptr;
    }
}
