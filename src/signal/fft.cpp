#include "signal/fft.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace {

std::complex<double> Twiddle(size_t k, size_t n)
{
    // Each factor computed directly: repeated multiplication drifts on long transforms.
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    return {std::cos(angle), std::sin(angle)};
}

// Two doubles side by side: one instruction works on both where the processor can.
typedef double Pair __attribute__((vector_size(16)));

inline double LoadOne(const double *p) { return *p; }
inline void StoreOne(double *p, double v) { *p = v; }
inline Pair LoadPair(const double *p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StorePair(double *p, Pair v) { std::memcpy(p, &v, sizeof v); }

struct Scalar {
    using T = double;
    static constexpr size_t kWidth = 1;
    static T Load(const double *p) { return LoadOne(p); }
    static void Store(double *p, T v) { StoreOne(p, v); }
    static T Splat(double v) { return v; }
};
struct Vector {
    using T = Pair;
    static constexpr size_t kWidth = 2;
    static T Load(const double *p) { return LoadPair(p); }
    static void Store(double *p, T v) { StorePair(p, v); }
    static T Splat(double v) { return Pair{v, v}; }
};

// One radix-4 stage of length n at stride s: for each p < n / 4 the four points p + l n / 4
// (l = 0..3, each a run of s) go to 4p + r, the last three turned by w^r.
template <class L>
void Radix4(size_t n, size_t s, const double *xr, const double *xi, double *yr, double *yi, const double *w)
{
    using T = typename L::T;
    const size_t quarter = n / 4;
    const double *w1r = w, *w1i = w + quarter, *w2r = w + 2 * quarter, *w2i = w + 3 * quarter;
    const double *w3r = w + 4 * quarter, *w3i = w + 5 * quarter;
    for (size_t p = 0; p < quarter; ++p) {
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

// The last stage of an odd power of two: pairs s apart, no turning.
template <class L>
void Radix2Last(size_t s, const double *xr, const double *xi, double *yr, double *yi)
{
    using T = typename L::T;
    for (size_t q = 0; q < s; q += L::kWidth) {
        const T ar = L::Load(xr + q), ai = L::Load(xi + q), br = L::Load(xr + s + q), bi = L::Load(xi + s + q);
        L::Store(yr + q, ar + br);
        L::Store(yi + q, ai + bi);
        L::Store(yr + s + q, ar - br);
        L::Store(yi + s + q, ai - bi);
    }
}

} // namespace

void RadixTwoFft::Prepare(size_t n)
{
    if (size_ == n)
        return;
    stageTwiddles_.clear();
    for (size_t len = n; len >= 4; len /= 4) {
        const size_t quarter = len / 4;
        const size_t at = stageTwiddles_.size();
        stageTwiddles_.resize(at + 6 * quarter);
        double *w = stageTwiddles_.data() + at;
        for (size_t p = 0; p < quarter; ++p)
            for (size_t r = 1; r <= 3; ++r) {
                const std::complex<double> c = Twiddle(p * r, len);
                w[(2 * r - 2) * quarter + p] = c.real();
                w[(2 * r - 1) * quarter + p] = c.imag();
            }
    }
    re_.resize(n);
    im_.resize(n);
    re2_.resize(n);
    im2_.resize(n);
    size_ = n;
}

void RadixTwoFft::Transform(const double *&re, const double *&im)
{
    double *xr = re_.data(), *xi = im_.data(), *yr = re2_.data(), *yi = im2_.data();
    const double *w = stageTwiddles_.data();
    size_t s = 1;
    for (size_t len = size_; len >= 4; len /= 4) {
        if (s == 1)
            Radix4<Scalar>(len, s, xr, xi, yr, yi, w);
        else
            Radix4<Vector>(len, s, xr, xi, yr, yi, w);
        w += 6 * (len / 4);
        s *= 4;
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    if (s * 2 == size_) {
        if (s == 1)
            Radix2Last<Scalar>(s, xr, xi, yr, yi);
        else
            Radix2Last<Vector>(s, xr, xi, yr, yi);
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    re = xr;
    im = xi;
}

bool RadixTwoFft::Forward(std::complex<double> *data, size_t n)
{
    if (!data || !IsPowerOfTwo(n))
        return false;
    if (n == 1)
        return true;
    Prepare(n);
    for (size_t i = 0; i < n; ++i) {
        re_[i] = data[i].real();
        im_[i] = data[i].imag();
    }
    const double *re, *im;
    Transform(re, im);
    for (size_t i = 0; i < n; ++i)
        data[i] = {re[i], im[i]};
    return true;
}

bool RadixTwoFft::Inverse(std::complex<double> *data, size_t n)
{
    if (!data || !IsPowerOfTwo(n))
        return false;
    for (size_t i = 0; i < n; ++i)
        data[i] = std::conj(data[i]);
    Forward(data, n);
    const double scale = 1.0 / static_cast<double>(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = std::conj(data[i]) * scale;
    return true;
}

void RadixTwoFft::PrepareHalf(size_t n)
{
    Prepare(n / 2);
    if (realSize_ == n)
        return;
    realTwiddles_.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        realTwiddles_[k] = Twiddle(k, n);
    realSize_ = n;
}

bool RadixTwoFft::ForwardReal(const double *values, std::complex<double> *spectrum, size_t n)
{
    if (!values || !spectrum || n < 2 || !IsPowerOfTwo(n))
        return false;
    PrepareHalf(n);
    // Even samples as real parts, odd ones as imaginary parts: one transform of n / 2 points gives
    // both halves' spectra, E = (Z[k] + conj Z[m - k]) / 2 and O = (Z[k] - conj Z[m - k]) / 2i.
    const size_t m = n / 2;
    for (size_t i = 0; i < m; ++i) {
        re_[i] = values[2 * i];
        im_[i] = values[2 * i + 1];
    }
    const double *zr = re_.data(), *zi = im_.data();
    if (m > 1)
        Transform(zr, zi);
    spectrum[0] = {zr[0] + zi[0], 0.0};
    spectrum[m] = {zr[0] - zi[0], 0.0};
    for (size_t k = 1; k < m; ++k) {
        const double zkr = zr[k], zki = zi[k], zcr = zr[m - k], zci = -zi[m - k];
        const double er = 0.5 * (zkr + zcr), ei = 0.5 * (zki + zci);
        // (z - zc) / 2i
        const double orr = 0.5 * (zki - zci), oi = -0.5 * (zkr - zcr);
        const double wr = realTwiddles_[k].real(), wi = realTwiddles_[k].imag();
        spectrum[k] = {er + wr * orr - wi * oi, ei + wr * oi + wi * orr};
    }
    return true;
}

bool RadixTwoFft::InverseReal(const std::complex<double> *spectrum, double *values, size_t n)
{
    if (!values || !spectrum || n < 2 || !IsPowerOfTwo(n))
        return false;
    PrepareHalf(n);
    // Back to Z = E + iO with E = (X[k] + conj X[m - k]) / 2, O = (X[k] - conj X[m - k]) / 2 w^-k;
    // the inverse of Z through the forward transform of its conjugate.
    const size_t m = n / 2;
    for (size_t k = 0; k < m; ++k) {
        const std::complex<double> x = spectrum[k], xc = std::conj(spectrum[m - k]);
        const double er = 0.5 * (x.real() + xc.real()), ei = 0.5 * (x.imag() + xc.imag());
        const double dr = 0.5 * (x.real() - xc.real()), di = 0.5 * (x.imag() - xc.imag());
        // O = d * conj(w)
        const double wr = realTwiddles_[k].real(), wi = realTwiddles_[k].imag();
        const double orr = dr * wr + di * wi, oi = di * wr - dr * wi;
        // Z = E + iO, conjugated for the forward transform
        re_[k] = er - oi;
        im_[k] = -(ei + orr);
    }
    // Bins 0 and m are real in a real block's spectrum.
    const double x0 = spectrum[0].real(), xm = spectrum[m].real();
    re_[0] = 0.5 * (x0 + xm);
    im_[0] = -0.5 * (x0 - xm);
    const double *zr = re_.data(), *zi = im_.data();
    if (m > 1)
        Transform(zr, zi);
    const double scale = 1.0 / static_cast<double>(m);
    for (size_t i = 0; i < m; ++i) {
        values[2 * i] = zr[i] * scale;
        values[2 * i + 1] = -zi[i] * scale;
    }
    return true;
}

void RadixTwoFft::Release()
{
    std::vector<double>().swap(stageTwiddles_);
    std::vector<double>().swap(re_);
    std::vector<double>().swap(im_);
    std::vector<double>().swap(re2_);
    std::vector<double>().swap(im2_);
    std::vector<std::complex<double>>().swap(realTwiddles_);
    size_ = 0;
    realSize_ = 0;
}
