#pragma once
// In-place radix-2 FFT with the forward kernel exp(-2*pi*i*k*n/N) and no scaling, and the transform
// of real blocks through one complex transform of half their size. The tables (bit reversal,
// twiddles per stage) are kept between calls because the filters transform blocks of the same size
// over and over.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

class RadixTwoFft {
public:
    static bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

    // False (data untouched) unless n is a power of two.
    bool Forward(std::complex<double> *data, size_t n);
    // Conjugate, forward, conjugate, scale by 1/n.
    bool Inverse(std::complex<double> *data, size_t n);

    // The first n/2 + 1 bins of the transform of n real values (n a power of two, at least 2); the
    // rest follow by symmetry. `values` is left unchanged.
    bool ForwardReal(const double *values, std::complex<double> *spectrum, size_t n);
    // n real values (scaled by 1/n) from the first n/2 + 1 bins of a symmetric spectrum; the
    // imaginary parts of bins 0 and n/2 are ignored.
    bool InverseReal(const std::complex<double> *spectrum, double *values, size_t n);

    void Release();

private:
    void Prepare(size_t n);
    void PrepareHalf(size_t n);
    void Transform(std::complex<double> *data);

    size_t size_ = 0;
    std::vector<std::complex<double>> stageTwiddles_; // stage len: exp(-2 pi i k / len), k < len / 2
    std::vector<uint32_t> swaps_;                      // pairs of indices exchanged by the bit reversal
    size_t realSize_ = 0;
    std::vector<std::complex<double>> realTwiddles_; // exp(-2 pi i k / n), k < n / 2
    std::vector<std::complex<double>> half_;
};
