#pragma once
// The cardiogram page's picture: the visible leads as stacked paper strips on one graph. Live, the
// strips sweep like a monitor while the data pass feeds them; when a record is viewed they show one
// page of the record at a time, which the user pages, scrolls or drags. Printing and pictures go
// through the same page rendering. The window only forwards its events here and shows the results.

#include "foundation/mstring.h"
#include "foundation/mvararray.h"
#include "foundation/mtaskmanager.h"
#include "graph/g2dgraph.h"
#include "signal/dataprocessor.h"

#include <QRect>

#include <cstdint>
#include <functional>

class RecordSource;

// What the page shows and how; set by the window from the settings and the application state.
struct CardiogramSettings {
    int speed = 25; // mm/s
    int gain = 10;  // mm/mV
    int gridColour = 0xFFDCD2;
    int lineColour = 0x800000;
    uint32_t leadsMask = 0x783;
    bool live = false;     // samples come from the attachment (sweep), else a record is viewed
    bool hasChestLead = false;
    bool showRRInsteadOfHR = false;
    bool isHuman = true;
};

// The record's fields the bottom-left text shows.
struct CardiogramRecordInfo {
    MString name;
    MString date;
    int filterPreset = -1; // the preset the record was made with; -1 unknown
};

// Where the page controls should stand after a change of page or record.
struct CardiogramPagination {
    int pageCount = 1;
    int currentPage = 1;
    int scrollMax = 0;
    int scrollPosition = 0;
    bool moveScrollBar = true; // false while the user holds the bar
};

struct HeartRateLabel {
    MString text;
    int colour = 255;
};

class CardiogramView : public LiveViewSink {
public:
    static constexpr double kCalibrationEnd = 0.8; // s: the first 0.8 s show the calibration pulse
    static constexpr int kStatusFontSize = 14;
    static constexpr int kHeartRateFontSize = 16;

    // `graph` is the page's graph; `filterGraph`, when given, is the filter page's two-lead plot.
    explicit CardiogramView(G2dGraph &graph, G2dGraph *filterGraph = nullptr);

    CardiogramSettings settings;
    CardiogramRecordInfo record;
    // Where the record's fields are read from at every page update (the window's fields); `record`
    // is used as it stands when unset.
    std::function<CardiogramRecordInfo()> recordFields;
    // The bottom-centre text of every picture.
    MString webAddress;
    // Interface texts pass through here (the translator); as they are when unset.
    std::function<MString(const MString &)> translate;
    // Beats per minute over [from, from + length] of the record; 0 when none are found.
    std::function<double(RecordSource &, double from, double length)> heartRate;
    // The record's chest-electrode annotations (whole second -> text), shown as markers on the V
    // strip and in its title; none when unset.
    const MVarArray *annotations = nullptr;
    // The chest-electrode annotation valid at a time of the record; empty when there is none.
    // Taken from `annotations` when unset.
    std::function<MString(double t)> annotationAt;
    // Called after the page controls' values changed (pagination) and after the picture changed.
    std::function<void(const CardiogramPagination &)> onPagination;
    std::function<void()> onPicture;

    // The record buffer pages are read from (the active buffer); null shows empty strips.
    void SetRecord(RecordSource *source) { source_ = source; }
    RecordSource *Record() const { return source_; }
    // The record's first and last second; 0 without one.
    double FirstTime() const;
    double LastTime() const;

    G2dGraph &Graph() { return graph_; }
    int VChannel() const { return vChannel_; }
    double DisplayClockValue() const { return displayClock_; }
    // Where the page on the screen begins (its end is the display clock); prints and pictures
    // start here.
    double PageStart() const;

    // Channels from the visible leads, pens, colours and the picture texts; then ApplyGeometry.
    void RebuildView();
    // The screen (or any target) the page is shown on; re-renders the current page.
    void ApplyGeometry(G2dTarget target, int pixelsPerInch, const QRect &rect);
    // Repeats the last ApplyGeometry (after a speed, gain or lead change).
    void ApplyGeometry();
    // The page that begins at `start` seconds; viewed records only.
    void ShowPage(double start, bool withFrame);
    CardiogramPagination UpdatePagination(bool userScrolling = false);
    void UpdateHeartRateLabel(double t) override;
    // The display tick: animates the status colour and plays the live feed.
    void RedrawTick(bool filterPageActive);

    // Paging, scrolling and dragging of a viewed record.
    void ShowPageNumber(int page);
    void ScrollTo(int secondsFromStart);
    void DragStart(int x) { dragAnchor_ = x; }
    void DragTo(int x);
    // Re-renders the page now shown (after a colour or option change); live, the sweep's last span.
    void ReshowPage();
    // Live: the span of the active buffer that ends at the display clock, drawn as the sweep drew
    // it, so the picture a stopped stream left comes back when the page is shown again.
    void ShowLiveSpan();
    // One marker per annotation on the V strip, when V is shown.
    void PlaceAnnotationMarkersOnV();
    void RemoveVMarkers();
    // An annotation just made at `second`: markers gone out of the window are dropped, its marker
    // added and the V strip titled with it. False when V is not shown.
    bool AnnotateV(int second, const MString &text);

    // The status text (recording control) and the page text (printing).
    void SetStatusText(const MString &text);
    void SetPageText(int page);
    const G2dText *SpeedText() const { return speedText_; }
    const G2dText *HeartRateText() const { return heartRateText_; }
    const G2dText *StatusText() const { return statusText_; }
    const G2dText *RecordText() const { return recordText_; }
    const G2dText *PageText() const { return pageText_; }
    const G2dText *WebText() const { return webText_; }

    // The label for a heart rate of `bpm` (rounded) with the given options.
    static HeartRateLabel HeartRateLabelFor(double bpm, bool showRR, bool isHuman,
                                            const std::function<MString(const MString &)> &translate = {});

    // LiveViewSink
    double DisplayClock() const override { return displayClock_; }
    void SetDisplayClock(double t) override { displayClock_ = t; }
    double UnitsPerPixel() const override { return graph_.UnitsPerPixel(); }
    void FeedLiveSample(double t, double ii, double iii, double v, double ai1, double ai2, double di1,
                        double di2) override;
    void PlotFilteredSignal(const double *iiTimes, const double *ii, const double *iiiTimes, const double *iii,
                            int count) override;

    // The filter page's plot: two leads sweeping at 50 mm/s and 10 mm/mV.
    void BuildFilterGraph();
    void ApplyFilterGeometry(G2dTarget target, int pixelsPerInch, const QRect &rect);

private:
    MString Tr(const MString &text) const { return translate ? translate(text) : text; }
    MString AnnotationAt(double t) const;
    // Reads [start, end] of the record into the channels and draws them.
    void DrawSpan(double start, double end, bool withFrame);
    void UpdateRecordText();

    G2dGraph &graph_;
    G2dGraph *filterGraph_;
    RecordSource *source_ = nullptr;
    int vChannel_ = -1;
    double displayClock_ = 0;
    int dragAnchor_ = 0;
    double statusPhase_ = 0;

    G2dTarget target_;
    int pixelsPerInch_ = 96;
    QRect rect_{0, 0, 800, 400};

    G2dText *speedText_ = nullptr;
    G2dText *heartRateText_ = nullptr;
    G2dText *statusText_ = nullptr;
    G2dText *recordText_ = nullptr;
    G2dText *pageText_ = nullptr;
    G2dText *webText_ = nullptr;
    MString statusContent_;
    int pageNumber_ = 1;

    std::vector<double> xs_, ii_, iii_, chest_, lead_, aux_;
};

// The redraw task: runs the view's display tick every 30 ms.
class tCgReDrawer : public MTaskBase {
public:
    static constexpr float kPeriodMs = 30;

    tCgReDrawer(std::function<void()> tick, MTaskManager manager = MTaskManager());
    ~tCgReDrawer() override;
    void Run() override;

private:
    std::function<void()> tick_;
};
