// From the simulated attachment to the beats of the record, through the real programs:
// vitrel-sim writes its true R peaks, corvanta-cli record records a minute of its signal, and
// corvanta-cli beats must find those peaks in the file.
//
// The simulator counts its peaks from its first sample sent, the record from its first sample
// stored. Where the record began in the simulator's stream is found from the signal itself: the
// simulator's lead II is made again here from the same options, and the record's first seconds
// are matched to it sample by sample. That needs nothing of the detector, so a constant lag of
// the detected peaks is still measured against the 50 ms window rather than taken away.
#include "signal/bufproxy.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "sim/engine/device_profile.h"
#include "sim/engine/lead_synth.h"
#include "sim/engine/sim_options.h"
#include "tests/signal/wfdb_reader.h"
#include "tests/tools/record/cli_programs.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using namespace recordcli;
using namespace std::chrono_literals;

constexpr int kRate = 500;
constexpr double kSeconds = 60;
constexpr double kWindow = 0.050;
// Peaks this close to either end of the record are not scored: the detector's windows need the
// beat whole.
constexpr double kEdge = 0.5;

struct Lead {
    std::vector<double> times, values;
};

Lead LeadIIOf(const std::string &path)
{
    Lead lead;
    FileBuffer file;
    if (!file.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), false))
        return lead;
    CBData r{};
    while (file.NextRecordOfChannel(LeadII, r)) {
        lead.times.push_back(double{r.time}); // copies: packed fields cannot be bound
        lead.values.push_back(double{r.value});
    }
    return lead;
}

// The simulator's lead II in millivolts as its converter sends it, sample by sample.
std::vector<double> SentLeadII(const vitrelsim::SimOptions &options, size_t count)
{
    vitrelsim::LeadSynthesizer synth(options.ecg, options.rate);
    const vitrelsim::AdcScale adc = vitrelsim::makeDeviceProfile(options).adc;
    std::vector<double> sent(count);
    for (double &v : sent)
        v = (adc.toCounts(synth.next().ii) - adc.zeroCount) / adc.countsPerMv;
    return sent;
}

// The simulator's sample at the record's time 0: the start that fits the records of seconds 2 to
// 4 best (past the filter's first blocks). Also gives the mean misfit there, in mV, and the
// smaller of the misfits one sample to either side.
int64_t RecordStartInSimulator(const Lead &lead, const std::vector<double> &sent, double &misfit,
                               double &misfitOneOff)
{
    std::vector<std::pair<int64_t, double>> probe;
    for (size_t i = 0; i < lead.times.size(); ++i)
        if (lead.times[i] >= 2 && lead.times[i] < 4)
            probe.emplace_back(std::llround(lead.times[i] * kRate), lead.values[i]);
    if (probe.empty())
        return -1;
    int64_t start = -1;
    double best = 1e300;
    for (int64_t k0 = 0; k0 + probe.back().first < static_cast<int64_t>(sent.size()); ++k0) {
        double sum = 0;
        for (size_t i = 0; i < probe.size() && sum < best; ++i)
            sum += std::fabs(probe[i].second - sent[static_cast<size_t>(k0 + probe[i].first)]);
        if (sum < best) {
            best = sum;
            start = k0;
        }
    }
    misfit = best / static_cast<double>(probe.size());
    misfitOneOff = 1e300;
    for (int64_t k0 : {start - 1, start + 1}) {
        if (k0 < 0 || k0 + probe.back().first >= static_cast<int64_t>(sent.size()))
            continue;
        double sum = 0;
        for (const auto &[index, value] : probe)
            sum += std::fabs(value - sent[static_cast<size_t>(k0 + index)]);
        misfitOneOff = std::min(misfitOneOff, sum / static_cast<double>(probe.size()));
    }
    return start;
}

struct RateCase {
    const char *name;
    const char *heartRate;
};

class RecordThenBeats : public RecordCli, public testing::WithParamInterface<RateCase> {};

TEST_P(RecordThenBeats, FindsTheSimulatorsPeaks)
{
    const std::string beatsOut = dir.File("peaks.txt");
    const std::vector<std::string> simArgs{"--variant", "command", "--rate", std::to_string(kRate), "--speed", "2",
                                           "--hr",      GetParam().heartRate, "--beats-out", beatsOut};
    vitrelsim::SimOptions simOptions;
    std::string parseError;
    ASSERT_EQ(vitrelsim::parseSimArguments(simArgs, simOptions, parseError), vitrelsim::ParseResult::Ok) << parseError;

    auto sim = StartSim(simArgs);
    const std::string out = dir.File("rec.cardio");
    auto record = StartRecord({"--seconds", std::to_string(static_cast<int>(kSeconds)), out});
    ASSERT_EQ(record->Wait(300s), 0) << Err();
    sim->Signal(SIGTERM);
    sim->Wait(60s);

    std::vector<double> peaks;
    {
        std::ifstream in(beatsOut);
        for (double t; in >> t;)
            peaks.push_back(t);
    }
    ASSERT_GT(peaks.size(), 30u);

    const Lead lead = LeadIIOf(out);
    ASSERT_GT(lead.times.size(), 1000u);
    ASSERT_EQ(lead.times.front(), 0.0) << "the record starts with its first sample";
    const double last = lead.times.back();
    EXPECT_NEAR(last, kSeconds, 0.5);
    const std::vector<double> sent = SentLeadII(simOptions, static_cast<size_t>((peaks.back() + 2) * kRate));
    double misfit = 0, misfitOneOff = 0;
    const int64_t start = RecordStartInSimulator(lead, sent, misfit, misfitOneOff);
    ASSERT_GE(start, 0);
    // The filter shapes the sharp R waves a little, so the fit is close rather than exact; one
    // sample off it is far worse.
    EXPECT_LT(misfit, 0.1) << "the record is the simulator's signal after the filter";
    EXPECT_LT(1.5 * misfit, misfitOneOff) << "the record's start in the simulator's stream is unambiguous";

    const JsonValue doc = CliJson({"beats", out, "--json"});
    // Every peak and detection takes part in the matching; only those inside the edges are scored.
    std::vector<double> all, reference, detected;
    for (double t : peaks) {
        const double inRecord = t - static_cast<double>(start) / kRate;
        all.push_back(inRecord);
        if (inRecord > kEdge && inRecord < last - kEdge)
            reference.push_back(inRecord);
    }
    if (const JsonValue *beats = doc.Find("beats"))
        for (const JsonValue &t : beats->Items())
            detected.push_back(t.AsReal());
    ASSERT_FALSE(reference.empty());

    const BeatScore s = ScoreBeats(all, detected, kEdge, kWindow, last - kEdge);
    double lag = 0;
    for (double r : reference) {
        double nearest = 1e9;
        for (double d : detected)
            if (std::fabs(d - r) < std::fabs(nearest))
                nearest = d - r;
        lag += nearest;
    }
    std::printf("[ figure ] %s per minute: record started at the simulator's sample %lld (misfit %.4f mV, "
                "%.4f mV one sample off); "
                "%d of %zu peaks found, %d false; sensitivity %.2f %%, positive predictivity %.2f %%, "
                "mean lag %.1f ms\n",
                GetParam().heartRate, static_cast<long long>(start), misfit, misfitOneOff, s.truePositives,
                reference.size(),
                s.falsePositives, s.Sensitivity(), s.PositivePredictivity(),
                1000 * lag / static_cast<double>(reference.size()));
    for (double r : reference) {
        bool hit = false;
        for (double d : detected)
            hit = hit || std::fabs(d - r) <= kWindow;
        if (!hit) {
            double nearest = 1e9;
            for (double d : detected)
                if (std::fabs(d - r) < std::fabs(nearest))
                    nearest = d - r;
            std::printf("missed the peak at %.3f s (nearest detection %+.3f s)\n", r, nearest);
        }
    }
    EXPECT_GE(s.Sensitivity(), 99.5) << "missed " << s.falseNegatives << " of " << reference.size();
    EXPECT_GE(s.PositivePredictivity(), 99.5) << "false " << s.falsePositives;
}

INSTANTIATE_TEST_SUITE_P(HeartRates, RecordThenBeats,
                         testing::Values(RateCase{"slow", "40"}, RateCase{"middle", "100"}, RateCase{"fast", "180"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
