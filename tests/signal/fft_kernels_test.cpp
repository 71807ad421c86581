// The four-wide transform loops against the two-wide ones: the same bits, for every size and for
// the real block's steps before and after the transform.
#include "signal/fft_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <random>
#include <vector>

namespace {

// Per radix-4 stage of length L: exp(-2 pi i p r / L), r = 1..3, as six rows of L / 4.
std::vector<double> StageTwiddles(size_t n)
{
    // One block of six rows per stage, each row a quarter of that stage's length: n = 16 gives 24
    // values for length 16 and 6 for length 4. n = 8 gives only the length-8 block, and n = 2
    // gives none.
    std::vector<double> w;
    for (size_t len = n; len >= 4; len /= 4) {
        const size_t quarter = len / 4, at = w.size();
        w.resize(at + 6 * quarter);
        for (size_t p = 0; p < quarter; ++p)
            for (size_t r = 1; r <= 3; ++r) {
                const double angle = -2.0 * std::numbers::pi * static_cast<double>(p * r) / static_cast<double>(len);
                // Row 2r−2 holds the cosines and row 2r−1 the sines for r = 1..3, with index p
                // inside each row.
                w[at + (2 * r - 2) * quarter + p] = std::cos(angle);
                w[at + (2 * r - 1) * quarter + p] = std::sin(angle);
            }
    }
    return w;
}

std::vector<double> Random(size_t n, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(n);
    for (double &x : v)
        x = u(rng);
    return v;
}

// A byte comparison, so +0 against −0, or NaNs with different bits, count as different.
bool SameBits(const double *a, const double *b, size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

} // namespace

TEST(FftKernels, FourWideStagesGiveTheSameBits)
{
    if (!fftkernel::HaveQuad())
        GTEST_SKIP() << "the processor has no four-wide registers";
    std::mt19937 rng(7);
    // Every power of two from 2 to 32768, including sizes that are not a power of four.
    for (size_t n = 2; n <= (1u << 15); n *= 2) {
        const std::vector<double> w = StageTwiddles(n), re = Random(n, rng), im = Random(n, rng);
        // Each kernel gets its own copies of the same input; the comparison reads the first pair
        // of arrays after each call.
        std::vector<double> a = re, b = im, c(n), d(n), e = re, f = im, g(n), h(n);
        double *xr = a.data(), *xi = b.data(), *yr = c.data(), *yi = d.data();
        fftkernel::StagesPair(n, w.data(), xr, xi, yr, yi);
        double *qr = e.data(), *qi = f.data(), *pr = g.data(), *pi = h.data();
        fftkernel::StagesQuad(n, w.data(), qr, qi, pr, pi);
        EXPECT_TRUE(SameBits(xr, qr, n) && SameBits(xi, qi, n)) << "n=" << n;
    }
}

TEST(FftKernels, FourWideRealBlockStepsGiveTheSameBits)
{
    if (!fftkernel::HaveQuad())
        GTEST_SKIP() << "the processor has no four-wide registers";
    std::mt19937 rng(8);
    for (size_t m : {1u, 2u, 3u, 4u, 5u, 8u, 13u, 64u, 4096u}) {
        const std::vector<double> zr = Random(m, rng), zi = Random(m, rng), twr = Random(m, rng), twi = Random(m, rng);
        // m + 1 bins are written. The comparison skips bin 0 (the first two doubles) and covers
        // bins 1..m−1, which is 2(m−1) doubles, so m = 1 compares nothing.
        std::vector<std::complex<double>> one(m + 1), four(m + 1);
        fftkernel::RealBinsScalar(1, m, m, zr.data(), zi.data(), twr.data(), twi.data(), one.data());
        fftkernel::RealBinsQuad(m, m, zr.data(), zi.data(), twr.data(), twi.data(), four.data());
        EXPECT_TRUE(SameBits(reinterpret_cast<double *>(one.data()) + 2, reinterpret_cast<double *>(four.data()) + 2,
                             2 * (m - 1)))
            << "bins, m=" << m;

        const std::vector<double> raw = Random(2 * m + 2, rng);
        std::vector<std::complex<double>> spectrum(m + 1);
        for (size_t k = 0; k <= m; ++k)
            spectrum[k] = {raw[2 * k], raw[2 * k + 1]};
        // The whole row, and a part of it that starts and ends off the four-point steps.
        for (const auto &[from, to] : {std::pair{size_t{0}, m}, std::pair{m / 3, m - m / 4}}) {
            std::vector<double> re1(m), im1(m), re4(m), im4(m);
            fftkernel::HalfPointsScalar(from, to, m, spectrum.data(), twr.data(), twi.data(), re1.data(), im1.data());
            fftkernel::HalfPointsQuad(from, to, m, spectrum.data(), twr.data(), twi.data(), re4.data(), im4.data());
            EXPECT_TRUE(SameBits(re1.data(), re4.data(), m) && SameBits(im1.data(), im4.data(), m))
                << "halves, m=" << m << " from " << from;
        }

        // Splitting into even and odd samples and joining them again, scaled.
        const std::vector<double> values = Random(2 * m, rng);
        std::vector<double> even(m), odd(m), joined(2 * m);
        fftkernel::SplitQuad(values.data(), m, even.data(), odd.data());
        for (size_t i = 0; i < m; ++i)
            ASSERT_TRUE(even[i] == values[2 * i] && odd[i] == values[2 * i + 1]) << "m=" << m << " i=" << i;
        // Joining scales by 0.25 and flips the sign of the odd samples, as the check expects.
        fftkernel::JoinQuad(even.data(), odd.data(), m, 0.25, joined.data());
        for (size_t i = 0; i < m; ++i)
            ASSERT_TRUE(joined[2 * i] == values[2 * i] * 0.25 && joined[2 * i + 1] == -values[2 * i + 1] * 0.25)
                << "m=" << m << " i=" << i;
    }
}

// Stages told that a run of inputs is 0, or that only the outputs near 0 and n are read, give
// those outputs the same values as the whole transform (a zero may differ in sign only), at
// either width.
TEST(FftKernels, PrunedStagesGiveTheSameReadValues)
{
    std::mt19937 rng(9);
    for (size_t n : {4u, 16u, 32u, 64u, 128u, 512u, 8192u}) {
        const std::vector<double> w = StageTwiddles(n);
        struct Case {
            size_t zeroFrom, zeroTo, keep;
        };
        // SIZE_MAX as keep means every output is read. {0, 0, 0} leaves only output 0 checked, and
        // the last row both zeroes a run and keeps n/24 at each end.
        const Case cases[] = {{n / 16, n - n / 16, SIZE_MAX}, {n / 10 + 1, n - n / 7, SIZE_MAX},
                              {3, n / 2 + 1, SIZE_MAX}, {0, 0, n / 20}, {0, 0, n / 8 + 3}, {0, 0, 0},
                              {n / 12, n - n / 12, n / 24}};
        for (const Case c : cases) {
            std::vector<double> re = Random(n, rng), im = Random(n, rng);
            // zeroTo is clamped to n. For n = 4, n/16 is 0, so the first case zeroes the whole
            // input.
            for (size_t k = c.zeroFrom; k < std::min(c.zeroTo, n); ++k)
                re[k] = im[k] = 0;
            fftkernel::Pruning prune;
            prune.zeroFrom = c.zeroFrom;
            prune.zeroTo = c.zeroTo;
            prune.keep = c.keep;
            for (bool quad : {false, true}) {
                // The two-wide kernels always run; the four-wide ones run only where the processor
                // has them.
                if (quad && !fftkernel::HaveQuad())
                    continue;
                SCOPED_TRACE(testing::Message() << "n=" << n << " zero " << c.zeroFrom << ".." << c.zeroTo
                                                << " keep " << c.keep << (quad ? " four-wide" : " two-wide"));
                std::vector<double> a = re, b = im, e(n), f(n), g = re, h = im, p(n), q(n);
                double *xr = a.data(), *xi = b.data(), *yr = e.data(), *yi = f.data();
                double *zr = g.data(), *zi = h.data(), *ur = p.data(), *ui = q.data();
                if (quad) {
                    fftkernel::StagesQuad(n, w.data(), xr, xi, yr, yi);
                    fftkernel::StagesQuad(n, w.data(), zr, zi, ur, ui, prune);
                } else {
                    fftkernel::StagesPair(n, w.data(), xr, xi, yr, yi);
                    fftkernel::StagesPair(n, w.data(), zr, zi, ur, ui, prune);
                }
                for (size_t k = 0; k < n; ++k) {
                    // With keep set, outputs with keep < k < n − keep are skipped; e.g. n = 64 and
                    // keep 64/20 = 3 check k = 0..3 and 61..63.
                    if (c.keep != SIZE_MAX && k > c.keep && k < n - c.keep)
                        continue;
                    // Plain == here, so a zero that differs only in sign still passes, unlike
                    // SameBits.
                    ASSERT_TRUE(xr[k] == zr[k] && xi[k] == zi[k]) << "k=" << k;
                }
            }
        }
    }
}
