#pragma once
// The places where the main window's logic hands over to the attachment's link, the recording
// files and the record buffers. The recording shell implements them, passing the link's on to the
// device shell; a window without either (a test of the window alone) uses them as they are, doing
// nothing. What the window itself must do is SessionObserver's.

#include "app/app_state.h"
#include "foundation/mstring.h"

class ShellHooks
{
public:
    virtual ~ShellHooks() = default;

    // Device link.
    virtual bool IsDeviceConnected() const { return false; }
    virtual void StopDeviceStream() {}
    // Sends "stop" and closes the link (closing the program).
    virtual void StopAndCloseDevice() {}
    // As if "Подключить"/"Отключить" were pressed.
    virtual void ConnectButtonClick() {}
    // The interface refresh's keepalive for the command protocol.
    virtual void KeepDeviceLinkAlive() {}
    // The link's status label and button caption shown again (in a language just chosen).
    virtual void ShowLinkStatusAgain() {}

    // Recording files.
    virtual void WriteRecord(const MString &path) { (void)path; }
    // The open action without a dialog: opens the open dialog's file name.
    virtual void OpenRecordFromDialogName() {}
    virtual void OpenRecentFile(int index) { (void)index; }
    virtual void NextConnectButtonClick() {}
    virtual void FillRecentLists() {}
    // The interface refresh's share of recording control: the start page's save panel and
    // guidance, the record buttons and status of the cardiogram page, and writing the record
    // when a recording has ended.
    virtual void RefreshRecording() {}

    // Record buffers. The record's file was written before this is called and must survive it:
    // the buffer lets go of its file instead of cutting it.
    virtual void ReleaseViewBuffer() {}
    virtual void SelectActiveBuffer(WorkModes mode) { (void)mode; }
    // The live path's cardiogram emptied.
    virtual void ClearCardiogramGraph() {}
    virtual void ApplyFilterPreset(int kind) { (void)kind; }
};
