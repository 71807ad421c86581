#pragma once
// In-place radix-2 FFT with the forward kernel exp(-2*pi*i*k*n/N) and no scaling. The twiddle table
// is kept between calls because the filters transform blocks of the same size over and over.

#include <complex>
#include <cstddef>
#include <vector>

class RadixTwoFft {
public:
    static bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

    // False (data untouched) unless n is a power of two.
    bool Forward(std::complex<double> *data, size_t n);
    // Conjugate, forward, conjugate, scale by 1/n.
    bool Inverse(std::complex<double> *data, size_t n);

    void Release();

private:
    void PrepareTwiddles(size_t n);

    std::vector<std::complex<double>> twiddles_;
    size_t twiddleSize_ = 0;
};
