/*
 * Builds the contour page's four graphs from a ContourPictureSource and drives them.
 * BuildPageGraphs makes the channels and texts, and LayOut places each graph on its rectangle.
 * ScrollTo loads the visible stretch into the fragment graph, then AnalyseFragment asks the source
 * for an averaged complex, which ShowComplex spreads over the two lead panels and the complex
 * graph with its markers. The mouse handlers move the fragment selection or drag a complex marker,
 * and each re-runs the analysis. The text pointers live in the channels' grids and are made anew
 * by every BuildPageGraphs, which clears those channels.
 */
#include "graph/contour_graphs.h"

#include "graph/annotation_markers.h"
#include "graph/g2dtext.h"

#include <algorithm>
#include <cmath>

namespace {

// Line width of the traces, mm.
constexpr double kTraceMm = 0.3;
// Millivolts a lead panel's row spans.
constexpr double kLeadPanelSpan = 3;
// Room above and below the complex, mV.
constexpr double kComplexRoom = 0.4;
// The complex's heart-rate line: its height from the pane's bottom (mm), and at most this share of
// a small pane.
constexpr double kComplexTextMm = 20;
// Caps the text's share of a small pane; see the worked example in ShowComplex.
constexpr double kMaxTextShare = 0.35;
// Converts the complex pane's height from pixels to millimetres.
constexpr double kMmPerInch = 25.4;

// ShowComplex fills the panel channels by their position in these arrays, so this order must match
// the AddChannel order in BuildPageGraphs.
constexpr int kPanel1Leads[] = {LeadI, LeadII, LeadIII};
// V comes last, so without a chest lead the second panel simply has three channels and channel 3
// does not exist.
constexpr int kPanel2Leads[] = {LeadAVR, LeadAVL, LeadAVF, LeadV};

// Panel titles before translation; any lead not listed falls to "V".
const char16_t *PanelTitle(int lead)
{
    switch (lead) {
    case LeadI:
        return u"I (L-R)";
    case LeadII:
        return u"II (F-R)";
    case LeadIII:
        return u"III (F-L)";
    case LeadAVR:
        return u"aVR";
    case LeadAVL:
        return u"aVL";
    case LeadAVF:
        return u"aVF";
    default:
        return u"V";
    }
}

// Only the shorter length of the two vectors is used, so sizes that differ cut the row short.
// Nothing is set when both are empty or when the channel index is absent, as with V when there is
// no chest lead.
void SetRow(G2dGraph &graph, int channel, const std::vector<double> &xs, const std::vector<double> &ys)
{
    const size_t n = std::min(xs.size(), ys.size());
    if (n > 0 && graph.GetChannel(channel))
        graph.SetPoints(channel, xs.data(), static_cast<int>(n), ys.data());
}

} // namespace

ContourGraphs::ContourGraphs(ContourPictureSource &source) : source_(source)
{
}

MString ContourGraphs::Tr(const char16_t *text) const
{
    return source_.Translate(MString(text));
}

// Annotations are keyed by whole seconds, so t is truncated toward zero: 12.9 s looks up 12. A
// non-finite t or no annotations gives an empty string.
MString ContourGraphs::NoteAt(double t) const
{
    if (!look.annotations || !std::isfinite(t))
        return MString();
    return annotation::At(*look.annotations, std::trunc(t));
}

// For V, the note is taken at the middle of the visible stretch: for a stretch of 10–20 s, the
// note in force at 15 s.
MString ContourGraphs::FragmentTitle() const
{
    MString title = source_.LeadName(look.markingLead, false);
    if (look.markingLead == LeadV) {
        const MString note = NoteAt((visibleStart_ + visibleEnd_) / 2);
        if (!note.IsEmpty())
            title += u" : " + note;
    }
    return title;
}

// Rebuilding empties every graph, so the complex is gone and hasComplex_ is cleared at the end. A
// ScrollTo and an analysis are needed before anything shows again.
void ContourGraphs::BuildPageGraphs()
{
    const bool chest = source_.HasChestLead();
    for (G2dGraph &g : graphs_)
        g.ClearChannels();
    // The first panel always has three leads; the second drops V without a chest lead.
    for (int lead : kPanel1Leads)
        graphs_[LeadPanel1].AddChannel(Tr(PanelTitle(lead)));
    for (int lead : kPanel2Leads) {
        if (lead != LeadV || chest)
            graphs_[LeadPanel2].AddChannel(Tr(PanelTitle(lead)));
    }
    graphs_[LeadPanel1].SetYOrigin(0x10, 0);
    graphs_[LeadPanel2].SetYOrigin(0x10, 0);

    const MString markingName = source_.LeadName(look.markingLead, false);
    G2dChannel *fragment = graphs_[FragmentGraph].AddChannel(markingName);
    graphs_[FragmentGraph].SetYOrigin(0x10, -0.2);
    graphs_[FragmentGraph].ShowSelection(true);
    heartRateText_ = fragment->Grid().AddText(MString(), g2dRight | g2dBottom, 15, -10, g2dPaneMm, 0);
    nameText_ = fragment->Grid().AddText(MString(), g2dLeft | g2dBottom, 15, -10, g2dPaneMm, 0);
    // On V the strip shows where the chest electrode was moved, as the cardiogram's V strip does.
    if (look.markingLead == LeadV && look.annotations)
        annotation::PlaceMarkers(fragment, *look.annotations);

    G2dChannel *complex = graphs_[ComplexGraph].AddChannel(markingName);
    graphs_[ComplexGraph].SetYOrigin(0x10, -0.2);
    complexText_ = complex->Grid().AddText(MString(u" "), g2dRight | g2dBottom, 20, -15, g2dPaneMm, 0);

    for (G2dGraph &g : graphs_) {
        // The time and millivolt labels on the grid say enough; no axis arrows.
        for (int i = 0; i < g.ChannelCount(); ++i)
            g.GetChannel(i)->showAxes = false;
        g.SetColours(look.gridColour, look.lineColour, kTraceMm);
        g.SetScrollMode(g2dScroll, 0);
        // A graph that was already laid out gets its geometry again with the current gain and
        // speed, on a null target. A graph never laid out (empty requested rect) waits for LayOut.
        if (!g.RequestedRect().isEmpty())
            g.SetGeometry(G2dTarget(), g.RequestedPixelsPerInch(), look.gain, look.speed, g.RequestedRect());
    }
    hasComplex_ = false;
}

void ContourGraphs::LayOut(const std::array<QRect, kGraphCount> &rects, const std::array<G2dTarget, kGraphCount> &targets,
                           int pixelsPerInch)
{
    // The selection keeps its seconds across a change of scale: set again once the stretch is loaded.
    const G2dChannel *fragment = graphs_[FragmentGraph].GetChannel(0);
    // The seconds are kept only when the fragment graph holds a stretch. ScrollTo consumes
    // pendingSelection_ after it reloads.
    if (fragment && fragment->PointCount() > 0) {
        const G2dSelection s = Selection();
        if (s.channel >= 0 && s.width > 0)
            pendingSelection_ = {s.x, s.x + s.width};
    }
    // Each graph gets its own rectangle and target; all share one resolution.
    for (size_t i = 0; i < graphs_.size(); ++i)
        graphs_[i].SetGeometry(targets[i], pixelsPerInch, look.gain, look.speed, rects[i]);
}

// Treats the pane's right edge as the newest sample, so left = pane left + width − (newest −
// from)·pixels per second. With pane left 0, width 1000, newest 20 s and 50 px/s, [18, 19] gives
// left 900 and width 50. It fails on an empty channel, on to ≤ from, or on a zero scale.
bool ContourGraphs::SelectSeconds(double from, double to)
{
    G2dGraph &f = graphs_[FragmentGraph];
    const G2dChannel *channel = f.GetChannel(0);
    if (!channel || channel->PointCount() == 0 || !(to > from) || channel->PixelsPerX() <= 0)
        return false;
    const QRect &pane = channel->PaneRect();
    const double right = pane.left() + channel->Width();
    const double left = right - (channel->NewestX() - from) * channel->PixelsPerX();
    f.SetSelection(static_cast<int>(std::lround(left)), static_cast<int>(std::lround((to - from) * channel->PixelsPerX())));
    return true;
}

// Runs from the record's first whole second to the last start at which a full visible span still
// fits. With the last time at 125.7 s and a 10 s span, the top is 115. When the record is shorter
// than the span, the top is not positive and the last value falls back to 2; it is then raised to
// the first value if it lies below it.
ContourGraphs::ScrollRange ContourGraphs::ScrollBarRange()
{
    ScrollRange range;
    if (!source_.HasRecord())
        return range;
    const double first = source_.RecordFirstTime(), last = source_.RecordLastTime();
    const double top = std::trunc(last - graphs_[FragmentGraph].VisibleSpan());
    range.first = std::isfinite(first) ? static_cast<int>(std::trunc(first)) : 0;
    range.last = std::isfinite(top) && top > 0 ? static_cast<int>(top) : 2;
    range.last = std::max(range.last, range.first);
    return range;
}

bool ContourGraphs::ScrollTo(int position)
{
    if (!source_.HasRecord() || !heartRateText_)
        return false;
    position_ = position;
    // The start is never below 1 s, so position 0 loads from 1 s. The end is cut at the record's
    // last time.
    const double start = std::max(position, 1);
    const double end = std::min(start + graphs_[FragmentGraph].VisibleSpan(), source_.RecordLastTime());
    if (!(end > start))
        return false;
    // When nothing is loaded, the visible bounds, texts and graph keep their previous values.
    if (source_.LoadVisible(start, end, kVisibleUnitsPerPixel) == 0)
        return false;
    // Set before FragmentTitle, which reads the midpoint of these bounds.
    visibleStart_ = start;
    visibleEnd_ = end;
    heartRateText_->text = source_.HeartRateText(look.showRR);
    nameText_->text = look.patientName;
    G2dGraph &f = graphs_[FragmentGraph];
    f.GetChannel(0)->title = FragmentTitle();
    f.MarkGridDirty();
    // Cleared first so that points of the old stretch do not stay under the new ones.
    f.GetChannel(0)->Reset();
    SetRow(f, 0, source_.VisibleTimes(), source_.VisibleChannel(look.markingLead));
    // The selection LayOut saved in seconds can only be placed once the new stretch and its scale
    // are loaded.
    if (pendingSelection_) {
        SelectSeconds(pendingSelection_->first, pendingSelection_->second);
        pendingSelection_.reset();
    }
    // Drawn before the analysis, which reads the selection on this graph.
    DrawFragment();
    AnalyseFragment();
    return true;
}

// busy_ makes a call made while an analysis runs, such as one from a callback, return false at
// once. fragmentMiddle_ keeps the fragment's middle for ChestLabel.
bool ContourGraphs::AnalyseFragment()
{
    if (busy_ || !source_.HasRecord() || !complexText_)
        return false;
    const G2dSelection selection = Selection();
    if (selection.channel < 0 || !(selection.width > 0))
        return false;
    busy_ = true;
    fragmentMiddle_ = selection.x + selection.width / 2;
    const ContourPictureSource::FragmentOutcome outcome =
        source_.AnalyseFragment(selection.x, selection.x + selection.width, kLeadUnitsPerPixel);
    // When no complex is built, the graphs keep their earlier points while HasComplex reports
    // false. The lead panels are redrawn either way.
    hasComplex_ = outcome.built;
    if (outcome.built)
        ShowComplex();
    if (outcome.reportDue && onReportDue)
        onReportDue();
    graphs_[LeadPanel1].Draw(printing_);
    graphs_[LeadPanel2].Draw(printing_);
    busy_ = false;
    Drawn();
    return outcome.built;
}

void ContourGraphs::ShowComplex()
{
    const std::vector<double> &times = source_.ComplexTimes();
    // With fewer than two complex samples there is no span, and nothing changes.
    if (times.size() < 2)
        return;
    const double span = times.back() - times.front();
    const bool chest = source_.HasChestLead();
    G2dGraph &p1 = graphs_[LeadPanel1], &p2 = graphs_[LeadPanel2];
    // Both panels fit the complex's whole duration across their width and a 3 mV row.
    p1.FitScale(span, kLeadPanelSpan);
    p2.FitScale(span, kLeadPanelSpan);
    for (int i = 0; i < 3; ++i)
        SetRow(p1, i, times, source_.ComplexChannel(kPanel1Leads[i]));
    // Four rows only with a chest lead, matching the channels BuildPageGraphs made.
    for (int i = 0; i < (chest ? 4 : 3); ++i)
        SetRow(p2, i, times, source_.ComplexChannel(kPanel2Leads[i]));
    if (chest && p2.GetChannel(3))
        p2.GetChannel(3)->title = ChestLabel();

    complexText_->text = source_.ComplexText(look.showRR);
    G2dGraph &c = graphs_[ComplexGraph];
    const int lead = look.markingLead;
    const double hi = source_.ComplexMax(lead), lo = source_.ComplexMin(lead);
    // The heart-rate line takes the pane's lowest kComplexTextMm: the trace is scaled and lifted to
    // stay above it.
    const int dpi = c.RequestedPixelsPerInch();
    const double paneMm = dpi > 0 ? c.RequestedRect().height() * kMmPerInch / dpi : 0;
    // A 300 px pane at 96 dpi is 79.4 mm, so the share is 20 / 79.4 ≈ 0.252; a 150 px pane would
    // give 0.504, capped to 0.35. Without a resolution the share is 0.
    const double textShare = paneMm > 0 ? std::min(kComplexTextMm / paneMm, kMaxTextShare) : 0;
    // For hi 1.2 and lo −0.4: range = (1.6 + 0.4) / 0.748 ≈ 2.67 mV. The origin is then −(0.4 −
    // 0.252·2.67/2) ≈ −0.06.
    const double range = (hi - lo + kComplexRoom) / (1 - textShare);
    c.FitScale(span, range);
    c.SetYOrigin(0x10, -((hi + lo) / 2 - textShare * range / 2));
    G2dChannel *channel = c.GetChannel(0);
    channel->title = lead == LeadV ? ChestLabel() : source_.LeadName(lead, false);
    SetRow(c, 0, times, source_.ComplexChannel(lead));
    // Markers are rebuilt from the source on every analysis. In print they are drawn thin and in
    // the plain colour.
    channel->ClearMarkers();
    for (int k = 0; k < source_.MarkerCount(); ++k) {
        G2dMarker *marker = channel->AddMarker(source_.MarkerName(k), source_.MarkerTime(k));
        if (printing_ && marker) {
            marker->widthMm = static_cast<float>(kFrozenMarkerMm);
            marker->colour = kMarkerColour;
        }
    }
    c.MarkGridDirty();
    DrawComplex();
}

void ContourGraphs::DrawFragment()
{
    graphs_[FragmentGraph].Draw(printing_);
    Drawn();
}

void ContourGraphs::DrawComplex()
{
    graphs_[ComplexGraph].Draw(printing_);
    Drawn();
}

void ContourGraphs::Drawn()
{
    if (onDrawn)
        onDrawn();
}

void ContourGraphs::FragmentMouseDown(bool left, bool right, int x)
{
    G2dGraph &f = graphs_[FragmentGraph];
    if (left) {
        const int width = f.SelectionWidth();
        // The selection is centred on the click and keeps its width: width 80 at x 300 gives left
        // 260.
        f.SetSelection(static_cast<int>(std::trunc(x - width / 2.0)), width);
        DrawFragment();
        AnalyseFragment();
    } else if (right) {
        // The right button only records the column; resizing happens in FragmentMouseMove.
        rightColumn_ = x;
    }
}

void ContourGraphs::FragmentMouseMove(bool left, bool right, int x)
{
    G2dGraph &f = graphs_[FragmentGraph];
    if (left) {
        const int width = f.SelectionWidth();
        f.SetSelection(static_cast<int>(std::trunc(x - width / 2.0)), width);
    } else if (right) {
        // A right drag keeps the left edge and changes the width by the movement since the last
        // event.
        f.SetSelection(f.SelectionLeft(), f.SelectionWidth() + x - rightColumn_);
        rightColumn_ = x;
    } else {
        return;
    }
    DrawFragment();
    AnalyseFragment();
}

void ContourGraphs::FragmentMouseUp()
{
    // The report follows the fragment once the mouse lets go, not at the next analysis.
    source_.SetRefreshPending(true);
    AnalyseFragment();
}

void ContourGraphs::ComplexMouseDown(bool left, int x)
{
    if (!left)
        return;
    G2dChannel *channel = graphs_[ComplexGraph].GetChannel(0);
    G2dMarker *marker = channel ? channel->FindMarkerNear(x) : nullptr;
    // −1 when no marker is near, so later moves only highlight.
    dragged_ = marker ? channel->MarkerIndex(marker) : -1;
    lastColumn_ = x;
}

void ContourGraphs::ComplexMouseMove(bool left, int x)
{
    G2dGraph &c = graphs_[ComplexGraph];
    G2dChannel *channel = c.GetChannel(0);
    if (!channel)
        return;
    if (left && dragged_ >= 0 && dragged_ < channel->MarkerCount()) {
        if (x != lastColumn_) {
            // The pixel movement since the last event is converted to graph units and added to the
            // marker's time.
            channel->Marker(dragged_)->x += c.PixelsToUnits(x - lastColumn_, 0);
            lastColumn_ = x;
        }
    } else {
        const G2dMarker *near = channel->FindMarkerNear(x);
        // When no marker is near, nothing is redrawn and the last highlight stays.
        if (!near)
            return;
        for (int i = 0; i < channel->MarkerCount(); ++i) {
            G2dMarker *m = channel->Marker(i);
            m->widthMm = static_cast<float>(m == near ? kNearMarkerMm : kMarkerMm);
            m->colour = m == near ? kNearMarkerColour : kMarkerColour;
        }
    }
    DrawComplex();
}

void ContourGraphs::ComplexMouseUp(bool left)
{
    if (!left || dragged_ < 0)
        return;
    const int marker = dragged_;
    dragged_ = -1;
    G2dChannel *channel = graphs_[ComplexGraph].GetChannel(0);
    if (!channel || marker >= channel->MarkerCount())
        return;
    // Gives the marker's new time to the source as placed by hand; the analysis that follows
    // rebuilds the markers from the source.
    source_.DropMarker(marker, channel->Marker(marker)->x);
    AnalyseFragment();
}

void ContourGraphs::ResetMarkers()
{
    source_.ResetMarkers();
    AnalyseFragment();
}

int ContourGraphs::MarkerColumn(int marker) const
{
    const G2dChannel *channel = graphs_[ComplexGraph].GetChannel(0);
    if (!channel || marker < 0 || marker >= channel->MarkerCount())
        return -1;
    return channel->Marker(marker)->column;
}

uint32_t ContourGraphs::FreezeMarkers()
{
    const uint32_t before = source_.HandPlacedSet();
    G2dChannel *channel = graphs_[ComplexGraph].GetChannel(0);
    // Stops at the smaller of the graph's and the source's marker counts. Writing each marker's
    // current time as placed by hand keeps it through the analyses that printing runs.
    for (int k = 0; channel && k < channel->MarkerCount() && k < source_.MarkerCount(); ++k) {
        G2dMarker *m = channel->Marker(k);
        m->widthMm = static_cast<float>(kFrozenMarkerMm);
        m->colour = kMarkerColour;
        source_.SetHandPlacedTime(k, m->x);
    }
    source_.SetHandPlacedSet(0x7FFu);
    // The set from before the freeze, which ThawMarkers restores.
    return before;
}

MString ContourGraphs::ChestLabel() const
{
    if (!source_.HasChestLead())
        return MString();
    MString label(u"V");
    // Uses the middle of the last analysed fragment, whereas FragmentTitle uses the middle of the
    // visible stretch.
    const MString note = NoteAt(fragmentMiddle_);
    if (!note.IsEmpty())
        label += u" : " + note;
    return label;
}

MString ContourGraphs::HeartRateText() const
{
    return heartRateText_ ? heartRateText_->text : MString();
}

MString ContourGraphs::ComplexText() const
{
    return complexText_ ? complexText_->text : MString();
}
