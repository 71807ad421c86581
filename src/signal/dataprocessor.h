#pragma once
// The 100 ms pass that moves samples from the attachment's resamplers through the lead filters
// into the active record buffer, and feeds the live cardiogram one point per pixel column.

#include "foundation/mtaskmanager.h"
#include "signal/filterpresets.h"
#include "signal/leads.h"
#include "signal/timeinterpolator.h"

#include <array>
#include <functional>
#include <limits>
#include <vector>

class BufProxy;
class FileBuffer;

// The resamplers the link threads fill, and the filtered copies the view reads.
struct AcquisitionResamplers {
    // Indexed like the stored channels (0 II, 1 III, 2 AI1, 3 AI2, 4 DI1, 5 DI2, 6 V); 7..13
    // are only ever emptied with them.
    std::array<TimeInterpolator, kLeadCount> input;
    // Filtered II, III and V.
    std::array<TimeInterpolator, 3> display;

    // A signal path held up (a loaded machine, a slow disk, a long print) must not cost samples:
    // an input grows as the link fills it, up to 600 000 samples a channel (about 10 MB; 200 s at
    // the attachment's 3 kHz, 30 s at 20 kHz). Beyond that its oldest samples go, counted.
    static constexpr int kInputGrowthLimit = 600000;

    AcquisitionResamplers()
    {
        for (TimeInterpolator &r : input)
            r.SetGrowthLimit(kInputGrowthLimit);
    }

    // Samples the inputs dropped, all channels together, since they were made.
    int64_t InputsDropped() const
    {
        int64_t dropped = 0;
        for (const TimeInterpolator &r : input)
            dropped += r.Dropped();
        return dropped;
    }

    void ClearInputs()
    {
        for (TimeInterpolator &r : input)
            r.Clear();
    }
};

// What the cardiogram view offers to the pass.
class LiveViewSink {
public:
    virtual ~LiveViewSink() = default;
    virtual double DisplayClock() const = 0;
    virtual void SetDisplayClock(double t) = 0;
    // Seconds per pixel column of the cardiogram.
    virtual double UnitsPerPixel() const = 0;
    virtual void FeedLiveSample(double t, double ii, double iii, double v, double ai1, double ai2, double di1,
                                double di2) = 0;
    virtual void UpdateHeartRateLabel(double t) = 0;
    // The filter page's signal plot; called only while that page is shown.
    virtual void PlotFilteredSignal(const double *iiTimes, const double *ii, const double *iiiTimes,
                                    const double *iii, int count) = 0;
};

// The application state the pass depends on, read at every pass.
class DataPassFlags {
public:
    virtual ~DataPassFlags() = default;
    virtual bool HasChestLead() const = 0;
    // The menu item "Записывать дополнительные входы (AI, DI)".
    virtual bool RecordUserInputs() const = 0;
    virtual bool FilterPageShown() const = 0;
};

class DataProcessor {
public:
    // Fewer samples than this stay queued for the next pass.
    static constexpr int kMinBatch = 100;
    // Display steps per pass at most, so a clock far behind catches up over several passes.
    static constexpr int kMaxDisplaySteps = 200000;
    // While a record goes to its file, what was stored in it reaches the file at least this often,
    // in seconds of wall time or of the record's own time, whichever comes first, and the disk
    // (synced on a thread of its own, a cost to the machine) at every second time.
    static constexpr double kSyncSeconds = 0.5;

    DataProcessor(AcquisitionResamplers &resamplers, LeadFilters &filters, BufProxy &buffers, LiveViewSink &view,
                  const DataPassFlags &flags);

    void RunPass();
    // Seconds on a steady clock for the syncs; tests and benchmarks pass their own.
    void SetClock(std::function<double()> seconds) { clock_ = std::move(seconds); }

    // Ends the stream into `record`: every sample still queued in the input resamplers or held
    // inside a filter's unfinished block is filtered and stored there, so a recording that stops
    // (or loses its link) keeps every sample received. The filters start afresh afterwards.
    void FlushHeldSamples(FileBuffer &record);

private:
    void MoveSamples();
    // The record's file gets what was stored when a sync is due. A failure stays with the buffer,
    // where the recording control finds it.
    void SyncRecord();
    void StoreBatch(FileBuffer &buffer, const double *values, const double *times, int count, int channel);
    void StoreUserInputs(bool hasChest, double clock);

    AcquisitionResamplers &resamplers_;
    LeadFilters &filters_;
    BufProxy &buffers_;
    LiveViewSink &view_;
    const DataPassFlags &flags_;

    std::function<double()> clock_;
    double syncedAt_ = -std::numeric_limits<double>::infinity();
    double syncedRecordTime_ = 0;
    bool diskSyncDue_ = false;

    // Transfer arrays, grown per pass as needed and kept.
    std::vector<double> times_, values_;
    std::array<std::vector<double>, 3> outTimes_, outValues_;
};

class tDataProcessor : public MTaskBase {
public:
    static constexpr float kPeriodMs = 100;

    explicit tDataProcessor(DataProcessor &processor, MTaskManager manager = MTaskManager());
    ~tDataProcessor() override;
    void Run() override { processor_.RunPass(); }

private:
    DataProcessor &processor_;
};
