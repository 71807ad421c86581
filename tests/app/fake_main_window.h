/*
 * Two test doubles for the main window's logic. FakeUi implements MainWindowUi by storing every
 * value it is handed in a public field that the test reads back. It answers the logic's queries
 * from those same fields, such as tab rules, visibility, active page, maximized state and filter
 * kind, so what the logic sets is what it later reads. RecordingHooks implements both
 * SessionControl and SessionObserver. Most of its calls append their name, with any argument, to
 * one list, so a test can ask whether a call happened and which came first; the refreshes noted as
 * frequent are counted in their own fields instead.
 */
#pragma once
// A window without widgets for the main window's logic, and a session and window observer that note
// what was asked of them.

#include "app/main_window_ui.h"
#include "app/session_observer.h"
#include "app/session_control.h"

#include <array>
#include <map>
#include <string>
#include <vector>

class FakeUi : public MainWindowUi
{
public:
    // Every tab starts visible, so a test sees only the tabs the logic hid.
    FakeUi() { tabs.fill(true); }

    // An item never set has no entry. Checked and Visible then read false without adding one.
    std::map<MenuItem, bool> checked, enabled, visible;
    // -1 marks a value the logic has not set.
    int ampl = -1, speed = -1, gridColor = -1, lineColor = -1;
    std::vector<CheckItem> leadsItems, markingItems;
    int filterKind = -1;
    bool filterPresetEnabled = false;
    bool humanImage = false;
    std::map<HelpView, MString> helpText;
    int recordFieldsCleared = 0;
    int recordDateShown = 0, vMarkerRemovals = 0;
    bool nextConnectVisible = true;
    std::vector<MString> logView;
    std::vector<std::string> openedUrls;
    // Indexed by the page's enum value cast to size_t, both here and in rules.
    std::array<bool, kPageCount> tabs{};
    Page active = Page::ConnectTS;
    WindowFit fit;
    bool resizable = true;
    bool maximized = false;
    bool hidden = false;
    bool timerRunning = false;
    MString statusText;
    WindowPlace place;
    MString language;
    MString linkStatus, connectCaption;
    bool linkOk = false;

    bool Checked(MenuItem item) const { return checked.count(item) && checked.at(item); }
    bool Visible(MenuItem item) const { return visible.count(item) && visible.at(item); }
    bool Tab(Page page) const { return tabs[static_cast<size_t>(page)]; }
    // The rules the window's page table gives.
    std::array<TabShown, kPageCount> rules{TabShown::Always,    TabShown::WithRecord,    TabShown::WithRecord,
                                           TabShown::WithAnalysis, TabShown::OnRequest, TabShown::WhenConnected,
                                           TabShown::UntilClose, TabShown::Never};

    void SetMenuChecked(MenuItem item, bool on) override { checked[item] = on; }
    void SetMenuEnabled(MenuItem item, bool on) override { enabled[item] = on; }
    void SetMenuVisible(MenuItem item, bool on) override { visible[item] = on; }
    void SetGraphAmpl(int v) override { ampl = v; }
    void SetGraphSpeed(int v) override { speed = v; }
    void SetGridColor(int v) override { gridColor = v; }
    void SetLineColor(int v) override { lineColor = v; }
    void SetLeadsBoxItems(const std::vector<CheckItem> &items) override { leadsItems = items; }
    void SetMarkingLeadBoxItems(const std::vector<CheckItem> &items) override { markingItems = items; }
    void SetFilterKind(int kind) override { filterKind = kind; }
    void ShowRecordDateNow() override { ++recordDateShown; }
    void RemoveVMarkers() override { ++vMarkerRemovals; }
    // Returns the last kind set, or -1 before any, so the logic reads back its own choice.
    int FilterKind() const override { return filterKind; }
    void SetFilterPresetEnabled(bool on) override { filterPresetEnabled = on; }
    void ShowPatientImage(bool human) override { humanImage = human; }
    void SetHelpText(HelpView view, const MString &text) override { helpText[view] = text; }
    bool LoadHelpFile(HelpView view, const MString &path) override
    {
        // Loaded text is marked with "file:" and the path, so a test can tell a loaded file from
        // text set directly. Loading never fails here.
        helpText[view] = u"file:" + path;
        return true;
    }
    void ClearRecordFields() override { ++recordFieldsCleared; }
    void SetNextConnectVisible(bool on) override { nextConnectVisible = on; }
    void ClearLogView() override { logView.clear(); }
    void AppendLogView(const MString &text) override { logView.push_back(text); }
    void SetTabVisible(Page page, bool on) override { tabs[static_cast<size_t>(page)] = on; }
    TabShown TabRule(Page page) const override { return rules[static_cast<size_t>(page)]; }
    bool IsTabVisible(Page page) const override { return Tab(page); }
    Page ActivePage() const override { return active; }
    void SetActivePage(Page page) override { active = page; }
    void ApplyWindowFit(const WindowFit &f) override { fit = f; }
    void SetWindowResizable(bool on, WindowSize) override
    {
        // Turning resizing off also clears maximized, so IsWindowMaximized reads false afterwards.
        // Turning it on leaves maximized as it was.
        resizable = on;
        if (!on)
            maximized = false;
    }
    bool IsWindowMaximized() const override { return maximized; }
    WindowPlace CurrentWindowPlace() const override { return place; }
    void PlaceWindow(const WindowPlace &p) override
    {
        // Placing the window also takes its maximized state from the place.
        place = p;
        maximized = p.maximized;
    }
    void SetWindowMaximized(bool on) override { maximized = on; }
    void HideWindow() override { hidden = true; }
    void OpenExternalUrl(const MString &url) override { openedUrls.push_back(url.ToUtf8()); }
    void ShowStatusText(const MString &text) override { statusText = text; }
    void ApplyInterfaceLanguage(const MString &name) override { language = name; }
    void StartTaskTimer() override { timerRunning = true; }
    void StopTaskTimer() override { timerRunning = false; }
    void ShowLinkStatus(const MString &label, bool ok, const MString &caption) override
    {
        linkStatus = label;
        linkOk = ok;
        connectCaption = caption;
    }
};

class RecordingHooks : public SessionControl, public SessionObserver
{
public:
    // One entry per call, in call order. Calls with an argument carry it after a space, as in
    // "OpenRecentFile 2" or "ApplyFilterPreset 1".
    std::vector<std::string> calls;
    std::vector<std::string> recentDatabases;
    int captionRefreshes = 0;
    bool connected = false;

    // True if the name occurs anywhere in the list, however often.
    bool Called(const std::string &call) const
    {
        for (const std::string &c : calls) {
            if (c == call)
                return true;
        }
        return false;
    }
    // Position of the first such call, or -1.
    int Position(const std::string &call) const
    {
        // Comparing two positions tells which call came first. A call that never happened gives
        // -1, which compares below any position found.
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == call)
                return static_cast<int>(i);
        }
        return -1;
    }

    bool IsDeviceConnected() const override { return connected; }
    void StopDeviceStream() override { calls.push_back("StopDeviceStream"); }
    void StopAndCloseDevice() override { calls.push_back("StopAndCloseDevice"); }
    void KeepDeviceLinkAlive() override { calls.push_back("KeepDeviceLinkAlive"); }
    void ConnectButtonClick() override
    {
        // Each click flips the flag that IsDeviceConnected reports, so two clicks leave the
        // connection as it was.
        calls.push_back("ConnectButtonClick");
        connected = !connected;
    }
    void WriteRecord(const MString &path) override { calls.push_back("WriteRecord " + path.ToUtf8()); }
    void OpenRecordFromDialogName() override { calls.push_back("OpenRecordFromDialogName"); }
    void OpenRecentFile(int index) override { calls.push_back("OpenRecentFile " + std::to_string(index)); }
    void NextConnectButtonClick() override { calls.push_back("NextConnectButtonClick"); }
    void ReleaseViewBuffer() override { calls.push_back("ReleaseViewBuffer"); }
    void ShowLinkStatusAgain() override { calls.push_back("ShowLinkStatusAgain"); }
    void FillRecentLists() override { calls.push_back("FillRecentLists"); }
    // Counted apart from `calls`: the caption is refreshed at every settings application.
    void AddRecentDatabase(const MString &path, const MString &) override { recentDatabases.push_back(path.ToUtf8()); }
    void RefreshCaption() override { ++captionRefreshes; }
    void RefreshRecording() override { calls.push_back("RefreshRecording"); }
    void SelectActiveBuffer(WorkModes) override { calls.push_back("SelectActiveBuffer"); }
    // SessionObserver
    void CardiogramModeChanged(WorkModes) override { calls.push_back("CardiogramModeChanged"); }
    void RebuildCardiogramView() override { calls.push_back("RebuildCardiogramView"); }
    void RebuildFilterGraph() override { calls.push_back("RebuildFilterGraph"); }
    void RedrawFilterGraph() override { calls.push_back("RedrawFilterGraph"); }
    void RecomputePrintPages() override { calls.push_back("RecomputePrintPages"); }
    void RefreshCardiogramPage(bool) override { calls.push_back("RefreshCardiogramPage"); }
    void ClearViewStatusText() override { calls.push_back("ClearViewStatusText"); }
    void ApplyViewGeometry() override { calls.push_back("ApplyViewGeometry"); }
    void ClearAnnotations() override { calls.push_back("ClearAnnotations"); }
    void ClearLiveCardiogram() override { calls.push_back("ClearLiveCardiogram"); }
    void CloseHelpWindow() override { calls.push_back("CloseHelpWindow"); }
    void StopAboutAnimation() override { calls.push_back("StopAboutAnimation"); }
    // Counted apart from `calls`: the interface refresh asks for the contour page on every tick.
    void ShowContourPage() override { ++contourShown; }
    void RebuildContourPage() override { ++contourRebuilt; }
    // One entry per refresh, in order, holding the flag it was given.
    void RefreshContourPage(bool pageActive) override { contourRefreshes.push_back(pageActive); }
    int contourShown = 0;
    int contourRebuilt = 0;
    std::vector<bool> contourRefreshes;
    void ApplyFilterPreset(int kind) override
    {
        calls.push_back("ApplyFilterPreset " + std::to_string(kind));
    }
    // Records the kind as the word "Human" or "Animal" rather than the call's name.
    void PatientKindChanged(bool human) override { calls.push_back(human ? "Human" : "Animal"); }
};
