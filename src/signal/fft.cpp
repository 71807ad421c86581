#include "signal/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

void RadixTwoFft::PrepareTwiddles(size_t n)
{
    if (twiddleSize_ == n)
        return;
    // Each factor computed directly: repeated multiplication drifts on long transforms.
    twiddles_.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        twiddles_[k] = {std::cos(angle), std::sin(angle)};
    }
    twiddleSize_ = n;
}

bool RadixTwoFft::Forward(std::complex<double> *data, size_t n)
{
    if (!data || !IsPowerOfTwo(n))
        return false;
    if (n == 1)
        return true;
    PrepareTwiddles(n);

    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        const size_t stride = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < half; ++k) {
                const std::complex<double> t = twiddles_[k * stride] * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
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

void RadixTwoFft::Release()
{
    std::vector<std::complex<double>>().swap(twiddles_);
    twiddleSize_ = 0;
}
