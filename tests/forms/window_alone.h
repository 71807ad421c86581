#pragma once
// The main window shown with nothing behind it, for tests of the window alone: no attachment is
// connected, and there is nothing to record, open, list or empty.

#include "app/session_control.h"

class NoSession : public SessionControl
{
public:
    bool IsDeviceConnected() const override { return false; }
    void StopDeviceStream() override {}
    void StopAndCloseDevice() override {}
    void ConnectButtonClick() override {}
    void KeepDeviceLinkAlive() override {}
    void ShowLinkStatusAgain() override {}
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
    void ApplyFilterPreset(int) override {}
};
