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
// 80 %; the floors below are the figures of the present searches, held so that they cannot slip.
constexpr double kValidFloor = 0.75;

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
    Score scores[] = {{"PQ", mkP0, mkQ0, 0.010, 0.30, 0, 0, {}},
                      {"QRS", mkQ0, mkJ, 0.010, 0.32, 0, 0, {}},
                      {"QT", mkQ0, mkT1, 0.020, 0.52, 0, 0, {}}};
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
            if (!ok) {
                if (verbose)
                    std::printf("  %s ref %3.0f", s.name, 1000 * *refs[k]);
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

} // namespace
