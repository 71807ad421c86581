/*
 * Forwards the main window's hooks. The link's hooks go to the device shell when one was given,
 * and the file, list and caption hooks go to the one RecordingController that Attach builds.
 * Before Attach, or without a device shell, those hooks do nothing. Buffer selection and filter
 * presets go straight to the live path, so they work even before Attach.
 */
#include "app/recording_shell.h"

#include "app/main_controller.h"

RecordingShell::RecordingShell(Application &app, LiveSignalPath &live, LinkHooks *device)
    : app_(app), live_(live), device_(device)
{
}

RecordingShell::~RecordingShell() = default;

// The lambdas capture `controller` by reference, so it must outlive the RecordingController made
// here. A second Attach replaces the earlier controller along with its recent lists and record
// state.
void RecordingShell::Attach(MainController &controller, RecordingUi &ui)
{
    RecordingLinks links;
    links.setWorkMode = [&controller](WorkModes mode) { controller.SetWorkMode(mode); };
    links.applySettings = [&controller] { controller.ApplySettings(); };
    links.pageChanged = [&controller] { controller.MainPageControlChange(); };
    links.tabsChanged = [&controller] { controller.ShowTabsByRules(); };
    links.takeCommandLineRecord = [&controller] { return controller.TakeCommandLineRecord(); };
    links.diagnosisDbName = [&controller] { return controller.Diagnoses().CaptionName(); };
    links.importDb = [&controller](const MString &path) { controller.DiagnosisEditor().ImportDb(path); };
    recording_ = std::make_unique<RecordingController>(app_, ui, live_, std::move(links));
}

// A null `device_` means no attachment is connected, so stopping is a no-op.
void RecordingShell::StopDeviceStream()
{
    if (device_)
        device_->StopDeviceStream();
}

void RecordingShell::StopAndCloseDevice()
{
    if (device_)
        device_->StopAndCloseDevice();
}

void RecordingShell::ConnectButtonClick()
{
    if (device_)
        device_->ConnectButtonClick();
}

void RecordingShell::ShowLinkStatusAgain()
{
    if (device_)
        device_->ShowLinkStatusAgain();
}

void RecordingShell::KeepDeviceLinkAlive()
{
    if (device_)
        device_->KeepDeviceLinkAlive();
}

void RecordingShell::WriteRecord(const MString &path)
{
    // Switching to an analysis page writes the record whether or not a name was chosen.
    if (recording_ && !path.IsEmpty())
        recording_->WriteRecord(path);
}

void RecordingShell::OpenRecordFromDialogName()
{
    if (recording_)
        recording_->OpenButtonClick(false);
}

void RecordingShell::OpenRecentFile(int index)
{
    if (recording_)
        recording_->FilesListBoxClick(index);
}

void RecordingShell::NextConnectButtonClick()
{
    if (recording_)
        recording_->NextConnectButtonClick();
}

void RecordingShell::AddRecentDatabase(const MString &path, const MString &label)
{
    if (recording_)
        recording_->AddRecentDatabase(path, label);
}

void RecordingShell::RefreshCaption()
{
    if (recording_)
        recording_->RefreshCaption();
}

// Files are rebuilt before databases. Without a controller neither list is touched.
void RecordingShell::FillRecentLists()
{
    if (!recording_)
        return;
    recording_->RebuildRecentFiles();
    recording_->RebuildRecentDatabases();
}

void RecordingShell::RefreshRecording()
{
    if (recording_)
        recording_->RefreshInterface();
}

void RecordingShell::ReleaseViewBuffer()
{
    if (recording_)
        recording_->ReleaseViewBuffer();
}

void RecordingShell::SelectActiveBuffer(WorkModes mode)
{
    // The recording buffer is chosen only while in device mode and actually recording. For
    // example, wmDevice while paused passes (false, false), and wmFile passes (false, true).
    live_.Buffers().SelectActive(mode == wmDevice && app_.State().RecordState == rsRecording, mode == wmFile);
}

void RecordingShell::ApplyFilterPreset(int kind)
{
    live_.SetFilterPreset(kind);
}
