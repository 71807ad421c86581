#pragma once
// What the main window's logic asks of the running program behind the window: the attachment's
// link, the recording files and lists, and the record buffers. Every step is pure virtual; the
// Session does them all, and a test of the window alone puts its own double in the Session's place.
// What the window itself must do is SessionObserver's.

#include "app/app_state.h"
#include "foundation/mstring.h"

class SessionControl
{
public:
    virtual ~SessionControl() = default;

    // The link.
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
    virtual void ApplyFilterPreset(int kind) = 0;
};
