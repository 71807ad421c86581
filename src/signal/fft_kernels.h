#pragma once
// The transform's inner loops, written once for any number of doubles per instruction. fft.cpp
// builds them two at a time, for every x86-64 processor; fft_avx2.cpp four at a time, used where
// the processor has the wider registers. Only the width differs: every value goes through the
// same operations in the same order, so both give the same bits.

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <utility>

namespace fftkernel {

struct Scalar {
    using T = double;
    static constexpr size_t kWidth = 1;
    static T Load(const double *p) { return *p; }
    static void Store(double *p, T v) { *p = v; }
    static T Splat(double v) { return v; }
};

typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

template <class V, size_t W>
struct Lanes {
    using T = V;
    static constexpr size_t kWidth = W;
    static T Load(const double *p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Store(double *p, T v) { std::memcpy(p, &v, sizeof v); }
    static T Splat(double v)
    {
        T r;
        for (size_t i = 0; i < W; ++i)
            r[i] = v;
        return r;
    }
};
using Pair = Lanes<Double2, 2>;
using Quad = Lanes<Double4, 4>;

// One radix-4 stage of length n at stride s: for each p < n / 4 the four points p + l n / 4
// (l = 0..3, each a run of s) go to 4p + r, the last three turned by w^r.
// Only p in [from, to) when given.
template <class L>
inline void Radix4(size_t n, size_t s, const double *xr, const double *xi, double *yr, double *yi, const double *w,
                   size_t from = 0, size_t to = SIZE_MAX)
{
    using T = typename L::T;
    const size_t quarter = n / 4;
    const double *w1r = w, *w1i = w + quarter, *w2r = w + 2 * quarter, *w2i = w + 3 * quarter;
    const double *w3r = w + 4 * quarter, *w3i = w + 5 * quarter;
    for (size_t p = from; p < std::min(to, quarter); ++p) {
        const T c1r = L::Splat(w1r[p]), c1i = L::Splat(w1i[p]), c2r = L::Splat(w2r[p]), c2i = L::Splat(w2i[p]);
        const T c3r = L::Splat(w3r[p]), c3i = L::Splat(w3i[p]);
        const size_t in0 = s * p, in1 = s * (p + quarter), in2 = s * (p + 2 * quarter), in3 = s * (p + 3 * quarter);
        const size_t out = s * 4 * p;
        for (size_t q = 0; q < s; q += L::kWidth) {
            const T ar = L::Load(xr + in0 + q), ai = L::Load(xi + in0 + q);
            const T br = L::Load(xr + in1 + q), bi = L::Load(xi + in1 + q);
            const T cr = L::Load(xr + in2 + q), ci = L::Load(xi + in2 + q);
            const T dr = L::Load(xr + in3 + q), di = L::Load(xi + in3 + q);
            const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
            const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
            L::Store(yr + out + q, apcr + bpdr);
            L::Store(yi + out + q, apci + bpdi);
            // (a - c) - i (b - d)
            const T t1r = amcr + bmdi, t1i = amci - bmdr;
            L::Store(yr + out + s + q, c1r * t1r - c1i * t1i);
            L::Store(yi + out + s + q, c1r * t1i + c1i * t1r);
            const T t2r = apcr - bpdr, t2i = apci - bpdi;
            L::Store(yr + out + 2 * s + q, c2r * t2r - c2i * t2i);
            L::Store(yi + out + 2 * s + q, c2r * t2i + c2i * t2r);
            // (a - c) + i (b - d)
            const T t3r = amcr - bmdi, t3i = amci + bmdr;
            L::Store(yr + out + 3 * s + q, c3r * t3r - c3i * t3i);
            L::Store(yi + out + 3 * s + q, c3r * t3i + c3i * t3r);
        }
    }
}

// Four rows of four doubles turned into four columns.
template <class T>
inline void Transpose4(T &a, T &b, T &c, T &d)
{
    using M = long long __attribute__((vector_size(32)));
    const T ab0 = __builtin_shuffle(a, b, M{0, 4, 2, 6}), ab1 = __builtin_shuffle(a, b, M{1, 5, 3, 7});
    const T cd0 = __builtin_shuffle(c, d, M{0, 4, 2, 6}), cd1 = __builtin_shuffle(c, d, M{1, 5, 3, 7});
    a = __builtin_shuffle(ab0, cd0, M{0, 1, 4, 5});
    b = __builtin_shuffle(ab1, cd1, M{0, 1, 4, 5});
    c = __builtin_shuffle(ab0, cd0, M{2, 3, 6, 7});
    d = __builtin_shuffle(ab1, cd1, M{2, 3, 6, 7});
}

// The first stage (stride 1), four values of p at a time: the same butterflies as Radix4, their
// four outputs per p put side by side by a transpose.
// p in [from, to), both multiples of 4.
template <class L>
inline void Radix4FirstQuad(size_t n, const double *xr, const double *xi, double *yr, double *yi, const double *w,
                            size_t from, size_t to)
{
    using T = typename L::T;
    const size_t quarter = n / 4;
    const double *w1r = w, *w1i = w + quarter, *w2r = w + 2 * quarter, *w2i = w + 3 * quarter;
    const double *w3r = w + 4 * quarter, *w3i = w + 5 * quarter;
    for (size_t p = from; p < to; p += 4) {
        const T c1r = L::Load(w1r + p), c1i = L::Load(w1i + p), c2r = L::Load(w2r + p), c2i = L::Load(w2i + p);
        const T c3r = L::Load(w3r + p), c3i = L::Load(w3i + p);
        const T ar = L::Load(xr + p), ai = L::Load(xi + p);
        const T br = L::Load(xr + p + quarter), bi = L::Load(xi + p + quarter);
        const T cr = L::Load(xr + p + 2 * quarter), ci = L::Load(xi + p + 2 * quarter);
        const T dr = L::Load(xr + p + 3 * quarter), di = L::Load(xi + p + 3 * quarter);
        const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
        const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
        T y0r = apcr + bpdr, y0i = apci + bpdi;
        const T t1r = amcr + bmdi, t1i = amci - bmdr;
        T y1r = c1r * t1r - c1i * t1i, y1i = c1r * t1i + c1i * t1r;
        const T t2r = apcr - bpdr, t2i = apci - bpdi;
        T y2r = c2r * t2r - c2i * t2i, y2i = c2r * t2i + c2i * t2r;
        const T t3r = amcr - bmdi, t3i = amci + bmdr;
        T y3r = c3r * t3r - c3i * t3i, y3i = c3r * t3i + c3i * t3r;
        Transpose4(y0r, y1r, y2r, y3r);
        Transpose4(y0i, y1i, y2i, y3i);
        double *outR = yr + 4 * p, *outI = yi + 4 * p;
        L::Store(outR, y0r);
        L::Store(outR + 4, y1r);
        L::Store(outR + 8, y2r);
        L::Store(outR + 12, y3r);
        L::Store(outI, y0i);
        L::Store(outI + 4, y1i);
        L::Store(outI + 8, y2i);
        L::Store(outI + 12, y3i);
    }
}

// The last stage of an odd power of two: pairs s apart, no turning; q in [from, to), multiples of
// the width.
template <class L>
inline void Radix2Last(size_t s, const double *xr, const double *xi, double *yr, double *yi, size_t from, size_t to)
{
    using T = typename L::T;
    for (size_t q = from; q < to; q += L::kWidth) {
        const T ar = L::Load(xr + q), ai = L::Load(xi + q), br = L::Load(xr + s + q), bi = L::Load(xi + s + q);
        L::Store(yr + q, ar + br);
        L::Store(yi + q, ai + bi);
        L::Store(yr + s + q, ar - br);
        L::Store(yi + s + q, ai - bi);
    }
}

// What a caller knows of a transform: inputs in [zeroFrom, zeroTo) are 0, and only outputs k with
// k <= keep or k >= n - keep are read. The stages skip the butterflies of the first stage whose
// four inputs are all 0 (writing 0) and those of a last radix-2 stage whose outputs are not read;
// every value worked out goes through the same operations as in the whole transform.
struct Pruning {
    size_t zeroFrom = 0, zeroTo = 0;
    size_t keep = SIZE_MAX;
};

// The first stage: p in [from, to), four values of p at a time where the width and the length allow.
template <class L>
inline void FirstStage(size_t n, const double *xr, const double *xi, double *yr, double *yi, const double *w,
                       size_t from, size_t to)
{
    if constexpr (L::kWidth == 4) {
        if (n % 16 == 0) {
            Radix4FirstQuad<L>(n, xr, xi, yr, yi, w, from, to);
            return;
        }
    }
    if (L::kWidth > 1)
        Radix4<Scalar>(n, 1, xr, xi, yr, yi, w, from, to);
    else
        Radix4<L>(n, 1, xr, xi, yr, yi, w, from, to);
}

// All stages of an n-point transform from xr/xi, the other pair of rows as scratch; returns the
// rows holding the result in xr/xi.
template <class L>
inline void Stages(size_t n, const double *w, double *&xr, double *&xi, double *&yr, double *&yi,
                   const Pruning &prune = Pruning{})
{
    size_t s = 1;
    for (size_t len = n; len >= 4; len /= 4) {
        if (s == 1) {
            // First-stage butterflies p read p + l n / 4, l = 0..3: all 0 for p in [zeroFrom,
            // zeroTo - 3 n / 4). Kept to multiples of 4 at both ends.
            const size_t quarter = len / 4;
            size_t zeroFrom = quarter, zeroTo = quarter;
            if (quarter % 4 == 0 && prune.zeroTo > 3 * quarter && prune.zeroTo - 3 * quarter > prune.zeroFrom) {
                zeroFrom = std::min(quarter, (prune.zeroFrom + 3) / 4 * 4);
                zeroTo = std::max(zeroFrom, std::min(quarter, (prune.zeroTo - 3 * quarter) / 4 * 4));
            }
            FirstStage<L>(len, xr, xi, yr, yi, w, 0, zeroFrom);
            std::fill(yr + 4 * zeroFrom, yr + 4 * zeroTo, 0.0);
            std::fill(yi + 4 * zeroFrom, yi + 4 * zeroTo, 0.0);
            FirstStage<L>(len, xr, xi, yr, yi, w, zeroTo, quarter);
        } else if (s < L::kWidth) {
            Radix4<Scalar>(len, s, xr, xi, yr, yi, w);
        } else {
            Radix4<L>(len, s, xr, xi, yr, yi, w);
        }
        w += 6 * (len / 4);
        s *= 4;
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    if (s * 2 == n) {
        // Output k < s comes from pair q = k, output k >= s from q = k - s: only q in [0, keep] and
        // [s - keep, s) are read, kept to multiples of the width.
        size_t lowTo = s, highFrom = s;
        if (prune.keep < s / 2 && s % L::kWidth == 0) {
            lowTo = (prune.keep + L::kWidth) / L::kWidth * L::kWidth;
            highFrom = std::max(lowTo, (s - prune.keep) / L::kWidth * L::kWidth);
        }
        if (s < L::kWidth) {
            Radix2Last<Scalar>(s, xr, xi, yr, yi, 0, s);
        } else {
            Radix2Last<L>(s, xr, xi, yr, yi, 0, lowTo);
            Radix2Last<L>(s, xr, xi, yr, yi, highFrom, s);
        }
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
}

// Bin k of a real block from bins k and m - k of the half-size transform z of its even (real
// part) and odd (imaginary part) samples; w = exp(-2 pi i k / 2m).
inline std::complex<double> RealBin(double zkr, double zki, double zmr, double zmi, double wr, double wi)
{
    const double zcr = zmr, zci = -zmi;
    const double er = 0.5 * (zkr + zcr), ei = 0.5 * (zki + zci);
    // (z - zc) / 2i
    const double orr = 0.5 * (zki - zci), oi = -0.5 * (zkr - zcr);
    return {er + wr * orr - wi * oi, ei + wr * oi + wi * orr};
}

// Bins [from, to) of the real block (within 1..m-1), one at a time.
inline void RealBinsScalar(size_t from, size_t to, size_t m, const double *zr, const double *zi, const double *twr,
                           const double *twi, std::complex<double> *spectrum)
{
    for (size_t k = from; k < to; ++k)
        spectrum[k] = RealBin(zr[k], zi[k], zr[m - k], zi[m - k], twr[k], twi[k]);
}

// The inverse's input for point k: z = E + iO, conjugated, from bins k and m - k.
inline void HalfPoint(std::complex<double> x, std::complex<double> xm, double wr, double wi, double &re, double &im)
{
    const std::complex<double> xc = std::conj(xm);
    const double er = 0.5 * (x.real() + xc.real()), ei = 0.5 * (x.imag() + xc.imag());
    const double dr = 0.5 * (x.real() - xc.real()), di = 0.5 * (x.imag() - xc.imag());
    // O = d * conj(w)
    const double orr = dr * wr + di * wi, oi = di * wr - dr * wi;
    re = er - oi;
    im = -(ei + orr);
}

// Points [from, to) of the inverse's input (within 0..m-1).
inline void HalfPointsScalar(size_t from, size_t to, size_t m, const std::complex<double> *spectrum,
                             const double *twr, const double *twi, double *re, double *im)
{
    for (size_t k = from; k < to; ++k)
        HalfPoint(spectrum[k], spectrum[m - k], twr[k], twi[k], re[k], im[k]);
}

// The entry points each build provides.
void StagesPair(size_t n, const double *w, double *&xr, double *&xi, double *&yr, double *&yi,
                const Pruning &prune = Pruning{});
// False when this build has no four-wide form; the rows are then untouched.
bool HaveQuad();
void StagesQuad(size_t n, const double *w, double *&xr, double *&xi, double *&yr, double *&yi,
                const Pruning &prune = Pruning{});
void RealBinsQuad(size_t to, size_t m, const double *zr, const double *zi, const double *twr, const double *twi,
                  std::complex<double> *spectrum);
void HalfPointsQuad(size_t from, size_t to, size_t m, const std::complex<double> *spectrum, const double *twr, const double *twi, double *re,
                    double *im);
void SplitQuad(const double *values, size_t m, double *re, double *im);
void JoinQuad(const double *re, const double *im, size_t m, double scale, double *values);

} // namespace fftkernel
