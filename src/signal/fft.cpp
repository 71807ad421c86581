/*
 * Transforms go through cached tables: Prepare builds the per-stage twiddle rows and work rows for
 * one size and returns at once when the size repeats. Transform runs the stages with the four-wide
 * kernels when the processor has them and the pair kernels otherwise. Forward and Inverse wrap it
 * for complex data. The real-block paths pack even and odd samples into the half-size rows and
 * then untangle the bins. size_ and realSize_ record which sizes the tables hold. ForwardRealRows
 * refuses to run unless RealRows (or ForwardReal) prepared the same n first.
 */
#include "signal/fft.h"

#include "signal/fft_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace {

std::complex<double> Twiddle(size_t k, size_t n)
{
    // Each factor computed directly: repeated multiplication drifts on long transforms.
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    // Example: k = 1, n = 4 gives angle −π/2, about (0, −1).
    return {std::cos(angle), std::sin(angle)};
}

} // namespace

void RadixTwoFft::Prepare(size_t n)
{
    if (size_ == n)
        return;
    stageTwiddles_.clear();
    // Example: n = 16 appends 24 entries for len 16 and 6 for len 4, 30 in all. n = 8 appends 12
    // entries and stops at len 2. n = 1 or 2 appends none.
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

// The kernels swap the row pointers between stages, so the result may end up in re2_/im2_. Callers
// must read through the returned pointers, not re_/im_.
void RadixTwoFft::Transform(const double *&re, const double *&im, const fftkernel::Pruning &prune)
{
    double *xr = re_.data(), *xi = im_.data(), *yr = re2_.data(), *yi = im2_.data();
    if (fftkernel::HaveQuad())
        fftkernel::StagesQuad(size_, stageTwiddles_.data(), xr, xi, yr, yi, prune);
    else
        fftkernel::StagesPair(size_, stageTwiddles_.data(), xr, xi, yr, yi, prune);
    re = xr;
    im = xi;
}

bool RadixTwoFft::Forward(std::complex<double> *data, size_t n)
{
    if (!data || !IsPowerOfTwo(n))
        return false;
    // A one-point transform is the identity.
    if (n == 1)
        return true;
    Prepare(n);
    for (size_t i = 0; i < n; ++i) {
        re_[i] = data[i].real();
        im_[i] = data[i].imag();
    }
    const double *re, *im;
    Transform(re, im, fftkernel::Pruning{});
    for (size_t i = 0; i < n; ++i)
        data[i] = {re[i], im[i]};
    return true;
}

bool RadixTwoFft::Inverse(std::complex<double> *data, size_t n)
{
    // Validation comes before conjugating, so rejected input is left untouched and Forward cannot
    // fail below.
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
    // Prepare is cheap when the half size is unchanged. Only a new n rebuilds the n/2 factors.
    Prepare(n / 2);
    if (realSize_ == n)
        return;
    realTwiddleRe_.resize(n / 2);
    realTwiddleIm_.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const std::complex<double> w = Twiddle(k, n);
        realTwiddleRe_[k] = w.real();
        realTwiddleIm_[k] = w.imag();
    }
    realSize_ = n;
}

bool RadixTwoFft::RealRows(size_t n, double *&even, double *&odd)
{
    if (n < 2 || !IsPowerOfTwo(n))
        return false;
    PrepareHalf(n);
    // These are the rows Transform reads as its input.
    even = re_.data();
    odd = im_.data();
    return true;
}

bool RadixTwoFft::ForwardReal(const double *values, std::complex<double> *spectrum, size_t n, size_t highest)
{
    double *even, *odd;
    if (!values || !spectrum || !RealRows(n, even, odd))
        return false;
    const size_t m = n / 2;
    if (fftkernel::HaveQuad()) {
        fftkernel::SplitQuad(values, m, even, odd);
    } else {
        for (size_t i = 0; i < m; ++i) {
            even[i] = values[2 * i];
            odd[i] = values[2 * i + 1];
        }
    }
    ForwardRealRows(spectrum, n, highest);
    // Example: n = 16 (m = 8) with highest 3 gives end 4, so bins 4–7 and 8 are zeroed. highest 0
    // keeps bin 0 through max(end, 1).
    const size_t end = highest >= m ? m : highest + 1;
    std::fill(spectrum + std::max<size_t>(end, 1), spectrum + m, std::complex<double>{});
    if (highest < m)
        spectrum[m] = 0.0;
    return true;
}

bool RadixTwoFft::ForwardRealRows(std::complex<double> *spectrum, size_t n, size_t highest)
{
    if (!spectrum || n < 2 || !IsPowerOfTwo(n) || realSize_ != n || size_ != n / 2)
        return false;
    // Even samples as real parts, odd ones as imaginary parts: one transform of n / 2 points gives
    // both halves' spectra, E = (Z[k] + conj Z[m - k]) / 2 and O = (Z[k] - conj Z[m - k]) / 2i.
    const size_t m = n / 2;
    const double *zr = re_.data(), *zi = im_.data();
    // Only points k <= highest and m - k are read below.
    fftkernel::Pruning prune;
    prune.keep = highest;
    // For n = 2 (m = 1) the transform is skipped. spectrum[0] is v0 + v1 and, with highest ≥ 1,
    // spectrum[1] is v0 − v1.
    if (m > 1)
        Transform(zr, zi, prune);
    spectrum[0] = {zr[0] + zi[0], 0.0};
    if (highest >= m)
        spectrum[m] = {zr[0] - zi[0], 0.0};
    const size_t end = highest >= m ? m : highest + 1;
    if (fftkernel::HaveQuad())
        fftkernel::RealBinsQuad(end, m, zr, zi, realTwiddleRe_.data(), realTwiddleIm_.data(), spectrum);
    else
        fftkernel::RealBinsScalar(1, end, m, zr, zi, realTwiddleRe_.data(), realTwiddleIm_.data(), spectrum);
    return true;
}

bool RadixTwoFft::InverseReal(const std::complex<double> *spectrum, double *values, size_t n, size_t highest)
{
    if (!values || !spectrum || n < 2 || !IsPowerOfTwo(n))
        return false;
    PrepareHalf(n);
    // Back to Z = E + iO with E = (X[k] + conj X[m - k]) / 2, O = (X[k] - conj X[m - k]) / 2 w^-k;
    // the inverse of Z through the forward transform of its conjugate.
    const size_t m = n / 2;
    const bool quad = fftkernel::HaveQuad();
    // Points whose bins k and m - k both lie above `highest` are 0.
    const size_t low = highest >= m ? m : highest + 1, high = highest >= m ? m : std::max(low, m - highest);
    const double *twr = realTwiddleRe_.data(), *twi = realTwiddleIm_.data();
    for (const auto &[from, to] : {std::pair{size_t{0}, low}, std::pair{high, m}}) {
        if (quad)
            fftkernel::HalfPointsQuad(from, to, m, spectrum, twr, twi, re_.data(), im_.data());
        else
            fftkernel::HalfPointsScalar(from, to, m, spectrum, twr, twi, re_.data(), im_.data());
    }
    std::fill(re_.begin() + static_cast<std::ptrdiff_t>(low), re_.begin() + static_cast<std::ptrdiff_t>(high), 0.0);
    std::fill(im_.begin() + static_cast<std::ptrdiff_t>(low), im_.begin() + static_cast<std::ptrdiff_t>(high), 0.0);
    // Bins 0 and m are real in a real block's spectrum.
    const double x0 = spectrum[0].real(), xm = highest >= m ? spectrum[m].real() : 0.0;
    // Point 0 is rewritten from the real parts only, replacing what the loop gave. Example: x0 =
    // 4, xm = 0 gives re 2, im −2.
    re_[0] = 0.5 * (x0 + xm);
    im_[0] = -0.5 * (x0 - xm);
    const double *zr = re_.data(), *zi = im_.data();
    fftkernel::Pruning prune;
    // This tells the stages that input points low to high − 1 are zero.
    prune.zeroFrom = low;
    prune.zeroTo = high;
    if (m > 1)
        Transform(zr, zi, prune);
    const double scale = 1.0 / static_cast<double>(m);
    if (quad) {
        fftkernel::JoinQuad(zr, zi, m, scale, values);
    } else {
        for (size_t i = 0; i < m; ++i) {
            values[2 * i] = zr[i] * scale;
            // Negating the imaginary part undoes the conjugation used to invert through the
            // forward transform.
            values[2 * i + 1] = -zi[i] * scale;
        }
    }
    return true;
}

void RadixTwoFft::Release()
{
    // Swapping with empty vectors frees the capacity. Zero sizes make the next call rebuild the
    // tables.
    std::vector<double>().swap(stageTwiddles_);
    std::vector<double>().swap(re_);
    std::vector<double>().swap(im_);
    std::vector<double>().swap(re2_);
    std::vector<double>().swap(im2_);
    std::vector<double>().swap(realTwiddleRe_);
    std::vector<double>().swap(realTwiddleIm_);
    size_ = 0;
    realSize_ = 0;
}

namespace fftkernel {

void StagesPair(size_t n, const double *w, double *&xr, double *&xi, double *&yr, double *&yi, const Pruning &prune)
{
    Stages<Pair>(n, w, xr, xi, yr, yi, prune);
}

} // namespace fftkernel
