#pragma once
// Application-wide state of one run: the work mode, the record being worked on, the flags the
// settings drive and the folders the program reads and writes. Main thread only.

#include "foundation/mstring.h"
#include "signal/beatfinder.h"

enum WorkModes { wmNone = 0, wmDevice = 1, wmFile = 2 };

// The recording states of the recording control.
enum RecordStates { rsWaiting = 0, rsRecording = 1, rsPaused = 2 };

struct AppState {
    WorkModes WorkMode = wmNone;
    int RecordState = rsWaiting;
    MString RecordFileName;

    // What the attachment (or the opened record) offers; set by the device link.
    bool HasChestLead = false;
    bool HasAuxInputs = false;

    // Driven by the settings.
    bool IsHuman = true;
    int VsrDurationSec = 300;
    int RecordDelaySec = 10;
    int CAMarkingLead = 11;
    int VisibleLeadsMask = 0x83; // I, II and III until the settings are read
    bool ShowRRInsteadOfHR = false;
    bool RequireStopApproval = false;
    bool RecordUserInputs = false; // AI and DI are recorded too
    // Finds the beats of the heart-rate label and the contour page.
    QrsDetectorKind QrsDetector = QrsDetectorKind::Standard;

    bool PrinterPresent = false;
    bool SmallDisplay = false;
    bool Closing = false;

    // Folders end with '/'.
    MString AppDataFolder;
    MString SettingsFilePath;
    MString LogFilePath;
    MString HelpFolder;
    MString MindFolder;
    MString DefaultMindDbPath;
    MString UserMindDbPath;
    MString HrvNormsPath;

    MString StartCaption;
    MString HelpMissingText;

    // What the file dialogs start with; the command line and the recording control set them.
    MString OpenDialogFolder;
    MString OpenDialogFileName;
    MString SaveDialogFolder;
    MString SaveDialogFileName;
};
