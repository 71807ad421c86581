// Recording from the simulated attachment in this process, through the live path and recording
// control the program uses: what lands in the file is the simulator's own lead II after the
// filter, a pause leaves no hole in the record's time, and a pulled cable leaves a whole file.
#include "app/timed_recording.h"
#include "sim/engine/device_profile.h"
#include "sim/engine/lead_synth.h"
#include "sim/engine/vitrel_simulator.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 500;
constexpr double kSpeed = 8;
constexpr double kTick = 4e-6; // the clock restarts one counter tick before the first sample

class LiveRecording : public testing::Test {
protected:
    LiveRecording()
    {
        app = MakeTestApplication(dir.File("appdata"));
        simOptions.rate = kRate;
        simOptions.speed = kSpeed;
        simOptions.variant = vitrelsim::WireVariant::Command;
    }

    bool StartSim()
    {
        sim = std::make_unique<vitrelsim::VitrelSimulator>(simOptions);
        std::string error;
        const bool started = sim->start(&error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    TimedRecordingOptions Options(double seconds)
    {
        TimedRecordingOptions options;
        options.path = MString::FromUtf8(dir.File("live.cardio"));
        options.seconds = seconds;
        options.filterPreset = FilterStandard;
        options.device.portList = [this] { return std::vector<std::string>{sim->ptyPath()}; };
        options.device.passPause = 10ms;
        options.report = [this](const MString &line) { log += line.ToUtf8() + "\n"; };
        return options;
    }

    // Lead II records of the written file.
    std::vector<CBData> LeadII()
    {
        FileBuffer file;
        EXPECT_TRUE(file.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels,
                              MString::FromUtf8(dir.File("live.cardio")), false));
        std::vector<CBData> records;
        CBData record{};
        while (file.NextRecordOfChannel(0, record))
            records.push_back(record);
        return records;
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    vitrelsim::SimOptions simOptions;
    std::unique_ptr<vitrelsim::VitrelSimulator> sim;
    std::string log;
};

TEST_F(LiveRecording, LeadIIIsTheSimulatorsSignalAfterTheFilter)
{
    ASSERT_TRUE(StartSim());
    TimedRecording recording(*app, Options(20));
    ASSERT_EQ(recording.Run(), TimedRecordingEnd::Complete) << log;
    EXPECT_NEAR(recording.RecordedSeconds(), 20, 0.5);
    const uint64_t produced = sim->samplesProduced();
    sim->stop();

    // The simulator's lead II as its converter sent it, sample by sample from the first one.
    vitrelsim::LeadSynthesizer synth(simOptions.ecg, kRate);
    const vitrelsim::AdcScale adc = vitrelsim::makeDeviceProfile(simOptions).adc;
    std::vector<double> sent(static_cast<size_t>(produced));
    for (double &v : sent)
        v = (adc.toCounts(synth.next().ii) - adc.zeroCount) / adc.countsPerMv;

    const std::vector<CBData> records = LeadII();
    ASSERT_GT(records.size(), 2000u);
    auto indexOf = [](double t) { return static_cast<int64_t>(std::llround((t - kTick) * kRate)); };

    // Where the recording began in the simulator's stream: the offset that fits the first records.
    const size_t probe = 400;
    int64_t start = -1;
    double best = 1e300;
    for (int64_t k0 = 0; k0 + indexOf(records[probe].time) < static_cast<int64_t>(sent.size()); ++k0) {
        double misfit = 0;
        for (size_t i = 0; i < probe && misfit < best; ++i)
            misfit += std::fabs(records[i].value - sent[static_cast<size_t>(k0 + indexOf(records[i].time))]);
        if (misfit < best) {
            best = misfit;
            start = k0;
        }
    }
    ASSERT_GE(start, 0);

    // The same samples through a filter of the same preset, started where the recording started.
    MRejectionFilter filter;
    ASSERT_TRUE(LoadFilterPreset(filter, FilterStandard));
    std::vector<double> times, values;
    for (size_t k = static_cast<size_t>(start); k < sent.size(); ++k) {
        times.push_back(static_cast<double>(k - static_cast<size_t>(start)) / kRate + kTick);
        values.push_back(sent[k]);
    }
    for (size_t at = 0; at < values.size(); at += 500)
        filter.Push(values.data() + at, times.data() + at, static_cast<int>(std::min<size_t>(500, values.size() - at)));
    const int ready = filter.ReadyCount();
    std::vector<double> filtered(static_cast<size_t>(ready)), filteredTimes(static_cast<size_t>(ready));
    ASSERT_EQ(filter.Pop(ready, filtered.data(), filteredTimes.data()), ready);

    // The filter works in blocks whose edges fall a little differently for a stream pushed in other
    // batches, so the match is close rather than exact; one sample of misalignment is far worse.
    double worst = 0, signal = 0, squares = 0, shiftedSquares = 0;
    size_t compared = 0;
    for (const CBData &r : records) {
        const int64_t k = indexOf(r.time);
        if (k < 0 || k + 1 >= ready)
            continue;
        const double reference = filtered[static_cast<size_t>(k)];
        const double d = std::fabs(r.value - reference);
        worst = std::max(worst, d);
        squares += d * d;
        shiftedSquares += std::pow(r.value - filtered[static_cast<size_t>(k + 1)], 2);
        signal = std::max(signal, std::fabs(reference));
        ++compared;
    }
    ASSERT_GT(compared, records.size() * 9 / 10);
    const double rms = std::sqrt(squares / static_cast<double>(compared));
    const double shiftedRms = std::sqrt(shiftedSquares / static_cast<double>(compared));
    std::printf("[ figure ] lead II against the simulator: largest difference %.4f mV, rms %.5f mV "
                "(%.5f mV one sample off)\n",
                worst, rms, shiftedRms);
    EXPECT_GT(signal, 0.5) << "an R wave of about a millivolt";
    EXPECT_LT(worst, 0.06);
    EXPECT_LT(rms, 0.01);
    EXPECT_GT(shiftedRms, 3 * rms);
}

TEST_F(LiveRecording, PauseLeavesNoHoleInTheRecordsTime)
{
    ASSERT_TRUE(StartSim());
    TimedRecordingOptions options = Options(16);
    TimedRecording *self = nullptr;
    int pausedTurns = 0;
    options.onTurn = [&](double recorded) {
        AppState &state = app->State();
        if (state.RecordState == rsRecording && recorded >= 6 && pausedTurns == 0) {
            self->Controller().PauseBtnClick(RecordButton::Pause);
            pausedTurns = 1;
        } else if (state.RecordState == rsPaused && ++pausedTurns > 300) {
            // About 1.5 s of wall time, twelve seconds of signal.
            self->Controller().PauseBtnClick(RecordButton::Pause);
        }
    };
    TimedRecording recording(*app, options);
    self = &recording;
    ASSERT_EQ(recording.Run(), TimedRecordingEnd::Complete) << log;
    EXPECT_GT(pausedTurns, 300);
    EXPECT_NEAR(recording.RecordedSeconds(), 16, 0.5);

    const std::vector<CBData> records = LeadII();
    ASSERT_GT(records.size(), 1000u);
    double widest = 0;
    for (size_t i = 1; i < records.size(); ++i)
        widest = std::max(widest, records[i].time - records[i - 1].time);
    EXPECT_LT(widest, 0.2) << "the dead band keeps a record every 0.1 s; a hole would be seconds";
}

TEST_F(LiveRecording, PulledCableEndsTheRecordingWithAWholeFile)
{
    ASSERT_TRUE(StartSim());
    TimedRecordingOptions options = Options(600);
    double atLoss = 0;
    options.onTurn = [&](double recorded) {
        if (recorded >= 8 && atLoss == 0) {
            atLoss = recorded;
            sim->stop();
        }
    };
    TimedRecording recording(*app, options);
    EXPECT_EQ(recording.Run(), TimedRecordingEnd::LinkLost) << log;
    EXPECT_NE(log.find("Слежение: Потеряна связь с устройством!"), std::string::npos) << log;
    EXPECT_GE(recording.RecordedSeconds(), atLoss - 0.01);

    const std::vector<CBData> records = LeadII();
    ASSERT_FALSE(records.empty());
    EXPECT_NEAR(records.back().time, recording.RecordedSeconds() + records.front().time, 0.01);
}

} // namespace

namespace {

// However a recording ends, the samples the decoder took in after it began are all in the file,
// the last ones included (they wait inside the filter for a whole block when the end comes). The
// decoder's count comes from the acquisition clock, which restarts with the record and advances
// one sample period per lead II sample; the record's own count is the span its lead II records
// cover on the sample grid. The dead band leaves out samples that add nothing, so the records
// themselves are fewer, but never more than 0.1 s apart. A stopped link goes on sending until it is
// closed, so there the count at the stop request is what must be covered, and the samples that came
// between the request and the stop taking effect may or may not be.
struct EndCase {
    const char *name;
    bool pullCable; // otherwise the recording is stopped
};

class RecordingEnd : public LiveRecording, public testing::WithParamInterface<EndCase> {};

TEST_P(RecordingEnd, EverySampleReceivedIsInTheFile)
{
    simOptions.speed = 4;
    ASSERT_TRUE(StartSim());
    TimedRecordingOptions options = Options(600);
    bool ending = false;
    double receivedAtStop = 0;
    TimedRecording *running = nullptr;
    options.onTurn = [&](double recorded) {
        if (recorded >= 6 && !ending) {
            ending = true;
            if (GetParam().pullCable)
                sim->stop();
            else
                receivedAtStop = running->Live().Clock().Elapsed() - kTick;
        }
    };
    options.stopRequested = [&] { return ending && !GetParam().pullCable; };
    TimedRecording recording(*app, options);
    running = &recording;
    const TimedRecordingEnd end = recording.Run();
    EXPECT_EQ(end, GetParam().pullCable ? TimedRecordingEnd::LinkLost : TimedRecordingEnd::Stopped) << log;

    const double lastReceived = recording.Live().Clock().Elapsed() - kTick;
    const int64_t received = std::llround(lastReceived * kRate) + 1;
    const std::vector<CBData> records = LeadII();
    ASSERT_GT(records.size(), 100u);
    const double first = records.front().time, last = records.back().time;
    const int64_t covered = std::llround(last * kRate) + 1;
    double widest = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        const double t = records[i].time;
        widest = std::max(widest, t - records[i - 1].time);
        ASSERT_NEAR(t * kRate, std::round(t * kRate), 1e-6) << "record " << i << " lies on the sample grid";
    }
    std::printf("[ figure ] %s: %lld lead II samples received after the start, %lld covered by the record "
                "(%zu records after the dead band)\n",
                GetParam().name, static_cast<long long>(received), static_cast<long long>(covered),
                records.size());
    EXPECT_EQ(first, 0.0) << "the record begins with the first sample";
    if (GetParam().pullCable) {
        EXPECT_NEAR(last, lastReceived, 1e-9) << "the record ends with the last sample received";
        EXPECT_EQ(covered, received);
    } else {
        EXPECT_GE(covered, std::llround(receivedAtStop * kRate) + 1) << "everything before the stop is kept";
        EXPECT_LE(covered, received);
    }
    EXPECT_LE(widest, FileBuffer::kMaxGap + 1.0 / kRate + 1e-9) << "no received stretch is missing";
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordingEnd,
                         testing::Values(EndCase{"stopped", false}, EndCase{"cablePulled", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Neither an attachment that stalls (sends nothing for a while and goes on) nor a signal path held
// up for 8 s (a loaded machine, a slow disk) costs a sample the attachment sent: while the path is
// held the link's inputs grow. The stall itself shows as a gap of its length modulo the 16-bit
// sample counter's turn (the counter is all the link has to go by); samples lost while held would
// leave a gap of seconds, their count over the rate.
TEST_F(LiveRecording, AStallAndAHeldSignalPathLoseNoSampleSent)
{
    constexpr double kStallAt = 3, kStallFor = 0.5; // wall seconds after sampling began
    constexpr double kCounterTurn = 65536 * kTick;
    simOptions.faults.stalls.push_back({kStallAt, kStallFor});
    ASSERT_TRUE(StartSim());
    TimedRecordingOptions options = Options(60);
    bool held = false;
    options.onTurn = [&](double recorded) {
        if (recorded >= 5 && !held) {
            held = true;
            std::this_thread::sleep_for(8s); // far more than the inputs' first 10 000 samples
        }
    };
    TimedRecording recording(*app, options);
    ASSERT_EQ(recording.Run(), TimedRecordingEnd::Complete) << log;
    ASSERT_TRUE(held);
    EXPECT_EQ(recording.Live().Resamplers().InputsDropped(), 0);
    EXPECT_EQ(log.find("потеряно"), std::string::npos) << log;

    const std::vector<CBData> records = LeadII();
    ASSERT_GT(records.size(), 1000u);
    // Copied out: a record's fields are packed, so no reference may bind to them.
    const double firstTime = records.front().time, lastTime = records.back().time;
    EXPECT_EQ(firstTime, 0.0);
    EXPECT_NEAR(lastTime, 60, 0.05);
    double widest = 0;
    int gaps = 0, offGrid = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        const double step = (records[i].time - records[i - 1].time) * kRate;
        widest = std::max(widest, step / kRate);
        gaps += step / kRate > FileBuffer::kMaxGap + 1.0 / kRate + 1e-9 ? 1 : 0;
        // Whole sample periods apart, but across the stall, where the counter's turns went unseen.
        offGrid += std::fabs(step - std::round(step)) > 1e-6 ? 1 : 0;
    }
    std::printf("[ figure ] held 8 s, stalled %.1f s of signal: %d gap(s), the widest %.3f s\n", kStallFor * kSpeed,
                gaps, widest);
    EXPECT_LE(gaps, 1) << "the stall's, if any";
    EXPECT_LE(offGrid, 1) << "the stall's, if any";
    EXPECT_LT(widest, kCounterTurn) << "no stretch the attachment sent is missing";
}

} // namespace
