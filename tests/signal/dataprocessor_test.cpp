/*
 * Drives DataProcessor::RunPass and FlushHeldSamples against real AcquisitionResamplers,
 * LeadFilters and a BufProxy. RecordingView keeps everything the processor sends to the display,
 * and Flags answers its setting questions with values each test sets. Samples enter through
 * Pipeline::Arrive, which appends them to the input resamplers at 1 kHz. A pass then moves them
 * through the filters into the active FileBuffer and feeds the view from the display clock. The
 * tests cover the over-100-sample threshold, one point per display column, which inputs are kept,
 * the clock restart, scheduling by tDataProcessor and the final flush.
 */
#include "signal/bufproxy.h"
#include "signal/dataprocessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Keeps the arguments of every call. The processor both reads and moves `clock`, and the tests
// inspect it afterwards.
struct RecordingView : LiveViewSink {
    struct Sample {
        double t, ii, iii, v, ai1, ai2, di1, di2;
    };
    double clock = 0;
    // With 0.004 the processor should feed samples exactly 4 ms apart, one per pixel column.
    double unitsPerPixel = 0.004;
    std::vector<Sample> fed;
    std::vector<double> labels;
    int plots = 0;

    double DisplayClock() const override { return clock; }
    void SetDisplayClock(double t) override { clock = t; }
    double UnitsPerPixel() const override { return unitsPerPixel; }
    void FeedLiveSample(double t, double ii, double iii, double v, double ai1, double ai2, double di1,
                        double di2) override
    {
        fed.push_back({t, ii, iii, v, ai1, ai2, di1, di2});
    }
    void UpdateHeartRateLabel(double t) override { labels.push_back(t); }
    void PlotFilteredSignal(const double *, const double *, const double *, const double *, int) override { ++plots; }
};

// Every flag starts false, so a test turns on only what it checks.
struct Flags : DataPassFlags {
    bool chest = false, inputs = false, filterPage = false;
    bool HasChestLead() const override { return chest; }
    bool RecordUserInputs() const override { return inputs; }
    bool FilterPageShown() const override { return filterPage; }
};

// A 10 Hz sine of amplitude 0.5.
double Wave(double t) { return 0.5 * std::sin(2 * std::numbers::pi * 10 * t); }

// The pipeline as the program wires it, with the view and the flags played by the test.
struct Pipeline {
    AcquisitionResamplers resamplers;
    LeadFilters filters;
    BufProxy buffers;
    RecordingView view;
    Flags flags;
    // Members are built in declaration order, so the parts passed to the processor must be
    // declared above it to exist when it is constructed.
    DataProcessor processor{resamplers, filters, buffers, view, flags};
    double nextTime = 0;

    // Presets are applied with a null second argument, and the filter is off unless one is given.
    explicit Pipeline(int preset = FilterOff) { filters.ApplyPreset(preset, nullptr); }

    // `count` samples at 1 kHz on the given input channels, as a link thread appends them.
    void Arrive(int count, std::initializer_list<int> channels)
    {
        for (int i = 0; i < count; ++i) {
            // Times carry on from nextTime, so successive calls make one unbroken 1 ms series.
            const double t = nextTime + i * 0.001;
            for (int c : channels) {
                // Digital inputs get a square wave that is 1 for the first 0.25 s of every 0.5 s.
                // Other channels get 0.1 × (channel + 1) plus the wave, so LeadII sits at 0.1 and
                // LeadIII at 0.2, as the next test checks.
                const double value = c == LeadDI1 || c == LeadDI2 ? (std::fmod(t, 0.5) < 0.25 ? 1.0 : 0.0)
                                                                    : 0.1 * (c + 1) + Wave(t);
                resamplers.input[static_cast<size_t>(c)].Append(t, value, false);
            }
        }
        nextTime += count * 0.001;
    }
};

} // namespace

TEST(DataProcessor, MovesOnlyMoreThanAHundredSamples)
{
    struct Case {
        const char *what;
        bool chest;
        int count;
        std::initializer_list<int> channels;
        bool moved;
    };
    // 100 waiting samples stay and 101 move. When the chest lead is flagged, an empty V input also
    // holds back II and III.
    const Case cases[] = {
        {"100 waiting stay", false, 100, {LeadII, LeadIII}, false},
        {"101 waiting move", false, 101, {LeadII, LeadIII}, true},
        {"an empty V does not hold back a record without chest lead", false, 200, {LeadII, LeadIII}, true},
        {"an empty V holds back a record with chest lead", true, 200, {LeadII, LeadIII}, false},
        {"with the chest lead all three move", true, 200, {LeadII, LeadIII, LeadV}, true},
    };
    for (const Case &c : cases) {
        Pipeline p;
        p.flags.chest = c.chest;
        p.Arrive(c.count, c.channels);
        p.processor.RunPass();
        for (int lead : c.channels)
            EXPECT_EQ(p.resamplers.input[static_cast<size_t>(lead)].Count(), c.moved ? 0 : c.count) << c.what;
    }
}

TEST(DataProcessor, FiltersStoresAndFeedsTheViewOnePointPerColumn)
{
    Pipeline p(FilterStandard);
    p.flags.filterPage = true;
    // Batch sizes cycle 100, 101, 102. A pass that finds exactly 100 leaves them, and they move
    // together with the next batch.
    for (int pass = 0; pass < 30; ++pass) {
        p.Arrive(100 + (pass % 3), {LeadII, LeadIII});
        p.processor.RunPass();
    }
    ASSERT_GT(p.view.fed.size(), 300u);
    // Fed times step by exactly unitsPerPixel, one point per display column.
    for (size_t i = 1; i < p.view.fed.size(); ++i)
        ASSERT_NEAR(p.view.fed[i].t - p.view.fed[i - 1].t, p.view.unitsPerPixel, 1e-9);
    // 10 Hz passes the standard preset; the view sees it, away from the filters' start.
    for (const auto &s : p.view.fed) {
        // The first half second is skipped while the filters settle.
        if (s.t < 0.5)
            continue;
        ASSERT_NEAR(s.ii, 0.1 + Wave(s.t), 0.01) << s.t;
        ASSERT_NEAR(s.iii, 0.2 + Wave(s.t), 0.01) << s.t;
        // No V samples arrive, so the fed chest value is 0 and the live buffer gets no V records.
        ASSERT_EQ(s.v, 0.0);
    }
    EXPECT_FALSE(p.view.labels.empty());
    EXPECT_GT(p.view.plots, 0);
    FileBuffer &live = p.buffers.Active();
    EXPECT_TRUE(live.ChannelHasRecords(LeadII));
    EXPECT_TRUE(live.ChannelHasRecords(LeadIII));
    EXPECT_FALSE(live.ChannelHasRecords(LeadV));
    EXPECT_GT(live.LastTime(), 2.0);
}

TEST(DataProcessor, UserInputsOnlyWhenAsked)
{
    struct Case {
        bool inputs;
        bool chest;
    };
    // Three cases: inputs off; inputs on without the chest lead; inputs on with it.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        Pipeline p;
        p.flags.inputs = c.inputs;
        p.flags.chest = c.chest;
        for (int pass = 0; pass < 20; ++pass) {
            // All seven channels get 150 samples per pass, V included, so the chest flag alone
            // decides how V is handled.
            p.Arrive(150, {LeadII, LeadIII, LeadAI1, LeadAI2, LeadDI1, LeadDI2, LeadV});
            p.processor.RunPass();
        }
        ASSERT_FALSE(p.view.fed.empty());
        bool anyDi = false;
        for (const auto &s : p.view.fed) {
            if (!c.inputs) {
                ASSERT_EQ(s.ai1 + s.ai2 + s.di1 + s.di2, 0.0);
                ASSERT_EQ(s.v, 0.0);
            }
            // In every case the fed V value equals the fed first analog input.
            ASSERT_EQ(s.v, s.ai1) << "the chest value is also the first analog input";
            anyDi = anyDi || s.di1 > 0;
        }
        EXPECT_EQ(anyDi, c.inputs);
        FileBuffer &live = p.buffers.Active();
        for (int ch : {int(LeadAI1), int(LeadAI2)})
            EXPECT_EQ(live.ChannelHasRecords(ch), c.inputs && !c.chest) << ch;
        for (int ch : {int(LeadDI1), int(LeadDI2)})
            EXPECT_EQ(live.ChannelHasRecords(ch), c.inputs) << ch;
        if (c.inputs) {
            // After the passes, DI1 still holds at least four samples, and the oldest is no more
            // than about 0.1 s (with 2 ms slack) behind the display clock.
            EXPECT_GE(p.resamplers.input[LeadDI1].Count(), 4) << "the last records stay for interpolation";
            EXPECT_GT(p.resamplers.input[LeadDI1].FirstTime(), p.view.clock - 0.1 - 0.002);
        }
    }
}

TEST(DataProcessor, ClockFarAheadRestartsAtTheFirstBufferedTime)
{
    Pipeline p;
    // The clock starts at 5000 s, far past data that covers only 0..0.3 s; the pass restarts the
    // feed at the display resampler's first time.
    p.view.clock = 5000;
    p.Arrive(300, {LeadII, LeadIII});
    p.processor.RunPass();
    ASSERT_FALSE(p.view.fed.empty());
    EXPECT_EQ(p.view.fed.front().t, p.resamplers.display[0].FirstTime());
    EXPECT_LT(p.view.clock, 1.0);
}

TEST(DataProcessor, TaskRunsThePassOnItsPeriod)
{
    double now = 0;
    // The core reads time through this lambda, so the test moves time by assigning `now`, which is
    // captured by reference.
    auto core = std::make_shared<MTmCore>([&] { return now; });
    Pipeline p;
    tDataProcessor task(p.processor, MTaskManager(core));
    p.Arrive(500, {LeadII, LeadIII});
    now = 20;
    // The run at 20 carries out a pass that moves all 500 waiting II samples.
    EXPECT_TRUE(core->RunNext()) << "first due 10 ms after registration";
    EXPECT_EQ(p.resamplers.input[LeadII].Count(), 0);
    p.Arrive(500, {LeadII, LeadIII});
    now = 100;
    // At 100 the task is not due yet, so the second batch of 500 waits untouched until the run at
    // 111.
    EXPECT_FALSE(core->RunNext()) << "not due again yet";
    EXPECT_EQ(p.resamplers.input[LeadII].Count(), 500);
    now = 111;
    EXPECT_TRUE(core->RunNext());
    EXPECT_EQ(p.resamplers.input[LeadII].Count(), 0);
}

TEST(DataProcessor, FlushPutsEverySampleStillOnItsWayIntoTheRecord)
{
    // A saw whose every step leaves the dead band, so with the filter off each sample received
    // must be a record of its own; with the standard filter the record must reach from the first
    // sample to the last. The last batch never sees a pass, and part of the one before waits in
    // the filters for a whole block.
    struct Case {
        const char *what;
        int preset;
        bool chest;
    };
    const Case cases[] = {
        {"filter off", FilterOff, false},
        {"standard filter", FilterStandard, false},
        {"standard filter with the chest lead", FilterStandard, true},
    };
    for (const Case &c : cases) {
        Pipeline p(c.preset);
        p.flags.chest = c.chest;
        // The view buffer is opened live at the largest window, and SelectActive makes the passes
        // write into it, as the reads from buffers.view below show.
        ASSERT_TRUE(p.buffers.view.Open(FileBuffer::kMaxWindow, BufProxy::kViewChannels, MString(), true));
        p.buffers.SelectActive(true, false);
        const std::vector<int> leads = c.chest ? std::vector<int>{LeadII, LeadIII, LeadV}
                                               : std::vector<int>{LeadII, LeadIII};
        int arrived = 0;
        // Sample k is at k ms with value 0.02 × (k mod 50) + lead, a saw that climbs 0.02 per
        // sample and drops back every 50 samples, offset by the lead number.
        auto arrive = [&](int count) {
            for (int i = 0; i < count; ++i, ++arrived)
                for (int lead : leads)
                    p.resamplers.input[static_cast<size_t>(lead)].Append(arrived * 0.001, 0.02 * (arrived % 50) + lead,
                                                                         false);
        };
        for (int pass = 0; pass < 12; ++pass) {
            // Batches of 103, 110 … 180 make 1698 samples; with the final 61 that is 1759, so the
            // last record must fall at 1.758 s.
            arrive(103 + 7 * pass);
            p.processor.RunPass();
        }
        arrive(61);
        p.processor.FlushHeldSamples(p.buffers.view);

        for (int lead : leads) {
            EXPECT_EQ(p.resamplers.input[static_cast<size_t>(lead)].Count(), 0) << c.what;
            CBData r{};
            std::vector<double> times;
            // Steps back until there is no earlier record, then collects the times going forward
            // from the first one.
            while (p.buffers.view.PreviousRecordOfChannel(lead, r)) {
            }
            while (p.buffers.view.NextRecordOfChannel(lead, r))
                times.push_back(double{r.time}); // a copy: the packed field cannot be bound
            ASSERT_FALSE(times.empty()) << c.what << " lead " << lead;
            EXPECT_EQ(times.front(), 0.0) << c.what << " lead " << lead;
            EXPECT_NEAR(times.back(), (arrived - 1) * 0.001, 1e-9) << c.what << " lead " << lead;
            if (c.preset == FilterOff) {
                // With the filter off every sample is its own record: 1759 in all.
                EXPECT_EQ(times.size(), static_cast<size_t>(arrived)) << c.what << " lead " << lead;
            }
        }
        // After the flush no filtered samples are left waiting.
        EXPECT_EQ(p.filters.ii.ReadyCount(), 0) << c.what;
        EXPECT_EQ(p.filters.iii.ReadyCount(), 0) << c.what;

        // The filters carry on for the live buffer as after a reset.
        p.buffers.SelectActive(false, false);
        for (int pass = 0; pass < 8; ++pass) {
            arrive(150);
            p.processor.RunPass();
        }
        EXPECT_TRUE(p.buffers.live.ChannelHasRecords(LeadII)) << c.what;
    }
}
