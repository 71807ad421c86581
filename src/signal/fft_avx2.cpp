// The transform's loops four doubles at a time, for processors with 256-bit registers; built with
// them switched on for this file alone and used only where the processor reports them.
#include "signal/fft_kernels.h"

namespace fftkernel {

#if defined(__AVX2__) && !defined(__clang__)

namespace {

using L = Quad;
using T = L::T;
using M = long long __attribute__((vector_size(32)));

// Points k..k+3 of a row read backwards from m - k.
T LoadBackward(const double *row, size_t m, size_t k) { return __builtin_shuffle(L::Load(row + m - k - 3), M{3, 2, 1, 0}); }

} // namespace

// Checked once and kept in a function-local static.
bool HaveQuad()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

void StagesQuad(size_t n, const double *w, double *&xr, double *&xi, double *&yr, double *&yi, const Pruning &prune)
{
    Stages<L>(n, w, xr, xi, yr, yi, prune);
}

void RealBinsQuad(size_t to, size_t m, const double *zr, const double *zi, const double *twr, const double *twi,
                  std::complex<double> *spectrum)
{
    size_t k = 1;
    double *out = reinterpret_cast<double *>(spectrum);
    // Bins k to k + 3 per step, starting at 1. Example: to = 10 does 1–4 and 5–8 here and bin 9 in
    // the scalar tail.
    for (; k + 4 <= to; k += 4) {
        const T zkr = L::Load(zr + k), zki = L::Load(zi + k);
        // Z[m − k] for these four bins is read backwards; negating its imaginary part gives the
        // conjugate.
        const T zcr = LoadBackward(zr, m, k), zci = -LoadBackward(zi, m, k);
        const T wr = L::Load(twr + k), wi = L::Load(twi + k);
        const T er = 0.5 * (zkr + zcr), ei = 0.5 * (zki + zci);
        const T orr = 0.5 * (zki - zci), oi = -0.5 * (zkr - zcr);
        const T re = er + wr * orr - wi * oi, im = ei + wr * oi + wi * orr;
        // Re-interleaves the real and imaginary lanes into the std::complex layout of two doubles
        // per bin.
        L::Store(out + 2 * k, __builtin_shuffle(re, im, M{0, 4, 1, 5}));
        L::Store(out + 2 * k + 4, __builtin_shuffle(re, im, M{2, 6, 3, 7}));
    }
    RealBinsScalar(k, to, m, zr, zi, twr, twi, spectrum);
}

void HalfPointsQuad(size_t from, size_t to, size_t m, const std::complex<double> *spectrum, const double *twr,
                    const double *twi, double *re, double *im)
{
    const double *in = reinterpret_cast<const double *>(spectrum);
    size_t k = from;
    // Points k to k + 3 per step within [from, to); the rest go to the scalar tail.
    for (; k + 4 <= to; k += 4) {
        const T d0 = L::Load(in + 2 * k), d1 = L::Load(in + 2 * k + 4);
        const T xr = __builtin_shuffle(d0, d1, M{0, 2, 4, 6}), xi = __builtin_shuffle(d0, d1, M{1, 3, 5, 7});
        // bins m - k - 3 .. m - k, taken backwards
        const T e0 = L::Load(in + 2 * (m - k - 3)), e1 = L::Load(in + 2 * (m - k - 3) + 4);
        const T xcr = __builtin_shuffle(e0, e1, M{6, 4, 2, 0}), xci = -__builtin_shuffle(e0, e1, M{7, 5, 3, 1});
        const T wr = L::Load(twr + k), wi = L::Load(twi + k);
        const T er = 0.5 * (xr + xcr), ei = 0.5 * (xi + xci);
        const T dr = 0.5 * (xr - xcr), di = 0.5 * (xi - xci);
        // Multiplies D by the conjugate of the unit twiddle, which is w^-k.
        const T orr = dr * wr + di * wi, oi = di * wr - dr * wi;
        L::Store(re + k, er - oi);
        // Stores the conjugate of Z = E + iO, so the forward transform that follows acts as an
        // inverse.
        L::Store(im + k, -(ei + orr));
    }
    HalfPointsScalar(k, to, m, spectrum, twr, twi, re, im);
}

void SplitQuad(const double *values, size_t m, double *re, double *im)
{
    size_t i = 0;
    // Example: m = 6 splits points 0–3 here and points 4–5 in the tail loop.
    for (; i + 4 <= m; i += 4) {
        const T a = L::Load(values + 2 * i), b = L::Load(values + 2 * i + 4);
        L::Store(re + i, __builtin_shuffle(a, b, M{0, 2, 4, 6}));
        L::Store(im + i, __builtin_shuffle(a, b, M{1, 3, 5, 7}));
    }
    for (; i < m; ++i) {
        re[i] = values[2 * i];
        im[i] = values[2 * i + 1];
    }
}

void JoinQuad(const double *re, const double *im, size_t m, double scale, double *values)
{
    size_t i = 0;
    for (; i + 4 <= m; i += 4) {
        // Scales each point, negates its imaginary part, and interleaves, the reverse of
        // SplitQuad.
        const T a = L::Load(re + i) * scale, b = -L::Load(im + i) * scale;
        L::Store(values + 2 * i, __builtin_shuffle(a, b, M{0, 4, 1, 5}));
        L::Store(values + 2 * i + 4, __builtin_shuffle(a, b, M{2, 6, 3, 7}));
    }
    for (; i < m; ++i) {
        values[2 * i] = re[i] * scale;
        values[2 * i + 1] = -im[i] * scale;
    }
}

#else

// Without AVX2, or under clang, HaveQuad is false. Every call site in fft.cpp checks it first, so
// these empty stubs are never reached.
bool HaveQuad() { return false; }
void StagesQuad(size_t, const double *, double *&, double *&, double *&, double *&, const Pruning &) {}
void RealBinsQuad(size_t, size_t, const double *, const double *, const double *, const double *, std::complex<double> *) {}
void HalfPointsQuad(size_t, size_t, size_t, const std::complex<double> *, const double *, const double *, double *, double *) {}
void SplitQuad(const double *, size_t, double *, double *) {}
void JoinQuad(const double *, const double *, size_t, double, double *) {}

#endif

} // namespace fftkernel
