#pragma once
// The places where the main window's logic hands over to the session: the attachment's link
// (LinkHooks, the device shell's), and the recording files and record buffers besides
// (ShellHooks, the recording shell's, which passes the link's on). Every step is pure virtual; a
// window shown without a session says so with WindowOnlyShell. What the window itself must do is
// SessionObserver's.

#include "app/app_state.h"
#include "foundation/mstring.h"

class LinkHooks
{
public:
    virtual ~LinkHooks() = default;

    virtual bool IsDeviceConnected() const = 0;
    virtual void StopDeviceStream() = 0;
    // Sends "stop" and closes the link (closing the program).
    virtual void StopAndCloseDevice() = 0;
    // As if "Подключить"/"Отключить" were pressed.
    virtual void ConnectButtonClick() = 0;
    // The interface refresh's keepalive for the command protocol.
    virtual void KeepDeviceLinkAlive() = 0;
    // The link's status label and button caption shown again (in a language just chosen).
    virtual void ShowLinkStatusAgain() = 0;
};

class ShellHooks : public LinkHooks
{
public:
    // Recording files.
    virtual void WriteRecord(const MString &path) = 0;
    // The open action without a dialog: opens the open dialog's file name.
    virtual void OpenRecordFromDialogName() = 0;
    virtual void OpenRecentFile(int index) = 0;
    virtual void NextConnectButtonClick() = 0;
    virtual void FillRecentLists() = 0;
    // The diagnosis base loaded or exported goes to the top of the recent bases.
    virtual void AddRecentDatabase(const MString &path, const MString &label) = 0;
    // The caption names the record's file and the diagnosis base in force.
    virtual void RefreshCaption() = 0;
    // The interface refresh's share of recording control: the start page's save panel and
    // guidance, the record buttons and status of the cardiogram page, and writing the record
    // when a recording has ended.
    virtual void RefreshRecording() = 0;

    // Record buffers. The record's file was written before this is called and must survive it:
    // the buffer lets go of its file instead of cutting it.
    virtual void ReleaseViewBuffer() = 0;
    virtual void SelectActiveBuffer(WorkModes mode) = 0;
    // The live path's cardiogram emptied.
    virtual void ClearCardiogramGraph() = 0;
    virtual void ApplyFilterPreset(int kind) = 0;
};

// The window shown without a session (a test of the window alone): the link's steps go to `link`
// when one is given, and there is nothing to record, open or empty.
class WindowOnlyShell : public ShellHooks
{
public:
    explicit WindowOnlyShell(LinkHooks *link = nullptr) : link_(link) {}

    bool IsDeviceConnected() const override { return link_ && link_->IsDeviceConnected(); }
    void StopDeviceStream() override
    {
        if (link_)
            link_->StopDeviceStream();
    }
    void StopAndCloseDevice() override
    {
        if (link_)
            link_->StopAndCloseDevice();
    }
    void ConnectButtonClick() override
    {
        if (link_)
            link_->ConnectButtonClick();
    }
    void KeepDeviceLinkAlive() override
    {
        if (link_)
            link_->KeepDeviceLinkAlive();
    }
    void ShowLinkStatusAgain() override
    {
        if (link_)
            link_->ShowLinkStatusAgain();
    }

    void WriteRecord(const MString &) override {}
    void OpenRecordFromDialogName() override {}
    void OpenRecentFile(int) override {}
    void NextConnectButtonClick() override {}
    void FillRecentLists() override {}
    void AddRecentDatabase(const MString &, const MString &) override {}
    void RefreshCaption() override {}
    void RefreshRecording() override {}
    void ReleaseViewBuffer() override {}
    void SelectActiveBuffer(WorkModes) override {}
    void ClearCardiogramGraph() override {}
    void ApplyFilterPreset(int) override {}

private:
    LinkHooks *link_;
};
