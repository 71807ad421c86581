#pragma once
// Recording control: the record's identity (file name, patient, date, notes), starting, pausing,
// stopping and delaying a recording, saving, opening and starting a new record, and the recent
// cardiogram files and diagnosis databases kept in the settings. The periodic part runs from the
// interface refresh; the window's handlers only forward here.

#include "app/application.h"
#include "app/live_signal_path.h"
#include "app/recording_ui.h"
#include "app/recording_window_logic.h"
#include "files/cardio_file.h"
#include "files/recent_files.h"

#include <cstdint>
#include <functional>

enum class RecordButton { Rec, RecDelayed, Pause, Stop };

// What the recording control reads of the world; empty: the real ones (tests set them).
struct RecordingProbes {
    std::function<bool()> linkAlive;   // empty: the device controller's
    std::function<bool()> contactGood; // empty: the live path's electrode-contact check
    std::function<int64_t()> nowSeconds; // calendar seconds; empty: the system clock
    std::function<double()> nowDate;     // days since 30 December 1899; empty: the system clock
};

class RecordingController {
public:
    static constexpr double kAnalysableSeconds = 10.0;
    static constexpr int kFilterPresets = 5;

    // window: the rest of the main window's logic.
    RecordingController(Application &app, RecordingUi &ui, LiveSignalPath &live, RecordingWindowLogic &window,
                        RecordingProbes probes = {});
    ~RecordingController();
    RecordingController(const RecordingController &) = delete;
    RecordingController &operator=(const RecordingController &) = delete;

    // The record buttons' one handler.
    void PauseBtnClick(RecordButton sender);
    void SaveBitBtnClick();
    void SaveAsBitBtnClick();
    // Save-as once the dialog has answered with `path`.
    void SaveAs(const MString &path);
    // With a sender the open dialog asks; without, the open dialog's file name is taken.
    void OpenButtonClick(bool withSender);
    void NewRecordButtonClick();
    void NextConnectButtonClick();

    void FilesListBoxClick(int index);
    void FilesListBoxDblClick();
    void HideFileItemClick(int index);
    void ClearFileListItemClick();
    void AddRecentFile(const MString &path);
    void RebuildRecentFiles();
    void AddRecentDatabase(const MString &path, const MString &label);
    void RebuildRecentDatabases();
    // The recent database behind the menu item with this tag (1 ..), opened through importDb.
    void DbOpenUserMindFileDynamicMenuItemClick(int tag);

    void RefreshCaption();

    // The interface refresh's share: the start page's panel and guidance, the periodic recording
    // control on the cardiogram page, and writing the record when a recording ends.
    void RefreshInterface();
    // Only the periodic recording control (the cardiogram page is shown and the link is alive).
    void RecordingStep();
    // Writes the record when the recording state went to 0 since the last call.
    void SaveStep();

    // Writes the record's header and puts every sample so far into its file.
    bool WriteRecord(const MString &path);
    bool OpenRecord(const MString &path);
    // The view buffer lets go of its file, which stays as written.
    void ReleaseViewBuffer();

    int64_t DelayedStartTime() const { return delayedStartTime_; }
    MVarArray &Annotations() { return annotations_; }
    const CardioFile &File() const { return cardio_; }
    RecentList &RecentFiles() { return recentFiles_; }
    RecentList &RecentDatabases() { return recentDbs_; }

private:
    MString Translate(const MString &text) const { return app_.Translate(text); }
    MString Translate(const CardioText &text) const;
    void AddLogLine(const MString &text) { app_.AddLogLine(text); }
    void SetRecordStartDate(double date);
    double Now() const;
    bool IsDeviceMode() const { return state_.WorkMode == wmDevice; }
    void SwitchToFileMode();
    void ApplySettings();
    // The record's header written with the start page's fields; a failure is logged and shown.
    bool WriteHeader(const MString &path, bool unfinished);
    // What an opened (or refused) record brings to the window's fields, the log and the user.
    void ShowOpened(const CardioOpenOutcome &opened);

    // Once per recording that ended (stop, pause, lost link, closing): the samples still on their
    // way through the live path go into the record.
    void FlushHeldSamples();
    // A write to the record's file that failed stops the recording, said once.
    void WatchRecordFile();
    // Samples the input queues had to drop, said as they happen.
    void WatchInputLoss();
    void ShowTrouble(const MString &text);
    void StartRecording(RecordButton sender);
    void EnterRecording(int from);
    void LeaveRecording();
    void RefreshStartPage();
    std::vector<RecentEntry> Listed(RecentList &list, const char16_t *node);
    void ShowStartHelp(const MString &name);
    double ViewSpan();
    int64_t NowSeconds() const;
    bool LinkAlive();

    Application &app_;
    AppState &state_;
    RecordingUi &ui_;
    LiveSignalPath &live_;
    RecordingWindowLogic &window_;
    RecordingProbes probes_;
    CardioFile cardio_;
    RecentList recentFiles_;
    RecentList recentDbs_;
    MVarArray annotations_;

    int64_t delayedStartTime_ = 0;
    int stepState_ = rsWaiting;  // the state the periodic step saw last
    int savedState_ = rsWaiting; // the state the save step saw last
    bool heldSamplesFlushed_ = false; // since the save step last saw a recording run
    // The record file the view buffer wrote and then let go of (the program closing): the record
    // in it is whole, and writing it again must not start the file anew.
    MString releasedRecord_;
    // The file the save dialog last accepted (over an existing one only when confirmed there).
    MString chosenRecord_;
    MString lastStartHelp_;
    bool writeFailureShown_ = false; // since the view buffer's writes last worked
    int64_t reportedDrops_ = 0;
};
