#pragma once
// The 100 ms pass that moves samples from the attachment's resamplers through the lead filters
// into the active record buffer, and feeds the live cardiogram one point per pixel column.

#include "foundation/mtaskmanager.h"
#include "signal/filterpresets.h"
#include "signal/leads.h"
#include "signal/timeinterpolator.h"

#include <array>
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

    DataProcessor(AcquisitionResamplers &resamplers, LeadFilters &filters, BufProxy &buffers, LiveViewSink &view,
                  const DataPassFlags &flags);

    void RunPass();

    // Ends the stream into `record`: every sample still queued in the input resamplers or held
    // inside a filter's unfinished block is filtered and stored there, so a recording that stops
    // (or loses its link) keeps every sample received. The filters start afresh afterwards.
    void FlushHeldSamples(FileBuffer &record);

private:
    void StoreBatch(FileBuffer &buffer, const double *values, const double *times, int count, int channel);
    void StoreUserInputs(bool hasChest, double clock);

    AcquisitionResamplers &resamplers_;
    LeadFilters &filters_;
    BufProxy &buffers_;
    LiveViewSink &view_;
    const DataPassFlags &flags_;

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
