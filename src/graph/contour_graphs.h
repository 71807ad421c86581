#pragma once
// The contour-analysis page's picture without its widgets: the four graphs (two lead panels, the
// fragment graph with its selection, the averaged complex with the eleven markers) and what the
// mouse does to them; the analysis behind them is asked through ContourPictureSource. The window's
// page, the picture and the printout of `corvanta-cli` and the tests drive it alike.

#include "foundation/mvararray.h"
#include "graph/contour_picture_source.h"
#include "graph/g2dgraph.h"
#include "signal/leads.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

class G2dText;

// What the page shows besides the analysis; the window fills it from its settings.
struct ContourLook {
    int markingLead = LeadI0;
    bool showRR = false;
    int speed = 25; // mm/s
    int gain = 10;  // mm/mV
    int gridColour = 0xFFDCD2;
    int lineColour = 0x800000;
    MString patientName;
    // The record's chest-electrode annotations (whole second -> text); none: null.
    const MVarArray *annotations = nullptr;
};

class ContourGraphs {
public:
    enum Graph { LeadPanel1, LeadPanel2, FragmentGraph, ComplexGraph, kGraphCount };
    // The analysis does not follow the zoom of the graphs, so that a resize never changes a
    // diagnosis and the command line finds the same: the visible stretch is loaded every 10 ms,
    // the fragment every 4 ms (half of the 8 ms given as a lead panel's pixel).
    static constexpr double kVisibleUnitsPerPixel = 0.01;
    static constexpr double kLeadUnitsPerPixel = 0.008;
    // Marker line widths (mm) and colours (0x00BBGGRR): the one under the mouse stands out.
    static constexpr double kMarkerMm = 0.3, kNearMarkerMm = 0.8, kFrozenMarkerMm = 0.15;
    static constexpr int kMarkerColour = 255, kNearMarkerColour = 0;

    explicit ContourGraphs(ContourPictureSource &source);

    G2dGraph &GraphOf(Graph g) { return graphs_[static_cast<size_t>(g)]; }
    const G2dGraph &GraphOf(Graph g) const { return graphs_[static_cast<size_t>(g)]; }
    ContourLook look;

    // Channels and texts of the four graphs, for the marking lead and the chest lead in force.
    void BuildPageGraphs();
    // Each graph on its rectangle of its target at `pixelsPerInch` (a null target: the graph's own
    // picture, as the page's paint boxes show it).
    void LayOut(const std::array<QRect, kGraphCount> &rects, const std::array<G2dTarget, kGraphCount> &targets,
                int pixelsPerInch);

    // The scroll bar's range, whole seconds of the record: [first, last].
    struct ScrollRange {
        int first = 0, last = 2;
    };
    ScrollRange ScrollBarRange();
    // The scroll bar at `position`: loads the visible stretch from there, draws the fragment graph
    // and analyses the selected fragment. False when nothing could be loaded.
    bool ScrollTo(int position);
    int ScrollPosition() const { return position_; }
    // The stretch the fragment graph shows, seconds of the record.
    double VisibleStart() const { return visibleStart_; }
    double VisibleEnd() const { return visibleEnd_; }
    // Analyses the selected fragment, redraws the complex and the lead panels; false when no complex
    // could be built (the graphs keep what they showed).
    bool AnalyseFragment();
    // The selection in seconds of the record.
    G2dSelection Selection() const { return graphs_[FragmentGraph].GetSelection(); }
    // Selects [from, to] seconds of the stretch shown (clamped to the graph); no analysis.
    bool SelectSeconds(double from, double to);
    // Whether the last fragment gave a complex; what the page says otherwise.
    bool HasComplex() const { return hasComplex_; }

    // The fragment graph's mouse, in its pixels.
    void FragmentMouseDown(bool left, bool right, int x);
    void FragmentMouseMove(bool left, bool right, int x);
    void FragmentMouseUp();
    // The complex graph's mouse: a left drag moves a marker, a move without it highlights one.
    void ComplexMouseDown(bool left, int x);
    void ComplexMouseMove(bool left, int x);
    void ComplexMouseUp(bool left);
    // "Расставить маркеры автоматически".
    void ResetMarkers();
    int DraggedMarker() const { return dragged_; }
    // The pixel column of marker k on the complex graph (its back bitmap), -1 without it.
    int MarkerColumn(int marker) const;

    // While printing the graphs draw with frames and the markers keep their places.
    void SetPrinting(bool printing) { printing_ = printing; }
    bool Printing() const { return printing_; }
    // Every marker thin and marked as placed by hand at its time; returns the hand-placed set
    // before, for ThawMarkers.
    uint32_t FreezeMarkers();
    void ThawMarkers(uint32_t handPlaced) { source_.SetHandPlacedSet(handPlaced); }

    // "V", and " : " with the chest-electrode note in force at the middle of the last fragment when
    // there is one; empty without the chest lead.
    MString ChestLabel() const;
    // The fragment strip's title: the marking lead, for V with the note in force mid-strip.
    MString FragmentTitle() const;
    MString HeartRateText() const;
    MString ComplexText() const;

    // Called after an analysis when the report is due (a refresh pending or printing).
    std::function<void()> onReportDue;
    // Called after any graph was drawn again.
    std::function<void()> onDrawn;

private:
    MString Tr(const char16_t *text) const;
    // The chest-electrode note in force at the whole second of `t`; empty without one.
    MString NoteAt(double t) const;
    void Drawn();
    void DrawFragment();
    void DrawComplex();
    void ShowComplex();

    ContourPictureSource &source_;
    std::array<G2dGraph, kGraphCount> graphs_;
    G2dText *heartRateText_ = nullptr;
    G2dText *nameText_ = nullptr;
    G2dText *complexText_ = nullptr;
    int position_ = 1;
    double fragmentMiddle_ = 0; // s of the record
    double visibleStart_ = 0, visibleEnd_ = 0;
    bool printing_ = false;
    bool busy_ = false;
    bool hasComplex_ = false;
    int dragged_ = -1;
    int lastColumn_ = 0;
    int rightColumn_ = 0;
    std::optional<std::pair<double, double>> pendingSelection_;
};
