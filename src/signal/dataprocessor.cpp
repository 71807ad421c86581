/*
 * Each pass moves the signal through in a fixed order. It takes equal counts of raw samples from
 * the II, III and, with the chest lead, V input resamplers and pushes them into their rejection
 * filters. It then pops equal counts of filtered samples into the active record buffer and the
 * display resamplers. Next it advances the display clock one pixel column at a time, feeding the
 * live view, and stores the slow inputs. SyncRecord runs after the samples have moved, so a due
 * flush includes this pass's batch. FlushHeldSamples drains everything still queued or held when a
 * stream ends. The transfer arrays times_ and values_ are shared by every step and overwritten
 * before each use.
 */
#include "signal/dataprocessor.h"

#include "foundation/mclock.h"
#include "signal/bufproxy.h"

#include <algorithm>
#include <cmath>

namespace {

// Maps a lead to its input resampler, which is also the index of its stored channel, and to its
// slot among the three display resamplers.
struct LeadPath {
    int input;    // input resampler and stored channel
    int display;  // display resampler
};
// Paths are used in the order II, III, V, and V only when the chest lead is present.
constexpr LeadPath kII{LeadII, 0}, kIII{LeadIII, 1}, kV{LeadV, 2};

} // namespace

DataProcessor::DataProcessor(AcquisitionResamplers &resamplers, LeadFilters &filters, BufProxy &buffers,
                             LiveViewSink &view, const DataPassFlags &flags)
    : resamplers_(resamplers), filters_(filters), buffers_(buffers), view_(view), flags_(flags)
{
}

void DataProcessor::StoreBatch(FileBuffer &buffer, const double *values, const double *times, int count,
                               int channel)
{
    // A batch never exceeds the window; after a long stall it goes in parts.
    const int most = std::max(1, buffer.WindowCapacity() / FileBuffer::kRecordSize / 2);
    // Example: if WindowCapacity() / kRecordSize is 1000, `most` is 500 and a batch of 1200 goes
    // in as 500, 500 and 200. The max(1, …) keeps the step above 0 when the window is tiny, so the
    // loop always advances.
    for (int at = 0; at < count; at += most)
        buffer.Store(values + at, times + at, std::min(most, count - at), channel);
}

void DataProcessor::RunPass()
{
    // Moving comes first so that a sync due in this pass writes out this pass's samples as well.
    MoveSamples();
    SyncRecord();
}

void DataProcessor::SyncRecord()
{
    FileBuffer &view = buffers_.view;
    // Only the view buffer is synced, and only while it is open for writing with a file behind it.
    if (!view.IsOpen() || !view.IsWriteMode() || !view.HasFile())
        return;
    // The injected clock wins; otherwise the steady clock's microseconds are turned into seconds.
    const double now = clock_ ? clock_() : NowMicroseconds() / 1e6;
    const double recordTime = view.LastTime();
    // A sync happens once either 0.5 s of wall time or 0.5 s of record time has passed. syncedAt_
    // starts at minus infinity, so the first eligible pass always syncs.
    if (now - syncedAt_ < kSyncSeconds && recordTime - syncedRecordTime_ < kSyncSeconds)
        return;
    syncedAt_ = now;
    syncedRecordTime_ = recordTime;
    view.Flush(diskSyncDue_ ? FileBuffer::FlushTo::DiskSoon : FileBuffer::FlushTo::System);
    // Targets alternate. diskSyncDue_ starts false, so the first flush goes to System, the second
    // to DiskSoon, and so on.
    diskSyncDue_ = !diskSyncDue_;
}

void DataProcessor::MoveSamples()
{
    const bool hasChest = flags_.HasChestLead();
    MRejectionFilter *filters[3] = {&filters_.ii, &filters_.iii, &filters_.v};
    const int leads = hasChest ? 3 : 2;
    const LeadPath paths[3] = {kII, kIII, kV};

    // 1. Raw samples into the filters, the same number from every lead.
    int n = resamplers_.input[LeadII].Count();
    // n is the smallest queue among the leads in use, so each lead pushes the same count and the
    // leads stay aligned in time.
    for (int k = 1; k < leads; ++k)
        n = std::min(n, resamplers_.input[static_cast<size_t>(paths[k].input)].Count());
    // A total of exactly kMinBatch or fewer stays queued for a later pass.
    if (n > kMinBatch) {
        times_.resize(static_cast<size_t>(n));
        values_.resize(static_cast<size_t>(n));
        for (int k = 0; k < leads; ++k) {
            const int got =
                resamplers_.input[static_cast<size_t>(paths[k].input)].Take(0, n, times_.data(), values_.data());
            if (got > 0)
                filters[k]->Push(values_.data(), times_.data(), got);
        }
    }

    // 2-3. Filtered samples into the record and the display resamplers.
    int m = filters[0]->ReadyCount();
    // The same alignment rule applies on the filtered side: every lead gives the smallest ready
    // count.
    for (int k = 1; k < leads; ++k)
        m = std::min(m, filters[k]->ReadyCount());
    if (m <= kMinBatch)
        return;
    for (int k = 0; k < leads; ++k) {
        outTimes_[static_cast<size_t>(k)].resize(static_cast<size_t>(m));
        outValues_[static_cast<size_t>(k)].resize(static_cast<size_t>(m));
        double *t = outTimes_[static_cast<size_t>(k)].data();
        double *v = outValues_[static_cast<size_t>(k)].data();
        // A lead whose Pop returns short is skipped for both storing and display in this pass.
        if (filters[k]->Pop(m, v, t) != m)
            continue;
        StoreBatch(buffers_.Active(), v, t, m, paths[k].input);
        resamplers_.display[static_cast<size_t>(paths[k].display)].AppendBatch(t, v, false, m);
    }

    // 4. The filter page shows what this pass filtered.
    if (flags_.FilterPageShown())
        view_.PlotFilteredSignal(outTimes_[0].data(), outValues_[0].data(), outTimes_[1].data(),
                                 outValues_[1].data(), m);

    // 5. The newest instant every shown lead has; a clock left beyond it starts again.
    auto &display = resamplers_.display;
    double end = std::min(display[0].LastTime(), display[1].LastTime());
    if (hasChest)
        end = std::min(end, display[2].LastTime());
    double clock = view_.DisplayClock();
    // A clock ahead of every shown lead's newest sample restarts at display II's oldest sample
    // rather than waiting.
    if (clock > end)
        clock = display[0].FirstTime();

    // 6-7. One point per pixel column.
    const double dt = view_.UnitsPerPixel();
    const bool inputs = flags_.RecordUserInputs();
    auto &input = resamplers_.input;
    // Example: with dt = 0.01 s and the clock 2 s behind `end`, this takes 200 steps. A
    // non-positive or non-finite dt feeds nothing and leaves the clock where it was.
    for (int steps = 0; dt > 0 && std::isfinite(dt) && clock < end && steps < kMaxDisplaySteps; ++steps) {
        const double ii = display[0].ValueAt(clock);
        const double iii = display[1].ValueAt(clock);
        double ai1 = 0, ai2 = 0, di1 = 0, di2 = 0;
        if (inputs) {
            di1 = input[LeadDI1].ValueAt(clock);
            di2 = input[LeadDI2].ValueAt(clock);
            if (!hasChest) {
                ai1 = input[LeadAI1].ValueAt(clock);
                ai2 = input[LeadAI2].ValueAt(clock);
            }
        }
        // An attachment has either the chest electrode or the analog inputs: one value serves both.
        const double chest = hasChest ? display[2].ValueAt(clock) : ai1;
        view_.FeedLiveSample(clock, ii, iii, chest, chest, ai2, di1, di2);
        clock += dt;
    }
    view_.SetDisplayClock(clock);

    // 8.
    view_.UpdateHeartRateLabel(clock);

    // 9.
    if (inputs)
        StoreUserInputs(hasChest, clock);
}

// Slow inputs go to the record straight from their resamplers, keeping the last four records
// back for the next pass's interpolation.
void DataProcessor::StoreUserInputs(bool hasChest, double clock)
{
    const double limit = clock - 0.1;
    // With the chest lead the AI channels are skipped, because that attachment has no analog
    // inputs.
    for (int channel : {int(LeadAI1), int(LeadAI2), int(LeadDI1), int(LeadDI2)}) {
        if (hasChest && (channel == LeadAI1 || channel == LeadAI2))
            continue;
        TimeInterpolator &r = resamplers_.input[static_cast<size_t>(channel)];
        const int count = r.Count();
        // Needs at least five samples. Example: with count 10, at most 6 are taken and 4 stay for
        // interpolation.
        if (count < 5)
            continue;
        times_.resize(static_cast<size_t>(count));
        values_.resize(static_cast<size_t>(count));
        const int got = r.Take(limit, count - 4, times_.data(), values_.data());
        if (got > 0)
            StoreBatch(buffers_.Active(), values_.data(), times_.data(), got, channel);
    }
}

// Unlike MoveSamples, there is no minimum batch and no alignment across leads. Each lead drains on
// its own.
void DataProcessor::FlushHeldSamples(FileBuffer &record)
{
    const bool hasChest = flags_.HasChestLead();
    MRejectionFilter *filters[3] = {&filters_.ii, &filters_.iii, &filters_.v};
    const LeadPath paths[3] = {kII, kIII, kV};
    for (int k = 0; k < (hasChest ? 3 : 2); ++k) {
        TimeInterpolator &input = resamplers_.input[static_cast<size_t>(paths[k].input)];
        const int queued = input.Count();
        if (queued > 0) {
            times_.resize(static_cast<size_t>(queued));
            values_.resize(static_cast<size_t>(queued));
            const int got = input.Take(0, queued, times_.data(), values_.data());
            if (got > 0)
                filters[k]->Push(values_.data(), times_.data(), got);
        }
        // Flush comes after the push, so the samples just queued also leave the filter's
        // unfinished block.
        filters[k]->Flush();
        const int ready = filters[k]->ReadyCount();
        if (ready <= 0)
            continue;
        times_.resize(static_cast<size_t>(ready));
        values_.resize(static_cast<size_t>(ready));
        if (filters[k]->Pop(ready, values_.data(), times_.data()) != ready)
            continue;
        StoreBatch(record, values_.data(), times_.data(), ready, paths[k].input);
        resamplers_.display[static_cast<size_t>(paths[k].display)].AppendBatch(times_.data(), values_.data(),
                                                                              false, ready);
    }

    // The slow inputs keep nothing back for a next pass.
    if (!flags_.RecordUserInputs())
        return;
    // Here the slow inputs are taken whole, with no four-sample reserve.
    for (int channel : {int(LeadAI1), int(LeadAI2), int(LeadDI1), int(LeadDI2)}) {
        if (hasChest && (channel == LeadAI1 || channel == LeadAI2))
            continue;
        TimeInterpolator &r = resamplers_.input[static_cast<size_t>(channel)];
        const int count = r.Count();
        if (count <= 0)
            continue;
        times_.resize(static_cast<size_t>(count));
        values_.resize(static_cast<size_t>(count));
        const int got = r.Take(0, count, times_.data(), values_.data());
        if (got > 0)
            StoreBatch(record, values_.data(), times_.data(), got, channel);
    }
}

tDataProcessor::tDataProcessor(DataProcessor &processor, MTaskManager manager)
    : MTaskBase(std::move(manager)), processor_(processor)
{
    // Registers this task to run RunPass every kPeriodMs.
    TaskManager().AddTask(this, 0, kPeriodMs);
}

// Unregisters, so the manager does not run a destroyed task.
tDataProcessor::~tDataProcessor() { TaskManager().RemoveTask(this); }
