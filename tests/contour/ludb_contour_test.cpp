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
// 80 %; the floors below are a little under the figures of the present searches (99 %, 80 %, 60 %
// and 83 %), held so that they cannot slip.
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
                      {"QRS", mkQ0, mkJ, 0.010, 0.59, 0, 0, {}},
                      {"QT", mkQ0, mkT1, 0.020, 0.82, 0, 0, {}}};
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
