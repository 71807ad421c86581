#pragma once
// What the main window's logic needs from the window itself. The Qt form implements it; tests use
// a fake. Calls made through it never run the window's own change handlers (like a control whose
// Tag is set while the program changes it).

#include "app/window_geometry.h"
#include "foundation/mstring.h"

#include <vector>

// The pages of the main window, in tab order.
enum class Page { ConnectTS, GraphTS, AnalyzeTS, VsrAnalyseTS, CAMatrixTS, DSPTS, AboutUsTS, NorvaleAboutTS };
inline constexpr int kPageCount = 8;

// When a page's tab is shown; the window's page table gives each page one (see page_tabs.h).
enum class TabShown {
    Always,        // the start page
    WithRecord,    // the recording control shows it for a record; hidden while there is none
    WithAnalysis,  // shown and hidden with the contour-analysis tab
    OnRequest,     // a menu item shows it; hidden while there is no record
    WhenConnected, // a connection to the attachment shows it; hidden while there is no record
    UntilClose,    // a menu item shows it; it stays until the program closes
    Never,
};

// Menu items whose state the logic sets.
enum class MenuItem {
    RequireStopApproval,
    RecordInputs,
    RRInsteadOfHR,
    Human,
    Animal,
    Vsr1Minute,
    Vsr3Minutes,
    Vsr5Minutes,
    Vsr10Minutes,
    RecDelay5,
    RecDelay10,
    RecDelay15,
    MarkingI0,
    MarkingI,
    MarkingII,
    MarkingIII,
    MarkingAVR,
    MarkingAVL,
    MarkingAVF,
    MarkingV,
    QrsStandard,
    QrsPrecise,
    UpdateReady,
};

// Rich-text views that show help files.
enum class HelpView { FilterHelp, SelectRegimHelp };

struct CheckItem {
    MString text;
    bool checked = false;
    bool operator==(const CheckItem &) const = default;
};

class MainWindowUi
{
public:
    virtual ~MainWindowUi() = default;

    virtual void SetMenuChecked(MenuItem item, bool checked) = 0;
    virtual void SetMenuEnabled(MenuItem item, bool enabled) = 0;
    virtual void SetMenuVisible(MenuItem item, bool visible) = 0;

    virtual void SetGraphAmpl(int mmPerMv) = 0;
    virtual void SetGraphSpeed(int mmPerS) = 0;
    virtual void SetGridColor(int bgr) = 0;
    virtual void SetLineColor(int bgr) = 0;
    virtual void SetLeadsBoxItems(const std::vector<CheckItem> &items) = 0;
    virtual void SetMarkingLeadBoxItems(const std::vector<CheckItem> &items) = 0;
    // The filter radio group's item and the single tick of the preset box on the cardiogram page.
    virtual void SetFilterKind(int kind) = 0;
    virtual int FilterKind() const = 0;
    virtual void SetFilterPresetEnabled(bool enabled) = 0;
    virtual void ShowPatientImage(bool human) = 0;

    virtual void SetHelpText(HelpView view, const MString &text) = 0;
    // The file exists; the view shows its rich text. False when it could not be read.
    virtual bool LoadHelpFile(HelpView view, const MString &path) = 0;

    // Patient name and notes emptied, the date field set to today.
    virtual void ClearRecordFields() = 0;
    virtual void SetNextConnectVisible(bool visible) = 0;

    virtual void ClearLogView() = 0;
    virtual void AppendLogView(const MString &text) = 0;

    virtual void SetTabVisible(Page page, bool visible) = 0;
    // The page table's rule for the page's tab.
    virtual TabShown TabRule(Page page) const = 0;
    virtual bool IsTabVisible(Page page) const = 0;
    virtual Page ActivePage() const = 0;
    virtual void SetActivePage(Page page) = 0;

    virtual void ApplyWindowFit(const WindowFit &fit) = 0;
    // Fixed: held at the base size in the normal state. Resizable: not below the base size.
    virtual void SetWindowResizable(bool resizable, WindowSize base) = 0;
    virtual bool IsWindowMaximized() const = 0;
    virtual WindowPlace CurrentWindowPlace() const = 0;
    virtual void PlaceWindow(const WindowPlace &place) = 0;
    virtual void SetWindowMaximized(bool maximized) = 0;
    // Hides the window and lets pending events run (closing).
    virtual void HideWindow() = 0;
    // Opens an address with the system's default handler.
    virtual void OpenExternalUrl(const MString &url) = 0;

    // The interface language chosen (its English name): dates, numbers and the toolkit's own dialogs
    // follow it.
    virtual void ApplyInterfaceLanguage(const MString &englishName) = 0;
    // A message in the status bar, until the next one or the next hint.
    virtual void ShowStatusText(const MString &text) = 0;

    virtual void StartTaskTimer() = 0;
    virtual void StopTaskTimer() = 0;

    // The link to the attachment: the save panel's date field shows the present moment; the status
    // label (green when ok, red otherwise) and the connect button's caption.
    virtual void ShowRecordDateNow() = 0;
    // The markers of the chest electrode's annotations leave the cardiogram's V strip.
    virtual void RemoveVMarkers() = 0;
    virtual void ShowLinkStatus(const MString &label, bool ok, const MString &buttonCaption) = 0;
};
