#pragma once
// The places where the main window's logic hands over to the device link, the recording files,
// the record buffers and the graphs. Each does nothing here; the parts that own the work override
// them. The logic calls them in the order the window's behaviour needs.

#include "app/app_state.h"
#include "app/main_window_ui.h"
#include "app/window_geometry.h"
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
    virtual void ClearActiveBufferFileName() {}
    virtual void SelectActiveBuffer(WorkModes mode) { (void)mode; }

    // Graphs and the pages built on them.
    virtual void ClearCardiogramGraph() {}
    virtual void CardiogramModeChanged(WorkModes mode) { (void)mode; }
    virtual void RebuildCardiogramView() {}
    virtual void RebuildContourGraphs() {}
    virtual void RebuildFilterGraph() {}
    virtual void RedrawFilterGraph() {}
    virtual void RecomputePrintPages() {}
    virtual void RedrawContourMarkers() {}
    virtual void PatientKindChanged(bool human) { (void)human; }
    // The interface refresh while the cardiogram page is shown: its pagination, and its panels by
    // whether the attachment's link is alive.
    virtual void RefreshCardiogramPage(bool linkAlive) { (void)linkAlive; }
    virtual void RerunPageShow(Page page) { (void)page; }

    // Databases and filters.
    virtual void LoadDiagnosisDatabases() {}
    virtual void ApplyFilterPreset(int kind) { (void)kind; }

    // Secondary windows.
    virtual void CloseHelpWindow() {}
    virtual void PlaceResultWindow(const WorkArea &area) { (void)area; }
    virtual void ShowResultPrintPanel(bool visible) { (void)visible; }
    virtual void LoadResultHelp(const MString &path) { (void)path; }
    virtual void StopAboutAnimation() {}
    // F1..F8 as 0..7, any other key 255; the chest-electrode annotation window takes it when shown.
    virtual void AnnotationKey(int code) { (void)code; }
};
