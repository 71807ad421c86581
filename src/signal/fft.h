#pragma once
// Power-of-two FFT with the forward kernel exp(-2*pi*i*k*n/N) and no scaling, and the transform
// of real blocks through one complex transform of half their size. Inside, real and imaginary
// parts lie in separate rows and radix-4 stages (one radix-2 stage for odd powers) pass the data
// between two buffers in natural order (Stockham), so each stage reads and writes contiguous runs
// that the processor can take two at a time and no bit-reversal pass is needed. The twiddle
// tables are kept between calls because the filters transform blocks of the same size over and
// over.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fftkernel {
struct Pruning;
}

class RadixTwoFft {
public:
    static bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

    // False (data untouched) unless n is a power of two.
    bool Forward(std::complex<double> *data, size_t n);
    // Conjugate, forward, conjugate, scale by 1/n.
    bool Inverse(std::complex<double> *data, size_t n);

    // The first n/2 + 1 bins of the transform of n real values (n a power of two, at least 2); the
    // rest follow by symmetry. `values` is left unchanged. Bins above `highest` are set to 0
    // instead, for a caller that would zero them anyway.
    bool ForwardReal(const double *values, std::complex<double> *spectrum, size_t n, size_t highest = SIZE_MAX);
    // The same transform for a caller that puts the values straight into the half-size rows:
    // RealRows gives them (value 2i to even[i], 2i + 1 to odd[i], n / 2 each, valid until the next
    // call), then ForwardRealRows transforms them. Bins above `highest` are left as they were.
    bool RealRows(size_t n, double *&even, double *&odd);
    bool ForwardRealRows(std::complex<double> *spectrum, size_t n, size_t highest = SIZE_MAX);
    // n real values (scaled by 1/n) from the first n/2 + 1 bins of a symmetric spectrum; the
    // imaginary parts of bins 0 and n/2 are ignored. Bins above `highest` must be 0: the points
    // they alone would give are not worked out.
    bool InverseReal(const std::complex<double> *spectrum, double *values, size_t n, size_t highest = SIZE_MAX);

    void Release();

private:
    void Prepare(size_t n);
    void PrepareHalf(size_t n);
    // Forward transform of re_/im_ (size_ points); returns the rows holding the result.
    void Transform(const double *&re, const double *&im, const fftkernel::Pruning &prune);

    size_t size_ = 0;
    // Per radix-4 stage of length L, for p < L / 4: exp(-2 pi i p / L) to the powers 1, 2, 3, as
    // six rows (re1, im1, re2, im2, re3, im3) of L / 4 each.
    std::vector<double> stageTwiddles_;
    std::vector<double> re_, im_, re2_, im2_;
    size_t realSize_ = 0;
    std::vector<double> realTwiddleRe_, realTwiddleIm_; // exp(-2 pi i k / n), k < n / 2
};
