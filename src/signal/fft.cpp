#include "signal/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

std::complex<double> Twiddle(size_t k, size_t n)
{
    // Each factor computed directly: repeated multiplication drifts on long transforms.
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    return {std::cos(angle), std::sin(angle)};
}

} // namespace

void RadixTwoFft::Prepare(size_t n)
{
    if (size_ == n)
        return;
    swaps_.clear();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j) {
            swaps_.push_back(static_cast<uint32_t>(i));
            swaps_.push_back(static_cast<uint32_t>(j));
        }
    }
    // The factors of each stage side by side, so a butterfly loop reads them in order.
    stageTwiddles_.clear();
    for (size_t len = 2; len <= n; len <<= 1)
        for (size_t k = 0; k < len / 2; ++k)
            stageTwiddles_.push_back(Twiddle(k * (n / len), n));
    size_ = n;
}

void RadixTwoFft::Transform(std::complex<double> *data)
{
    const size_t n = size_;
    for (size_t s = 0; s < swaps_.size(); s += 2)
        std::swap(data[swaps_[s]], data[swaps_[s + 1]]);
    // Real arithmetic spelled out: the library's complex product checks for infinities on every
    // multiplication.
    double *d = reinterpret_cast<double *>(data);
    const double *w = reinterpret_cast<const double *>(stageTwiddles_.data());
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        for (size_t start = 0; start < n; start += len) {
            double *a = d + 2 * start;
            double *b = a + 2 * half;
            for (size_t k = 0; k < half; ++k) {
                const double wr = w[2 * k], wi = w[2 * k + 1];
                const double br = b[2 * k], bi = b[2 * k + 1];
                const double tr = wr * br - wi * bi;
                const double ti = wr * bi + wi * br;
                const double ar = a[2 * k], ai = a[2 * k + 1];
                b[2 * k] = ar - tr;
                b[2 * k + 1] = ai - ti;
                a[2 * k] = ar + tr;
                a[2 * k + 1] = ai + ti;
            }
        }
        w += 2 * half;
    }
}

bool RadixTwoFft::Forward(std::complex<double> *data, size_t n)
{
    if (!data || !IsPowerOfTwo(n))
        return false;
    if (n == 1)
        return true;
    Prepare(n);
    Transform(data);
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
    half_.resize(n / 2);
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
    for (size_t i = 0; i < m; ++i)
        half_[i] = {values[2 * i], values[2 * i + 1]};
    Transform(half_.data());
    spectrum[0] = {half_[0].real() + half_[0].imag(), 0.0};
    spectrum[m] = {half_[0].real() - half_[0].imag(), 0.0};
    for (size_t k = 1; k < m; ++k) {
        const std::complex<double> z = half_[k], zc = std::conj(half_[m - k]);
        const double er = 0.5 * (z.real() + zc.real()), ei = 0.5 * (z.imag() + zc.imag());
        // (z - zc) / 2i
        const double orr = 0.5 * (z.imag() - zc.imag()), oi = -0.5 * (z.real() - zc.real());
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
        half_[k] = {er - oi, -(ei + orr)};
    }
    if (m > 0) {
        // Bins 0 and m are real in a real block's spectrum.
        const double x0 = spectrum[0].real(), xm = spectrum[m].real();
        half_[0] = {0.5 * (x0 + xm), -0.5 * (x0 - xm)};
    }
    Transform(half_.data());
    const double scale = 1.0 / static_cast<double>(m);
    for (size_t i = 0; i < m; ++i) {
        values[2 * i] = half_[i].real() * scale;
        values[2 * i + 1] = -half_[i].imag() * scale;
    }
    return true;
}

void RadixTwoFft::Release()
{
    std::vector<std::complex<double>>().swap(stageTwiddles_);
    std::vector<uint32_t>().swap(swaps_);
    std::vector<std::complex<double>>().swap(realTwiddles_);
    std::vector<std::complex<double>>().swap(half_);
    size_ = 0;
    realSize_ = 0;
}
