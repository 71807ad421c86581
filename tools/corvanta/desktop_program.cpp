#include "desktop_program.h"

#include "forms/contour_page.h"

DesktopProgram::DesktopProgram(Application &app, MainFormOptions options, DevProxyOptions device)
    : app_(app), session_(app, std::move(device))
{
    form_ = std::make_unique<TMainForm>(app, session_, std::move(options));
    AttachGraphPage();
    panel_ = new TRecordingPanel(*form_, *form_);
    session_.AttachWindow(form_->Controller(), *panel_);
    panel_->Attach(session_.Recording());
    form_->GraphPage().View().annotations = &session_.Recording().Annotations();
    form_->PageHooks().SetAnnotations(&session_.Recording().Annotations());
    windows_ = std::make_unique<TSecondaryWindows>(app, *form_, *panel_, session_);
}

DesktopProgram::~DesktopProgram()
{
    // Nothing may reach the page once the window is gone; the window (and the panel with it) goes
    // before the recording control it calls.
    windows_.reset();
    DetachGraphPage();
    session_.DetachWindow();
    form_.reset();
}

void DesktopProgram::AttachGraphPage()
{
    TGraphPage &page = form_->GraphPage();
    TMainForm *form = form_.get();
    page.SetRecord(&session_.ActiveRecord());
    form->Controller().Hrv().SetRecord(&session_.ActiveRecord());
    form->ContourPage().SetRecord(&session_.ActiveRecord());
    session_.LiveView().Attach(&page.View(), [this] { return app_.State().WorkMode == wmDevice; });
    // The window's logic may have changed the mode before the page was reachable.
    page.RebuildView();
}

void DesktopProgram::DetachGraphPage()
{
    session_.LiveView().Attach(nullptr);
    if (form_) {
        form_->Controller().Hrv().SetRecord(nullptr);
        form_->ContourPage().SetRecord(nullptr);
        form_->PageHooks().SetAnnotations(nullptr);
        form_->GraphPage().SetRecord(nullptr);
        form_->GraphPage().View().annotations = nullptr;
    }
}
