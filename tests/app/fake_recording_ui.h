/*
 * Test doubles for the recording control. FakeRecordingUi implements RecordingUi: dialog answers
 * come from queues the test fills beforehand and are used up one per dialog, with an empty queue
 * meaning No or Cancel. Every message, question, dialog request and shown value is kept in public
 * fields to read back. FakeRecordingWindow implements RecordingWindowLogic over a reference to the
 * program's AppState: it writes the work mode into that state and counts the other requests, so
 * the state must outlive it.
 */
#pragma once
// A window without widgets for the recording control: it answers dialogs as told and keeps what
// it was shown.

#include "app/recording_ui.h"
#include "app/recording_window_logic.h"

#include <array>
#include <deque>
#include <utility>
#include <vector>

class FakeRecordingUi : public RecordingUi
{
public:
    // Every tab starts hidden, unlike the main window's fake.
    FakeRecordingUi() { tabs.fill(false); }

    // Dialog answers, used in order; an empty queue answers No / Cancel.
    std::deque<bool> confirmAnswers;
    std::deque<MString> savePaths, openPaths;

    std::vector<MString> messages, questions, statusBar;
    std::vector<FileDialogRequest> saveDialogs, openDialogs;
    MString name, notes, status, caption, hint, helpPath, pauseCaption;
    double date = 0;
    bool saveGroup = false, saveButton = false, newRecordButton = false, nextConnect = false;
    bool rec = false, pause = false, stop = false;
    std::vector<MString> recentFiles, recentDatabases;
    int selectedFile = -1;
    std::array<bool, kPageCount> tabs{};
    Page page = Page::GraphTS;
    int viewRestarts = 0;
    int vMarkerRemovals = 0;
    bool recordPanel = false;
    int filterPreset = -2; // none shown yet

    bool Tab(Page p) const { return tabs[static_cast<size_t>(p)]; }

    void ShowMessage(const MString &text) override { messages.push_back(text); }
    bool Confirm(const MString &text, const MString &title) override
    {
        // Each question is kept as "title: text", whether it is answered or not.
        questions.push_back(title + u": " + text);
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    bool AskSavePath(const FileDialogRequest &request, MString &path) override
    {
        // The request is kept even when the queue is empty and the dialog counts as cancelled.
        saveDialogs.push_back(request);
        return Take(savePaths, path);
    }
    bool AskOpenPath(const FileDialogRequest &request, MString &path) override
    {
        openDialogs.push_back(request);
        return Take(openPaths, path);
    }
    MString RecordName() const override { return name; }
    MString RecordNotes() const override { return notes; }
    void SetRecordName(const MString &text) override { name = text; }
    void SetRecordNotes(const MString &text) override { notes = text; }
    void SetRecordDate(double days) override { date = days; }
    void SetSavePanel(bool group, bool save, bool newRecord) override
    {
        saveGroup = group;
        saveButton = save;
        newRecordButton = newRecord;
    }
    void SetRecordButtons(bool r, bool p, bool s) override
    {
        rec = r;
        pause = p;
        stop = s;
    }
    void SetViewStatusText(const MString &text) override { status = text; }
    void ShowStatusBarText(const MString &text) override { statusBar.push_back(text); }
    void SetPauseButtonCaption(const MString &text) override { pauseCaption = text; }
    void RestartViewAtBeginning() override { ++viewRestarts; }
    void ShowRecentFiles(const std::vector<MString> &names) override { recentFiles = names; }
    void SelectRecentFile(int index) override { selectedFile = index; }
    void SetRecentFilesHint(const MString &text) override { hint = text; }
    void ShowRecentDatabases(const std::vector<MString> &captions) override { recentDatabases = captions; }
    void SetCaption(const MString &text) override { caption = text; }
    Page ActivePage() const override { return page; }
    void SetActivePage(Page p) override { page = p; }
    void SetTabVisible(Page p, bool on) override { tabs[static_cast<size_t>(p)] = on; }
    bool IsTabVisible(Page p) const override { return Tab(p); }
    void SetNextConnectVisible(bool on) override { nextConnect = on; }
    bool LoadStartHelp(const MString &path) override
    {
        helpPath = path;
        return true;
    }
    // The fallback text is marked with "missing:" in the same field, so a test can tell it from a
    // loaded path.
    void SetStartHelpText(const MString &text) override { helpPath = u"missing:" + text; }
    void RemoveVMarkers() override { ++vMarkerRemovals; }
    void SetRecordPanelVisible(bool visible) override { recordPanel = visible; }
    void ShowRecordFilterPreset(int item) override { filterPreset = item; }

private:
    static bool Take(std::deque<MString> &queue, MString &path)
    {
        if (queue.empty())
            return false;
        path = queue.front();
        queue.pop_front();
        return true;
    }
};

// The rest of the main window's logic as the recording control sees it: it takes the work mode into
// the program's state and notes what else it was asked.
class FakeRecordingWindow : public RecordingWindowLogic
{
public:
    explicit FakeRecordingWindow(AppState &state) : state_(state) {}

    MString dbCaption;
    std::vector<MString> imported;
    int settingsApplied = 0, pageChanges = 0, tabRuleRuns = 0;
    bool commandLineRecord = false;

    // The work mode goes straight into the shared state, where the code under test reads it back.
    void SetWorkMode(WorkModes mode) override { state_.WorkMode = mode; }
    void ApplySettings() override { ++settingsApplied; }
    void MainPageControlChange() override { ++pageChanges; }
    void ShowTabsByRules() override { ++tabRuleRuns; }
    // The flag is handed out once: the call returns it and clears it, so a second call returns
    // false.
    bool TakeCommandLineRecord() override { return std::exchange(commandLineRecord, false); }
    MString DiagnosisDbCaption() override { return dbCaption; }
    void ImportDiagnosisDb(const MString &path) override { imported.push_back(path); }

private:
    AppState &state_;
};
