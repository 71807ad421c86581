#include "app/recording_controller.h"

#include "foundation/fileutils.h"

#include <cmath>
#include <ctime>

namespace {

constexpr const char16_t *kConfirmTitle = u"Подтвердите";
constexpr const char16_t *kOverwriteQuestion = u"Ранее сделанная запись будет удалена. Продолжить?";
constexpr const char16_t *kStopQuestion = u"Действительно прервать запись?";
constexpr const char16_t *kSaveTitle = u"Сохранить кардиограмму в файл";
constexpr const char16_t *kSaveFilter = u"Кардиограмма *.cardio|*.cardio|Все файлы *.*|*.*";
constexpr const char16_t *kOpenTitle = u"Открыть кардиограмму из файла";
constexpr const char16_t *kOpenFilter = u"Кардиограмма *.cardio, *.edf, *.hea|*.cardio;*.edf;*.hea|Все файлы *.*|*.*";
constexpr const char16_t *kFilesNode = u"Files";
constexpr const char16_t *kMindFilesNode = u"MindFiles";
constexpr const char16_t *kWriteFailedText = u"Не удалось записать файл ";
constexpr const char16_t *kRecordingStoppedText = u"Запись остановлена; всё записанное до сбоя осталось в файле.";
constexpr const char16_t *kSamplesLostText = u"Программа не успевала обрабатывать отсчёты, потеряно: ";
constexpr const char16_t *kUnfinishedText =
    u"Запись в этот файл прервалась: программа была закрыта, не окончив её. Сохранение допишет заголовок файла: ";

// A patient name proposed as a file name must not lead the dialog into another folder.
MString FileNameFromPatient(const MString &name)
{
    std::u16string text(name.View());
    for (char16_t &c : text) {
        if (c == u'/' || c == u'\\' || c == 0 || c < 0x20)
            c = u'_';
    }
    MString result(text);
    result = result.Trim();
    if (result == MString(u".") || result == MString(u".."))
        return MString();
    return result;
}

} // namespace

RecordingController::RecordingController(Application &app, RecordingUi &ui, LiveSignalPath &live,
                                         RecordingWindowLogic &window, RecordingProbes probes)
    : app_(app), state_(app.State()), ui_(ui), live_(live), window_(window), probes_(std::move(probes)),
      cardio_(live.Buffers()), recentFiles_(app.Settings().Tree(), kFilesNode, false),
      recentDbs_(app.Settings().Tree(), kMindFilesNode, true)
{
}

RecordingController::~RecordingController() = default;

int64_t RecordingController::NowSeconds() const
{
    return probes_.nowSeconds ? probes_.nowSeconds() : static_cast<int64_t>(std::time(nullptr));
}

double RecordingController::Now() const { return probes_.nowDate ? probes_.nowDate() : NowAsDayDateTime(); }

bool RecordingController::LinkAlive() { return probes_.linkAlive ? probes_.linkAlive() : live_.Proxy().LinkAlive(); }

void RecordingController::SetRecordStartDate(double date)
{
    AcquisitionClock::State clock = live_.Clock().Get();
    clock.startDateTime = date;
    live_.Clock().Set(clock);
}

void RecordingController::SwitchToFileMode()
{
    window_.SetWorkMode(wmFile);
    live_.Buffers().SelectActive(false, state_.WorkMode == wmFile);
}

void RecordingController::ApplySettings()
{
    window_.ApplySettings();
}

MString RecordingController::Translate(const CardioText &text) const
{
    return text.Text([this](const MString &piece) { return app_.Translate(piece); });
}

bool RecordingController::WriteHeader(const MString &path, bool unfinished)
{
    CardioWriteFields fields;
    fields.name = ui_.RecordName();
    fields.notes = ui_.RecordNotes();
    fields.startDate = live_.Clock().StartDateTime();
    fields.now = Now();
    fields.deviceMode = IsDeviceMode();
    fields.filterPreset = live_.FilterPreset();
    fields.hasChestLead = state_.HasChestLead;
    fields.annotations = &annotations_;
    const CardioWriteResult written = cardio_.WriteRecord(path, fields, unfinished);
    if (written.newFile)
        AddRecentFile(path);
    if (!written.ok) {
        AddLogLine(Translate(written.log));
        ui_.ShowMessage(Translate(written.message));
    }
    return written.ok;
}

void RecordingController::ShowOpened(const CardioOpenOutcome &opened)
{
    if (opened.status == CardioOpenOutcome::Refused) {
        for (const CardioText &line : opened.log)
            AddLogLine(Translate(line));
        ui_.ShowMessage(Translate(opened.message));
        state_.RecordFileName = MString();
        RefreshCaption();
        return;
    }
    if (opened.status != CardioOpenOutcome::Opened)
        return;
    state_.RecordFileName = opened.fileName;
    for (const CardioText &line : opened.log)
        AddLogLine(Translate(line));
    SetRecordStartDate(opened.date);
    ui_.SetRecordName(opened.name);
    ui_.SetRecordNotes(opened.notes);
    if (opened.hasChestLead != state_.HasChestLead) {
        state_.HasChestLead = opened.hasChestLead;
        ApplySettings();
    }
    if (opened.hasChestLead)
        annotations_.CopyFrom(opened.annotations, false);
    ui_.SetRecordDate(opened.date);
    const int preset = cardio_.RecordFilterIndex();
    ui_.ShowRecordFilterPreset(preset >= 0 && preset < kFilterPresets ? preset : -1);
    RefreshCaption();
    if (opened.tooShort) {
        ui_.ShowMessage(Translate(opened.message));
        state_.RecordFileName = MString();
    }
}

double RecordingController::ViewSpan()
{
    FileBuffer &view = live_.Buffers().view;
    return view.LastTime() - view.FirstTime();
}

// ---- the record buttons ---------------------------------------------------------------------

void RecordingController::PauseBtnClick(RecordButton sender)
{
    switch (sender) {
    case RecordButton::Rec:
    case RecordButton::RecDelayed:
        StartRecording(sender);
        break;
    case RecordButton::Pause:
        // The button is disabled while waiting; were it pressed then, a recording would start
        // without a file to go to, so only a running or paused recording is toggled.
        if (state_.RecordState == rsRecording)
            state_.RecordState = rsPaused;
        else if (state_.RecordState == rsPaused)
            state_.RecordState = rsRecording;
        break;
    case RecordButton::Stop:
        if (state_.RequireStopApproval &&
            !ui_.Confirm(Translate(kStopQuestion), Translate(kConfirmTitle)))
            return;
        state_.RecordState = rsWaiting;
        delayedStartTime_ = 0;
        break;
    }
}

void RecordingController::StartRecording(RecordButton sender)
{
    // The close has written the record and let go of its file; nothing may start on it again.
    if (state_.Closing)
        return;
    if (delayedStartTime_ == 0) {
        if (ViewSpan() > kAnalysableSeconds && !state_.RecordFileName.IsEmpty() &&
            !ui_.Confirm(Translate(kOverwriteQuestion), Translate(kConfirmTitle)))
            return;
        if (state_.RecordFileName.IsEmpty()) {
            SaveBitBtnClick();
            if (state_.RecordFileName.IsEmpty())
                return;
        }
    }
    if (sender == RecordButton::RecDelayed) {
        delayedStartTime_ = NowSeconds() + state_.RecordDelaySec;
        return;
    }
    state_.RecordState = rsRecording;
    annotations_.Clear();
    annotations_.Value = MVariant();
    live_.Buffers().SelectActive(true, false);
    delayedStartTime_ = 0;
}

// ---- the periodic part ----------------------------------------------------------------------

void RecordingController::ShowTrouble(const MString &text)
{
    AddLogLine(text);
    ui_.ShowStatusBarText(text);
}

void RecordingController::WatchRecordFile()
{
    FileBuffer &view = live_.Buffers().view;
    if (!view.WriteFailed()) {
        writeFailureShown_ = false;
        return;
    }
    if (writeFailureShown_)
        return;
    writeFailureShown_ = true;
    // Nothing more reaches the file: recording on would only pretend to keep the samples.
    if (state_.RecordState != rsWaiting) {
        state_.RecordState = rsWaiting;
        delayedStartTime_ = 0;
    }
    const MString text = Translate(kWriteFailedText) + view.FileName() + u" (" + view.WriteError() + u")\n" +
                         Translate(kRecordingStoppedText);
    ShowTrouble(text);
    ui_.ShowMessage(text);
}

void RecordingController::WatchInputLoss()
{
    const int64_t dropped = live_.Resamplers().InputsDropped();
    if (dropped <= reportedDrops_)
        return;
    ShowTrouble(Translate(kSamplesLostText) + MString::FromInt64(dropped - reportedDrops_));
    reportedDrops_ = dropped;
}

void RecordingController::RefreshInterface()
{
    WatchInputLoss();
    WatchRecordFile();
    const Page page = ui_.ActivePage();
    if (page == Page::ConnectTS)
        RefreshStartPage();
    if (page == Page::GraphTS) {
        if (LinkAlive()) {
            ui_.SetRecordPanelVisible(true);
            RecordingStep();
        } else {
            ui_.SetRecordPanelVisible(false);
            ui_.SetViewStatusText(MString());
        }
    }
    SaveStep();
}

void RecordingController::RecordingStep()
{
    // 1. Buttons and status text.
    const int recordState = state_.RecordState;
    if (recordState == rsRecording || recordState == rsPaused) {
        // A paused recording can be ended as well as continued.
        ui_.SetRecordButtons(false, true, true);
        ui_.SetPauseButtonCaption(Translate(recordState == rsPaused ? u"Продолжить" : u"Пауза"));
        if (recordState == rsRecording) {
            const double shown = std::trunc(live_.View().DisplayClock() + 0.5);
            ui_.SetViewStatusText(Translate(u"Запись") + u" " + MString::DurationText(shown));
        } else {
            ui_.SetViewStatusText(Translate(u"Пауза"));
        }
    } else {
        ui_.SetRecordButtons(true, false, false);
        ui_.SetPauseButtonCaption(Translate(u"Пауза"));
        MString status = Translate(u"Ожидание");
        if (delayedStartTime_ != 0) {
            const int64_t now = NowSeconds();
            if (now < delayedStartTime_) {
                status += u" " + MString::FromInt64(delayedStartTime_ - now);
            } else {
                ui_.SetViewStatusText(status);
                PauseBtnClick(RecordButton::Rec);
            }
        }
        if (state_.RecordState == rsWaiting)
            ui_.SetViewStatusText(status);
    }

    // 2. Samples of a pause go to the live buffer, not into the record.
    BufProxy &buffers = live_.Buffers();
    if (state_.RecordState == rsRecording)
        buffers.SelectActive(true, false);
    else if (buffers.ViewIsActive())
        buffers.SelectActive(false, false);

    // 3. The work that belongs to entering and leaving the recording.
    if (state_.RecordState != stepState_) {
        if (state_.RecordState == rsRecording)
            EnterRecording(stepState_);
        else if (stepState_ == rsRecording)
            LeaveRecording();
        stepState_ = state_.RecordState;
    }

    // 4.
    ui_.SetTabVisible(Page::AnalyzeTS, state_.RecordState == rsWaiting && ViewSpan() > kAnalysableSeconds);
}

void RecordingController::EnterRecording(int from)
{
    AcquisitionClock &clock = live_.Clock();
    if (from == rsWaiting) {
        // A new recording: the next sample starts the clock afresh.
        clock.Set({0, 0, Now()});
    } else {
        // After a pause the record goes on from its last stored sample, without a gap. Only the
        // time moves: the sample counter stays the decoders' own, or the samples they took in
        // meanwhile would open a hole.
        const double last = live_.Buffers().view.LastTime();
        MAutoLock lock(clock.Lock());
        clock.LockedState().elapsed = last;
    }
    AcquisitionResamplers &resamplers = live_.Resamplers();
    for (int channel = 0; channel < 3; ++channel)
        resamplers.input[static_cast<size_t>(channel)].Clear();
    live_.Filters().ResetAll();
    live_.ClearCardiogram();
    if (from == rsWaiting) {
        // The file keeps only its header, which says the record is under way until it is written
        // whole: a file a killed program leaves behind is known for what it is.
        FileBuffer &view = live_.Buffers().view;
        view.Rewind();
        writeFailureShown_ = false;
        if (view.IsOpen() && view.IsWriteMode() && view.HasFile() && view.FileName() == state_.RecordFileName &&
            !WriteHeader(state_.RecordFileName, true))
            state_.RecordState = rsWaiting; // said by the writing; no record without its header
        if (state_.HasChestLead) {
            ui_.RemoveVMarkers();
            annotations_.Clear();
            annotations_.Value = MVariant();
        }
    }
}

void RecordingController::LeaveRecording()
{
    live_.Buffers().live.Rewind();
    if (state_.HasChestLead)
        ui_.RemoveVMarkers();
}

void RecordingController::FlushHeldSamples()
{
    if (savedState_ != rsRecording || state_.RecordState == rsRecording || heldSamplesFlushed_)
        return;
    heldSamplesFlushed_ = true;
    FileBuffer &view = live_.Buffers().view;
    if (view.IsOpen() && view.IsWriteMode())
        live_.Processor().FlushHeldSamples(view);
}

void RecordingController::SaveStep()
{
    if (state_.RecordState == savedState_)
        return;
    if (state_.RecordState == rsRecording)
        heldSamplesFlushed_ = false;
    FlushHeldSamples();
    if (state_.RecordState == rsWaiting && !state_.RecordFileName.IsEmpty())
        WriteRecord(state_.RecordFileName);
    if (savedState_ == rsWaiting) {
        annotations_.Clear();
        annotations_.Value = MVariant();
    }
    savedState_ = state_.RecordState;
}

void RecordingController::RefreshStartPage()
{
    const bool named = !state_.RecordFileName.IsEmpty();
    bool group = false;
    MString help;
    switch (state_.WorkMode) {
    case wmDevice:
        if (!LinkAlive()) {
            help = u"02Open.rtf";
        } else if (!named) {
            help = u"03Save.rtf";
            group = true;
            ui_.SetTabVisible(Page::GraphTS, true);
            ui_.SetTabVisible(Page::AnalyzeTS, false);
            ui_.SetNextConnectVisible(false);
        } else {
            group = true;
            ui_.SetNextConnectVisible(true);
            const bool contact = probes_.contactGood ? probes_.contactGood() : live_.ElectrodeContactGood();
            if (contact) {
                help = u"05Leads_Ok.rtf";
                ui_.SetTabVisible(Page::GraphTS, true);
                ui_.SetTabVisible(Page::AnalyzeTS, false);
            } else {
                help = u"04Leads.rtf";
            }
        }
        break;
    case wmFile: {
        const bool loaded = named && ViewSpan() > kAnalysableSeconds;
        const bool graphWasHidden = !ui_.IsTabVisible(Page::GraphTS);
        help = loaded ? u"03Open_Ok.rtf" : u"02Open.rtf";
        group = loaded;
        ui_.SetNextConnectVisible(loaded);
        ui_.SetTabVisible(Page::GraphTS, loaded);
        ui_.SetTabVisible(Page::AnalyzeTS, loaded);
        // A record named on the command line is shown on the cardiogram page once it has loaded.
        if (loaded && graphWasHidden && window_.TakeCommandLineRecord()) {
            ui_.SetActivePage(Page::GraphTS);
            window_.MainPageControlChange();
        }
        break;
    }
    case wmNone:
        break;
    }
    ui_.SetSavePanel(group, !named, state_.WorkMode == wmDevice && named);
    if (!help.IsEmpty())
        ShowStartHelp(help);
    if (named)
        ui_.SetTabVisible(Page::GraphTS, true);
    window_.ShowTabsByRules();
}

void RecordingController::ShowStartHelp(const MString &name)
{
    const MString path = state_.HelpFolder + name;
    if (path == lastStartHelp_)
        return;
    if (PathExists(path) && ui_.LoadStartHelp(path))
        lastStartHelp_ = path;
    else
        ui_.SetStartHelpText(state_.HelpMissingText + path); // tried again at the next refresh
}

// ---- saving and opening -----------------------------------------------------------------------

bool RecordingController::WriteRecord(const MString &path)
{
    // A recording stopped since the last refresh (the program closing) is written whole.
    FlushHeldSamples();
    FileBuffer &view = live_.Buffers().view;
    // Writing a record the buffer has let go of would create its file anew, header only: whatever
    // asks for it after the close (a refresh already under way, the save button), the file stays
    // as it was written.
    const bool writing = view.IsOpen() && view.IsWriteMode() && view.FileName() == path;
    if (IsDeviceMode() && !releasedRecord_.IsEmpty() && path == releasedRecord_ && !writing)
        return true;
    // Live work starts a file anew; an existing one only when the save dialog chose it, so a
    // recording the user opened is never emptied behind their back.
    if (IsDeviceMode() && !writing && path != chosenRecord_ && PathExists(path)) {
        AddLogLine(Translate(u"Не удалось записать файл ") + path +
                   u" (it exists and was not chosen in the save dialog; it is left as it was)");
        return false;
    }
    if (!WriteHeader(path, false))
        return false;
    // The header alone is not the record: the samples still in the window go to the disk as well.
    if (view.IsWriteMode() && view.HasFile() && !view.Flush(FileBuffer::FlushTo::Disk)) {
        const MString text = Translate(kWriteFailedText) + path + u" (" + view.WriteError() + u")";
        AddLogLine(text);
        if (!writeFailureShown_)
            ui_.ShowMessage(text);
        writeFailureShown_ = view.WriteFailed();
        return false;
    }
    return true;
}

bool RecordingController::OpenRecord(const MString &path)
{
    releasedRecord_ = MString();
    chosenRecord_ = MString();
    bool opened = false;
    if (!path.IsEmpty() && PathExists(path)) {
        annotations_.Clear();
        annotations_.Value = MVariant();
        // The record before goes before the mode changes: nothing the change does may write to it.
        live_.Buffers().view.Close();
        SwitchToFileMode();
        const CardioOpenOutcome outcome = cardio_.OpenRecord(path);
        ShowOpened(outcome);
        opened = outcome.status == CardioOpenOutcome::Opened;
    }
    live_.Buffers().SelectActive(false, state_.WorkMode == wmFile);
    if (opened && cardio_.OpenedUnfinished())
        ShowTrouble(Translate(kUnfinishedText) + (state_.RecordFileName.IsEmpty() ? path : state_.RecordFileName));
    // A record opened (or one that failed to open) is shown from its first page; nothing of the
    // previous record's paging stays.
    live_.View().SetDisplayClock(0);
    ui_.RestartViewAtBeginning();
    return opened;
}

void RecordingController::ReleaseViewBuffer()
{
    FileBuffer &view = live_.Buffers().view;
    if (view.IsOpen() && view.IsWriteMode() && view.HasFile())
        releasedRecord_ = view.FileName();
    view.Close();
    // Opening without a name is how the buffer forgets the file.
    view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString(), false);
    view.Close();
}

void RecordingController::SaveBitBtnClick()
{
    if (state_.RecordFileName.IsEmpty() || !PathExists(state_.RecordFileName)) {
        SaveAsBitBtnClick();
        return;
    }
    WriteRecord(state_.RecordFileName);
}

void RecordingController::SaveAsBitBtnClick()
{
    FileDialogRequest request;
    request.title = Translate(kSaveTitle);
    request.filter = Translate(kSaveFilter);
    request.defaultExtension = u".cardio";
    request.folder = state_.SaveDialogFolder;
    request.fileName = FileNameFromPatient(ui_.RecordName());
    if (request.fileName.IsEmpty())
        request.fileName = state_.SaveDialogFileName;
    request.overwritePrompt = true;
    MString path;
    if (!ui_.AskSavePath(request, path) || path.IsEmpty())
        return;
    SaveAs(path);
}

void RecordingController::SaveAs(const MString &path)
{
    // A file chosen in the dialog (over an existing one only when confirmed) starts anew.
    releasedRecord_ = MString();
    chosenRecord_ = path;
    state_.SaveDialogFileName = path;
    state_.RecordFileName = path;
    RefreshCaption();
    WriteRecord(path);
}

void RecordingController::OpenButtonClick(bool withSender)
{
    MString path = state_.OpenDialogFileName;
    if (withSender) {
        FileDialogRequest request;
        request.title = Translate(kOpenTitle);
        request.filter = Translate(kOpenFilter);
        request.folder = state_.OpenDialogFolder;
        if (!ui_.AskOpenPath(request, path) || path.IsEmpty())
            return;
        state_.OpenDialogFileName = path;
    }
    OpenRecord(path);
    AddRecentFile(path);
    ui_.SelectRecentFile(0);
}

void RecordingController::NewRecordButtonClick()
{
    if (!state_.RecordFileName.IsEmpty())
        WriteRecord(state_.RecordFileName);
    ui_.SetRecordName(MString());
    ui_.SetRecordNotes(MString());
    ui_.SetRecordDate(Now());
    state_.RecordFileName = MString();
    state_.RecordState = rsWaiting;
    ReleaseViewBuffer();
    live_.Buffers().SelectActive(false, state_.WorkMode == wmFile);
    live_.ClearCardiogram();
    annotations_.Clear();
    annotations_.Value = MVariant();
}

void RecordingController::NextConnectButtonClick()
{
    ui_.SetTabVisible(Page::GraphTS, true);
    if (state_.WorkMode == wmFile)
        ui_.SetTabVisible(Page::AnalyzeTS, true);
    window_.ShowTabsByRules();
    ui_.SetActivePage(Page::GraphTS);
    live_.View().SetDisplayClock(0);
    ui_.RestartViewAtBeginning();
    window_.MainPageControlChange();
}

// ---- the recent lists -----------------------------------------------------------------------

void RecordingController::FilesListBoxClick(int index)
{
    const MString path = recentFiles_.PathAt(index);
    ui_.SetRecentFilesHint(path);
    if (path.IsEmpty())
        return;
    if (!state_.RecordFileName.IsEmpty())
        WriteRecord(state_.RecordFileName);
    OpenRecord(path);
    ui_.SelectRecentFile(index);
}

void RecordingController::FilesListBoxDblClick() { NextConnectButtonClick(); }

void RecordingController::HideFileItemClick(int index)
{
    recentFiles_.Hide(index);
    RebuildRecentFiles();
}

void RecordingController::ClearFileListItemClick()
{
    recentFiles_.ClearAll();
    RebuildRecentFiles();
}

void RecordingController::AddRecentFile(const MString &path)
{
    recentFiles_.Add(path);
    RebuildRecentFiles();
}

// A list never kept stays out of the settings file: looking at it does not make its node.
std::vector<RecentEntry> RecordingController::Listed(RecentList &list, const char16_t *node)
{
    if (!app_.Settings().Tree().Find(MVariant(node)))
        return {};
    return list.Rebuild();
}

void RecordingController::RebuildRecentFiles()
{
    std::vector<MString> names;
    for (const RecentEntry &entry : Listed(recentFiles_, kFilesNode))
        names.push_back(FileNameOnly(entry.File));
    ui_.ShowRecentFiles(names);
}

void RecordingController::AddRecentDatabase(const MString &path, const MString &label)
{
    recentDbs_.Add(path, label);
    RebuildRecentDatabases();
}

void RecordingController::RebuildRecentDatabases()
{
    std::vector<MString> captions;
    for (const RecentEntry &entry : Listed(recentDbs_, kMindFilesNode)) {
        MString caption = FileNameOnly(entry.File);
        if (!entry.Label.IsEmpty())
            caption += u"[" + entry.Label + u"]";
        captions.push_back(caption);
    }
    ui_.ShowRecentDatabases(captions);
}

void RecordingController::DbOpenUserMindFileDynamicMenuItemClick(int tag)
{
    const MString path = recentDbs_.PathAt(tag - 1);
    if (!path.IsEmpty())
        window_.ImportDiagnosisDb(path);
}

void RecordingController::RefreshCaption()
{
    const MString db = window_.DiagnosisDbCaption();
    // The database is named only when the user loaded one of their own.
    const MString dbPart = db.IsEmpty() ? MString() : u"[db:" + db + u"]";
    const MString file = FileNameOnly(state_.RecordFileName);
    ui_.SetCaption(state_.StartCaption + dbPart + (file.IsEmpty() ? MString() : u" - " + file));
}
