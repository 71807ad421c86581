/*
 * Builds and feeds the graph of the cardiogram page: one channel for each lead in the settings
 * mask, in kLeadDisplayOrder, with the page labels on the last channel's grid. Record pages are
 * drawn by DrawSpan, which reads II, III and optionally V from the source, one value per pixel
 * column, and derives the limb and chest leads from them. Live traces arrive one sample at a time
 * through FeedLiveSample in sweep mode. displayClock_, the end time of the page shown, is the
 * state that showing, pagination, scrolling, dragging and restoring all read and move. A periodic
 * tCgReDrawer task calls the tick it is given.
 */
#include "graph/cardiogram_view.h"

#include "graph/annotation_markers.h"

#include "signal/filterpresets.h"
#include "signal/leads.h"
#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>

using g2d::Trunc;

namespace {

constexpr double kLiveLeadMm = 10;
constexpr double kFilterLeadMm = 5;
constexpr double kLineMm = 0.3;
constexpr uint32_t kNoLeadBit = 1u << 14;
// Colours pack red in the low byte, then green, then blue, as RedrawTick builds them, so 255 is
// pure red.
constexpr int kBrown = 0x2A2AA5;
constexpr int kRed = 255;
constexpr int kGreen = 0x8000;

// A whole number of pixel columns that is safe to allocate for.
int ColumnsOf(double span, double unitsPerPixel)
{
    // A non-positive or NaN scale, or an infinite column count, gives 0 columns, so no buffers are
    // sized from it.
    if (!(unitsPerPixel > 0) || !std::isfinite(span / unitsPerPixel))
        return 0;
    // For example, 10 s at 0.01 s per pixel is 1000 columns; the count is capped at one million.
    return static_cast<int>(std::clamp<int64_t>(Trunc(span / unitsPerPixel), 0, 1'000'000));
}

// A square pulse of height 1 from 0.4 to 0.5 s.
double CalibrationPulse(double t) { return t > 0.4 && t < 0.5 ? 1.0 : 0.0; }

} // namespace

CardiogramView::CardiogramView(G2dGraph &graph, G2dGraph *filterGraph) : graph_(graph), filterGraph_(filterGraph) {}

double CardiogramView::FirstTime() const { return source_ ? source_->FirstTime() : 0; }

// The page on screen begins one visible span before the clock, never before the record's first
// time.
double CardiogramView::PageStart() const { return std::max(FirstTime(), displayClock_ - graph_.VisibleSpan()); }
double CardiogramView::LastTime() const { return source_ ? source_->LastTime() : 0; }

void CardiogramView::RebuildView()
{
    MAutoLock lock(graph_.Lock());
    // Label pointers and V's index are reset here and set again below; the setters skip null
    // labels in between.
    vChannel_ = -1;
    speedText_ = heartRateText_ = statusText_ = recordText_ = pageText_ = webText_ = nullptr;
    graph_.ClearChannels();
    uint32_t mask = settings.leadsMask & ~kNoLeadBit;
    bool any = false;
    for (int lead : kLeadDisplayOrder)
        any = any || LeadMaskHas(mask, lead);
    // A page always shows at least lead I.
    if (!any) {
        mask = LeadMaskBit(LeadI);
        settings.leadsMask |= mask;
    }
    for (int lead : kLeadDisplayOrder) {
        if (!LeadMaskHas(mask, lead))
            continue;
        if (lead == LeadV)
            vChannel_ = graph_.ChannelCount();
        graph_.AddChannel(Tr(MString(LeadLongNameText(lead))));
    }
    graph_.SetYOrigin(0x10, 0);
    for (int i = 0; i < graph_.ChannelCount(); ++i) {
        G2dChannel &channel = *graph_.GetChannel(i);
        channel.AddPen(kLineMm, settings.lineColour, 0);
        channel.Grid().gridColour = settings.gridColour;
        channel.showAxes = false;
    }
    PlaceAnnotationMarkersOnV();
    // The last channel's grid carries the page-wide labels.
    G2dChannel *last = graph_.GetChannel(graph_.ChannelCount() - 1);
    G2dGrid &grid = last->Grid();
    // Just under the top time labels (3 mm down), above where a low strip puts the first lead's title.
    speedText_ = grid.AddText(MString(settings.speed) + Tr(u" мм/с  ") + MString(settings.gain) + Tr(u" мм/мВ"),
                              g2dLeft | g2dTop, 20, 6.5, g2dPictureMm, 0);
    heartRateText_ = grid.AddText(MString(), g2dRight | g2dTop, 20, 10, g2dPictureMm, kRed);
    heartRateText_->fontSize = kHeartRateFontSize;
    statusText_ = grid.AddText(statusContent_, g2dHCentre | g2dTop, 0, 10, g2dPictureMm, 0);
    statusText_->fontSize = kStatusFontSize;
    recordText_ = grid.AddText(MString(), g2dLeft | g2dBottom, 20, -10, g2dPictureMm, 0);
    pageText_ = grid.AddText(Tr(u"Страница ") + MString(pageNumber_), g2dRight | g2dBottom, 20, -10, g2dPictureMm, 0);
    webText_ = grid.AddText(webAddress, g2dHCentre | g2dBottom, 0, -10, g2dPictureMm, 0);
    UpdateRecordText();
    // Redraws the new channels at the stored geometry.
    ApplyGeometry();
}

void CardiogramView::ApplyGeometry(G2dTarget target, int pixelsPerInch, const QRect &rect)
{
    // Stored so that later calls and CardiogramOutput::RestoreScreen reapply this screen geometry.
    target_ = target;
    pixelsPerInch_ = pixelsPerInch;
    rect_ = rect;
    ApplyGeometry();
}

void CardiogramView::ApplyGeometry()
{
    graph_.SetGeometry(target_, pixelsPerInch_, settings.gain, settings.speed, rect_);
    if (settings.live)
        graph_.SetScrollMode(g2dSweep, kLiveLeadMm);
    else
        graph_.SetScrollMode(g2dScroll, 0);
    // Re-shows the page that ends at the clock under the new span; ShowPage does nothing for a
    // live trace.
    ShowPage(displayClock_ - graph_.VisibleSpan(), false);
    UpdatePagination();
}

void CardiogramView::FeedLiveSample(double t, double ii, double iii, double v, double ai1, double ai2, double di1,
                                    double di2)
{
    const LimbLeads limb = DeriveLimbLeads(ii, iii);
    const double chest = DeriveChestLead(ii, iii, v);
    const uint32_t mask = settings.leadsMask;
    MAutoLock lock(graph_.Lock());
    int channel = 0;
    // The channel index advances once for each masked lead, in the order RebuildView added them;
    // leads the switch does not name push 0.
    for (int lead : kLeadDisplayOrder) {
        if (!LeadMaskHas(mask, lead))
            continue;
        double value = 0;
        switch (lead) {
        case LeadI: value = limb.I; break;
        case LeadII: value = ii; break;
        case LeadIII: value = iii; break;
        case LeadAVR: value = limb.aVR; break;
        case LeadAVL: value = limb.aVL; break;
        case LeadAVF: value = limb.aVF; break;
        case LeadV: value = chest; break;
        case LeadAI1: value = ai1; break;
        case LeadAI2: value = ai2; break;
        case LeadDI1: value = di1; break;
        case LeadDI2: value = di2; break;
        default: break;
        }
        // This stops the feed if the mask has gained leads since the last rebuild.
        if (channel >= graph_.ChannelCount())
            break;
        graph_.PushBuffered(channel++, &t, 1, &value);
    }
}

void CardiogramView::PlotFilteredSignal(const double *iiTimes, const double *ii, const double *iiiTimes,
                                        const double *iii, int count)
{
    if (!filterGraph_ || count <= 0)
        return;
    // The filter graph's channels 0 and 1 are II and III, as BuildFilterGraph adds them.
    filterGraph_->PushBuffered(0, iiTimes, count, ii);
    filterGraph_->PushBuffered(1, iiiTimes, count, iii);
}

void CardiogramView::ShowPage(double start, bool withFrame)
{
    if (settings.live)
        return;
    MAutoLock lock(graph_.Lock());
    const double span = graph_.VisibleSpan();
    const double first = FirstTime(), last = LastTime();
    // The end is clamped first, so a record shorter than one span starts at its first time: with
    // first 0, last 5 and span 10, start goes to -5 and then to 0, and the page covers 0–10.
    if (start > last - span)
        start = last - span;
    if (start < first)
        start = first;
    const double end = start + span;
    displayClock_ = end;
    DrawSpan(start, end, withFrame);
}

void CardiogramView::ShowLiveSpan()
{
    if (!settings.live)
        return;
    MAutoLock lock(graph_.Lock());
    graph_.Clear();
    // The sweep reached the display clock; what the buffer holds of the span behind it is what the
    // screen showed there. The clock stays: a running feed carries on from it.
    const double end = std::min(displayClock_, LastTime());
    const double start = std::max(FirstTime(), end - graph_.VisibleSpan());
    // With nothing to read, the cleared graph is still drawn and the picture callback is still
    // told.
    if (!source_ || !(end > start)) {
        graph_.Draw(false);
        if (onPicture)
            onPicture();
        return;
    }
    DrawSpan(start, end, false);
}

void CardiogramView::DrawSpan(double start, double end, bool withFrame)
{
    const double span = end - start;
    const int n = ColumnsOf(span, graph_.UnitsPerPixel());
    const auto size = static_cast<size_t>(n);
    xs_.assign(size, 0);
    ii_.assign(size, 0);
    iii_.assign(size, 0);
    chest_.assign(size, 0);
    // lead_ and aux_ are filled by each read before use, so they are only resized.
    lead_.resize(size);
    aux_.resize(size);
    int m = 0;
    bool hasIII = false;
    if (source_ && n > 0) {
        // m counts the columns lead II filled, with their times in xs_.
        m = source_->ReadChannel(LeadII, start, end, n, ii_.data(), xs_.data());
        // A record without lead III (an imported one may hold II alone) still shows II; the leads
        // worked out with III have nothing to show.
        const int third = source_->ReadChannel(LeadIII, start, end, n, iii_.data(), aux_.data());
        hasIII = third > 0;
        // The shortest of II, III and V is used so that every derived value has all of its inputs;
        // the clamp keeps indices within the buffers.
        if (hasIII)
            m = std::min(m, third);
        if (settings.hasChestLead)
            m = std::min(m, source_->ReadChannel(LeadV, start, end, n, chest_.data(), aux_.data()));
        m = std::clamp(m, 0, n);
    }

    graph_.Clear();
    int channel = 0;
    for (int lead : kLeadDisplayOrder) {
        if (!LeadMaskHas(settings.leadsMask, lead) || channel >= graph_.ChannelCount())
            continue;
        G2dChannel &pane = *graph_.GetChannel(channel);
        if (IsUserInputLead(lead)) {
            // A user input lead reads its own values and times into lead_ and aux_; with none, a
            // flat zero line spans the page so the pane still has points.
            const int got = source_ && n > 0 ? source_->ReadChannel(lead, start, end, n, lead_.data(), aux_.data()) : 0;
            if (got > 0) {
                graph_.SetPoints(channel, aux_.data(), std::min(got, n), lead_.data());
            } else {
                const double flatX[2] = {start, end}, flatY[2] = {0, 0};
                graph_.SetPoints(channel, flatX, 2, flatY);
            }
            ++channel;
            continue;
        }
        // Without III only II can be drawn.
        if (!hasIII && lead != LeadII) {
            // Nothing to draw, but the pane's time labels read the page's time as lead II's do.
            graph_.PlaceEmptyAt(channel, m > 0 ? xs_[static_cast<size_t>(m - 1)] : end);
            ++channel;
            continue;
        }
        for (int i = 0; i < m; ++i) {
            const double t = xs_[static_cast<size_t>(i)];
            const double ii = ii_[static_cast<size_t>(i)], iii = iii_[static_cast<size_t>(i)];
            // A live trace shows the signal as it came; only pages of a record open with the pulse.
            if (!settings.live && t <= kCalibrationEnd) {
                lead_[static_cast<size_t>(i)] = CalibrationPulse(t);
                continue;
            }
            const LimbLeads limb = DeriveLimbLeads(ii, iii);
            double value = 0;
            switch (lead) {
            case LeadI: value = limb.I; break;
            case LeadII: value = ii; break;
            case LeadIII: value = iii; break;
            case LeadAVR: value = limb.aVR; break;
            case LeadAVL: value = limb.aVL; break;
            case LeadAVF: value = limb.aVF; break;
            case LeadV: value = DeriveChestLead(ii, iii, chest_[static_cast<size_t>(i)]); break;
            default: break;
            }
            lead_[static_cast<size_t>(i)] = value;
        }
        if (lead == LeadV) {
            MString title = Tr(MString(LeadLongNameText(LeadV)));
            // The note is taken at the page's middle; for a page from 10 to 20 s that is 15 s.
            const MString note = AnnotationAt((start + end) / 2);
            if (!note.IsEmpty())
                title += u" : " + note;
            // The grid is marked dirty only when the title actually changes.
            if (title != pane.title) {
                pane.title = title;
                graph_.MarkGridDirty();
            }
        }
        graph_.SetPoints(channel, xs_.data(), m, lead_.data());
        ++channel;
    }
    // The heart rate label is computed at the page's end.
    UpdateHeartRateLabel(end);
    graph_.Draw(withFrame);
    if (onPicture)
        onPicture();
}

CardiogramPagination CardiogramView::UpdatePagination(bool userScrolling)
{
    CardiogramPagination p;
    const double first = FirstTime(), last = LastTime();
    const double duration = last - first;
    double span = graph_.VisibleSpan();
    if (span == 0)
        span = 1;
    // For example, a 95 s record with a 10 s span gives trunc(10.5) = 10 pages.
    p.pageCount = static_cast<int>(std::clamp<int64_t>(Trunc(duration / span + 1), 1, INT32_MAX));
    // The 0.1-span offset keeps a clock exactly on a boundary on the page that ends there: with
    // first 0 and span 10, a clock of 20 gives trunc(2.9) = 2 and a clock of 21 gives 3.
    const int64_t current = Trunc((displayClock_ - first - 0.1 * span) / span + 1);
    p.currentPage = static_cast<int>(std::clamp<int64_t>(current, 1, p.pageCount));
    // While the user drags the scroll bar, the bar is not moved under them.
    p.moveScrollBar = !userScrolling;
    p.scrollMax = static_cast<int>(std::clamp<int64_t>(Trunc(duration - span), 0, INT32_MAX));
    // The position is the page start in whole seconds from the first time; a clock of 30 with span
    // 10 gives 20.
    p.scrollPosition = static_cast<int>(std::clamp<int64_t>(Trunc(displayClock_ - first - span), 0, INT32_MAX));
    SetPageText(p.currentPage);
    UpdateRecordText();
    graph_.MarkGridDirty();
    if (onPagination)
        onPagination(p);
    return p;
}

void CardiogramView::UpdateRecordText()
{
    if (recordFields)
        record = recordFields();
    if (!recordText_)
        return;
    // A record without a date shows none (its date field reads blank).
    const MString date = record.date.Trim();
    MString text = date.IsEmpty() ? record.name : record.name + u" " + date;
    // Only record pages name the filter preset.
    if (!settings.live)
        text += Tr(u" ФНЧ:") + Tr(MString(FilterPresetShortName(record.filterPreset)));
    recordText_->text = text;
}

void CardiogramView::SetPageText(int page)
{
    pageNumber_ = page;
    if (pageText_)
        pageText_->text = Tr(u"Страница ") + MString(page);
}

void CardiogramView::SetStatusText(const MString &text)
{
    statusContent_ = text;
    if (statusText_)
        statusText_->text = text;
}

HeartRateLabel CardiogramView::HeartRateLabelFor(double bpm, bool showRR, bool isHuman,
                                                 const std::function<MString(const MString &)> &translate)
{
    // Rounds to the nearest beat; NaN or infinite input gives 0.
    const int64_t hr = std::isfinite(bpm) ? Trunc(bpm + 0.5) : 0;
    HeartRateLabel label;
    const MString prefix = showRR ? MString(u"RR ") : (translate ? translate(u"ЧСС ") : MString(u"ЧСС "));
    // A rate below 2 shows dashes instead of a number.
    if (hr < 2)
        label.text = prefix + u"--";
    else
        label.text = prefix + MString(showRR ? 60000 / hr : hr);
    if (!isHuman)
        label.colour = kBrown;
    else
        label.colour = hr < 55 || hr > 90 ? kRed : kGreen;
    return label;
}

void CardiogramView::UpdateHeartRateLabel(double t)
{
    double bpm = 0;
    // With no source or no heartRate callback, bpm stays 0, which shows dashes.
    if (source_ && heartRate) {
        t = std::min(t, source_->LastTime());
        bpm = heartRate(*source_, t - 7, 6);
    }
    const HeartRateLabel label = HeartRateLabelFor(bpm, settings.showRRInsteadOfHR, settings.isHuman, translate);
    MAutoLock lock(graph_.Lock());
    if (heartRateText_) {
        heartRateText_->text = label.text;
        heartRateText_->colour = label.colour;
    }
}

void CardiogramView::RedrawTick(bool filterPageActive)
{
    statusPhase_ += 0.05;
    // Maps a sine in [-1, 1] to a channel level from 0 to 250; at 0.05 per tick the phase comes
    // round in about 126 ticks.
    const auto level = [](double s) { return static_cast<int>(Trunc(s * 125 + 125)); };
    const int red = level(std::sin(statusPhase_));
    const int green = level(std::sin(2 * statusPhase_));
    const int blue = level(std::sin(statusPhase_ + 3.14));
    {
        MAutoLock lock(graph_.Lock());
        if (statusText_)
            statusText_->colour = red | green << 8 | blue << 16;
    }
    // The filter page plays only its own graph; otherwise the main graph plays and the picture
    // callback runs.
    if (filterPageActive && filterGraph_) {
        filterGraph_->Play();
    } else {
        graph_.Play();
        if (onPicture)
            onPicture();
    }
}

void CardiogramView::ShowPageNumber(int page)
{
    if (settings.live)
        return;
    double span = graph_.VisibleSpan();
    if (span == 0)
        span = 1;
    // For example, page 3 with span 10 from 0 sets the clock to 29.99, which UpdatePagination
    // counts as page 3; ShowPage then shows 19.99 to 29.99.
    displayClock_ = (page - 0.001) * span + FirstTime();
    UpdatePagination();
    ShowPage(displayClock_ - span, false);
}

void CardiogramView::ScrollTo(int secondsFromStart)
{
    if (settings.live)
        return;
    ShowPage(FirstTime() + secondsFromStart, false);
    // Passing true leaves the scroll bar where the user put it.
    UpdatePagination(true);
}

void CardiogramView::DragTo(int x)
{
    if (settings.live)
        return;
    const double d = graph_.PixelsToUnits(x - dragAnchor_, 0);
    // The anchor is kept when the move converts to no time, so small moves add up until they shift
    // the page.
    if (d == 0)
        return;
    // A positive d moves the page back in time.
    ShowPage(displayClock_ - graph_.VisibleSpan() - d, false);
    dragAnchor_ = x;
    UpdatePagination();
}

void CardiogramView::ReshowPage()
{
    if (settings.live)
        ShowLiveSpan();
    else
        ShowPage(displayClock_ - graph_.VisibleSpan(), false);
}

MString CardiogramView::AnnotationAt(double t) const
{
    // A set annotationAt callback takes the place of the annotation tree.
    if (annotationAt)
        return annotationAt(t);
    return annotations ? annotation::At(*annotations, t) : MString();
}

void CardiogramView::PlaceAnnotationMarkersOnV()
{
    if (vChannel_ < 0 || !annotations)
        return;
    MAutoLock lock(graph_.Lock());
    annotation::PlaceMarkers(graph_.GetChannel(vChannel_), *annotations);
    graph_.MarkGridDirty();
}

void CardiogramView::RemoveVMarkers()
{
    MAutoLock lock(graph_.Lock());
    if (G2dChannel *channel = vChannel_ < 0 ? nullptr : graph_.GetChannel(vChannel_)) {
        channel->ClearMarkers();
        graph_.MarkGridDirty();
    }
}

bool CardiogramView::AnnotateV(int second, const MString &text)
{
    MAutoLock lock(graph_.Lock());
    G2dChannel *channel = vChannel_ < 0 ? nullptr : graph_.GetChannel(vChannel_);
    if (!channel)
        return false;
    // Clears the markers that lie outside the window before the new marker is added; the title
    // then shows the new text directly.
    channel->RemoveMarkersOutside();
    annotation::AddMarker(*channel, second, text);
    channel->title = Tr(MString(LeadLongNameText(LeadV))) + u" : " + text;
    graph_.MarkGridDirty();
    return true;
}

void CardiogramView::BuildFilterGraph()
{
    if (!filterGraph_)
        return;
    MAutoLock lock(filterGraph_->Lock());
    filterGraph_->ClearChannels();
    // These two channels are the ones PlotFilteredSignal feeds as 0 and 1.
    for (const char16_t *title : {u"II отведение", u"III отведение"}) {
        G2dChannel *channel = filterGraph_->AddChannel(Tr(title));
        channel->showAxes = false;
    }
    filterGraph_->SetYOrigin(0x10, 0);
    filterGraph_->SetColours(settings.gridColour, settings.lineColour, kLineMm);
    filterGraph_->SetScrollMode(g2dSweep, kFilterLeadMm);
}

void CardiogramView::ApplyFilterGeometry(G2dTarget target, int pixelsPerInch, const QRect &rect)
{
    if (!filterGraph_)
        return;
    // The filter graph uses a fixed gain of 10 and speed of 50, not the settings.
    filterGraph_->SetGeometry(target, pixelsPerInch, 10, 50, rect);
    filterGraph_->SetScrollMode(g2dSweep, kFilterLeadMm);
}

tCgReDrawer::tCgReDrawer(std::function<void()> tick, MTaskManager manager)
    : MTaskBase(std::move(manager)), tick_(std::move(tick))
{
    // Registers with start 0 and period kPeriodMs; the destructor removes the task, so the manager
    // stops running it.
    TaskManager().AddTask(this, 0, kPeriodMs);
}

tCgReDrawer::~tCgReDrawer() { TaskManager().RemoveTask(this); }

void tCgReDrawer::Run()
{
    // An empty tick is skipped.
    if (tick_)
        tick_();
}
