// Contour markers against cardiologists: the LUDB records of the test data, each analysed whole as
// one fragment, compared on lead II with the median of the annotated beats. The figures are printed.
#include "tests/contour/ludb_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{

// The aims are markers valid on 95 % of these records and each interval within its tolerance on
// 80 %; the floors below are a little under the figures of the present searches (99 %, 80 %, 64 %
// and 84 %), held so that they cannot slip.
constexpr double kValidFloor = 0.97;

struct Score {
    const char *name;
    int first, last;  // markers
    double tolerance; // seconds
    double floor;     // least share of the records within the tolerance
    int compared = 0, within = 0;
    std::vector<double> errors; // signed, seconds
};

TEST(ContourOnLudb, MarkersAgreeWithTheCardiologistsOnSinusRecords)
{
    if (!std::filesystem::exists(ludb::kFolder + "/1.hea"))
        GTEST_SKIP() << "delineated records not found: " << ludb::kFolder;
    Score scores[] = {{"PQ", mkP0, mkQ0, 0.010, 0.78, 0, 0, {}},
                      {"QRS", mkQ0, mkJ, 0.010, 0.63, 0, 0, {}},
                      {"QT", mkQ0, mkT1, 0.020, 0.84, 0, 0, {}}};
    int records = 0, valid = 0;
    const bool verbose = std::getenv("CORVANTA_LUDB_VERBOSE") != nullptr;
    for (int number = 1; number <= 200; ++number) {
        const std::optional<ludb::Record> r = ludb::Read(number);
        if (!r || !r->sinus)
            continue;
        ++records;
        ContourAnalyzer analyzer;
        AveragedComplex complex;
        const bool built = ludb::Analyse(*r, 0.004, analyzer, complex);
        const bool ok = built && MarkersValid(complex.State());
        valid += ok;
        const ludb::Reference ref = ludb::ReadReference(number, r->rate);
        const std::optional<double> refs[] = {ref.pq, ref.qrs, ref.qt};
        if (verbose)
            std::printf("record %3d %s", number, ok ? "valid  " : "INVALID");
        for (size_t k = 0; k < std::size(scores); ++k) {
            Score &s = scores[k];
            if (!refs[k])
                continue;
            ++s.compared;
            // A wave reported absent on a sinus record is a miss for the intervals measured on it.
            const ContourState state = complex.State();
            const bool absent = (s.first == mkP0 && state.absent[waveP]) || (s.last == mkT1 && state.absent[waveT]);
            if (!ok || absent) {
                if (verbose)
                    std::printf("  %s ref %3.0f%s", s.name, 1000 * *refs[k], absent ? " absent" : "");
                continue;
            }
            const double error = complex.MarkerTime(s.last) - complex.MarkerTime(s.first) - *refs[k];
            s.errors.push_back(error);
            s.within += std::fabs(error) <= s.tolerance + 1e-9;
            if (verbose)
                std::printf("  %s %+4.0f", s.name, 1000 * error);
        }
        if (verbose) {
            std::printf("  [");
            for (int k = 0; k < kMarkerCount; ++k)
                std::printf(" %d", complex.MarkerIndex(k));
            std::printf(" ]\n");
        }
    }
    ASSERT_GT(records, 0);
    std::printf("[ measured ] LUDB, %d sinus-rhythm unpaced records: markers valid on %d (%.0f %%)\n",
                records, valid, 100.0 * valid / records);
    EXPECT_GE(valid, kValidFloor * records);
    for (const Score &s : scores) {
        std::printf(
            "[ measured ] %s within %.0f ms on %d of %d (%.0f %%; %.0f %% of the valid), median signed "
            "error %+.0f ms\n",
            s.name, 1000 * s.tolerance, s.within, s.compared, 100.0 * s.within / std::max(1, s.compared),
            100.0 * s.within / std::max<size_t>(1, s.errors.size()),
            1000 * ludb::Median(s.errors).value_or(0));
        EXPECT_GE(s.within, s.floor * s.compared) << s.name;
    }
}

// Signed errors in seconds, printed as median, SD and the shares within 5 and 10 ms.
void PrintErrors(const char *what, const std::vector<double> &errors)
{
    if (errors.empty())
        return;
    double mean = 0;
    for (double e : errors)
        mean += e / static_cast<double>(errors.size());
    double square = 0;
    int within5 = 0, within10 = 0;
    for (double e : errors) {
        square += (e - mean) * (e - mean) / static_cast<double>(errors.size());
        within5 += std::fabs(e) <= 0.005 + 1e-9;
        within10 += std::fabs(e) <= 0.010 + 1e-9;
    }
    const double n = static_cast<double>(errors.size());
    std::printf("[ measured ] %s on %zu records: median %+.1f ms, SD %.1f ms, "
                "within 5 ms %.0f %%, within 10 ms %.0f %%\n",
                what, errors.size(), 1000 * ludb::Median(errors).value_or(0), 1000 * std::sqrt(square),
                100 * within5 / n, 100 * within10 / n);
}

// The median over the annotated beats of (annotated time - the nearest detected beat), seconds.
std::optional<double> FromDetectedBeats(const std::vector<double> &annotated, const ContourAnalyzer &analyzer)
{
    std::vector<double> offsets;
    for (double t : annotated) {
        std::optional<double> nearest;
        for (const QRSData &q : analyzer.Complexes()) {
            if (!nearest || std::fabs(t - q.time) < std::fabs(t - *nearest))
                nearest = q.time;
        }
        // A beat the detector did not find is left out.
        if (nearest && std::fabs(t - *nearest) <= 0.15)
            offsets.push_back(t - *nearest);
    }
    return ludb::Median(offsets);
}

// The QRS onset and end each against the cardiologists' lead II, measured from the detected beats the
// complex is averaged around; and how far the cardiologists' own QRS durations on other leads agree
// with lead II's, which bounds how closely any one QRS of the frontal plane can follow lead II's.
TEST(ContourOnLudb, QrsBoundsAgainstTheCardiologistsAndTheirOwnLeads)
{
    if (!std::filesystem::exists(ludb::kFolder + "/1.hea"))
        GTEST_SKIP() << "delineated records not found: " << ludb::kFolder;
    std::vector<double> onsetErrors, endErrors;
    const char *const others[] = {"i", "avf", "v5"};
    int agreeing[std::size(others)] = {}, compared[std::size(others)] = {};
    int beats = 0, earliest = 0, latest = 0;
    for (int number = 1; number <= 200; ++number) {
        const std::optional<ludb::Record> r = ludb::Read(number);
        if (!r || !r->sinus)
            continue;
        const ludb::Reference ii = ludb::ReadReference(number, r->rate);
        for (size_t k = 0; k < std::size(others); ++k) {
            const ludb::Reference other = ludb::ReadReference(number, r->rate, others[k]);
            if (!ii.qrs || !other.qrs)
                continue;
            ++compared[k];
            agreeing[k] += std::fabs(*other.qrs - *ii.qrs) <= 0.010 + 1e-9;
        }
        // Whether lead II's QRS is the earliest onset and latest offset over all twelve leads.
        std::vector<ludb::Reference> twelve;
        for (const char *lead : {"i", "ii", "iii", "avr", "avl", "avf", "v1", "v2", "v3", "v4", "v5", "v6"})
            twelve.push_back(ludb::ReadReference(number, r->rate, lead));
        for (size_t b = 0; b < ii.qrsOn.size(); ++b) {
            double first = ii.qrsOn[b], last = ii.qrsOff[b];
            for (const ludb::Reference &lead : twelve) {
                for (size_t c = 0; c < lead.qrsOn.size(); ++c) {
                    if (std::fabs(lead.qrsOn[c] - ii.qrsOn[b]) <= 0.1) {
                        first = std::min(first, lead.qrsOn[c]);
                        last = std::max(last, lead.qrsOff[c]);
                    }
                }
            }
            ++beats;
            earliest += first == ii.qrsOn[b];
            latest += last == ii.qrsOff[b];
        }

        ContourAnalyzer analyzer;
        AveragedComplex complex;
        if (!ludb::Analyse(*r, 0.004, analyzer, complex) || !MarkersValid(complex.State()))
            continue;
        const std::optional<double> on = FromDetectedBeats(ii.qrsOn, analyzer);
        const std::optional<double> off = FromDetectedBeats(ii.qrsOff, analyzer);
        const double beat = complex.WindowTimes()[static_cast<size_t>(complex.BeatIndex())];
        if (on)
            onsetErrors.push_back(complex.MarkerTime(mkQ0) - beat - *on);
        if (off)
            endErrors.push_back(complex.MarkerTime(mkJ) - beat - *off);
    }
    ASSERT_FALSE(onsetErrors.empty());
    PrintErrors("QRS onset (Q0) against lead II", onsetErrors);
    PrintErrors("QRS end (J) against lead II", endErrors);
    for (size_t k = 0; k < std::size(others); ++k) {
        std::printf(
            "[ measured ] cardiologists' QRS on lead %s within 10 ms of lead II's on %d of %d records\n",
            others[k], agreeing[k], compared[k]);
    }
    std::printf(
        "[ measured ] of %d annotated beats, lead II's QRS onset is the earliest of the twelve leads on %d "
        "and its offset the latest on %d\n",
        beats, earliest, latest);
    // Each bound without a bias of its own, and each close on most records (figures of the present
    // searches: medians +2 and +2 ms, within 10 ms on 84 % and 70 %).
    EXPECT_LE(std::fabs(*ludb::Median(onsetErrors)), 0.005);
    EXPECT_LE(std::fabs(*ludb::Median(endErrors)), 0.005);
    const auto share = [](const std::vector<double> &errors) {
        return static_cast<double>(std::count_if(errors.begin(), errors.end(),
                                                 [](double e) { return std::fabs(e) <= 0.010 + 1e-9; })) /
               static_cast<double>(errors.size());
    };
    EXPECT_GE(share(onsetErrors), 0.82);
    EXPECT_GE(share(endErrors), 0.70);
}

// The record's limb leads taken again at `rate` by linear interpolation.
ludb::Record Resampled(const ludb::Record &r, double rate)
{
    ludb::Record out = r;
    out.rate = rate;
    const double seconds = static_cast<double>(r.ii.size() - 1) / r.rate;
    const size_t n = static_cast<size_t>(std::floor(seconds * rate)) + 1;
    out.ii.resize(n);
    out.iii.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out.ii[i] = ludb::Sampled(r.ii, r.rate, static_cast<double>(i) / rate);
        out.iii[i] = ludb::Sampled(r.iii, r.rate, static_cast<double>(i) / rate);
    }
    return out;
}

TEST(ContourOnLudb, SameRecordAtAnySamplingRateGivesTheSameMarkers)
{
    if (!std::filesystem::exists(ludb::kFolder + "/1.hea"))
        GTEST_SKIP() << "delineated records not found: " << ludb::kFolder;
    // The first three sinus-rhythm records, each analysed at its own sampling step as a page zoomed
    // in far enough would, against the record as delivered at 500 Hz.
    int tried = 0;
    for (int number = 1; number <= 200 && tried < 3; ++number) {
        const std::optional<ludb::Record> r = ludb::Read(number);
        if (!r || !r->sinus)
            continue;
        ++tried;
        ContourAnalyzer analyzer;
        AveragedComplex base;
        ASSERT_TRUE(ludb::Analyse(*r, 1 / r->rate, analyzer, base)) << number;
        ASSERT_TRUE(MarkersValid(base.State())) << number;
        for (double rate : {250.0, 360.0, 1000.0}) {
            AveragedComplex complex;
            ASSERT_TRUE(ludb::Analyse(Resampled(*r, rate), 1 / rate, analyzer, complex)) << number << " at " << rate;
            EXPECT_TRUE(MarkersValid(complex.State())) << number << " at " << rate;
            // Times from R, so the window's own start does not count. The bounds of PQ, QRS and QT
            // each within three of the coarser steps: one for the marker's own sample, one for R's
            // and one for the record taken again by interpolation, which blunts a sharp corner.
            const double step = std::max(1 / rate, 1 / r->rate);
            for (int k : {mkP0, mkQ0, mkJ, mkT1}) {
                const double moved = (complex.MarkerTime(k) - complex.MarkerTime(mkR)) -
                                     (base.MarkerTime(k) - base.MarkerTime(mkR));
                std::printf("[ measured ] record %d at %4.0f Hz: %s moved %+5.1f ms\n", number, rate,
                            MString(MarkerName(k)).ToUtf8().c_str(), 1000 * moved);
                EXPECT_LE(std::fabs(moved), 3 * step + 1e-9)
                    << "record " << number << " at " << rate << " Hz, marker " << MString(MarkerName(k)).ToUtf8();
            }
        }
    }
    EXPECT_EQ(tried, 3);
}

} // namespace
