#pragma once
// Frequency-domain filter for blocks of samples that need not be evenly spaced. The response is a
// table of (frequency Hz, gain) points with straight lines between them. A block is resampled onto
// an even grid, transformed, weighted by the response, transformed back and resampled onto evenly
// spaced times between its first and last time. The stream form cuts a sample stream into
// overlapping blocks and keeps the middle of each, so the block edges never reach the output.

#include "signal/fft.h"

#include <complex>
#include <vector>

class MFilterFFT {
public:
    struct GainPoint {
        double frequency;
        double gain;
    };
    struct SpectrumPoint {
        double frequency;
        double magnitude;
    };

    MFilterFFT() = default;
    virtual ~MFilterFFT() = default;
    MFilterFFT(const MFilterFFT &) = delete;
    MFilterFFT &operator=(const MFilterFFT &) = delete;

    // Keeps the table in frequency order; a point at a frequency already there replaces its gain.
    // Refuses values that are not finite.
    virtual bool AddPoint(double frequency, double gain);
    virtual void ClearPoints();
    const std::vector<GainPoint> &Points() const { return points_; }

    // 1 with no points; the end gains outside the table; linear in between.
    double GainAt(double frequency) const;

    // Filters `count` samples in place with a transform of `transformSize` points (a power of two);
    // afterwards the times are evenly spaced from the first to the last. Blocks with a single
    // sample, a zero or invalid time span, or an unusable size are left unchanged.
    void FilterBlock(double *values, double *times, int transformSize, int count);

    // Where a block's samples fall on the transform's even grid and where the filtered grid falls
    // back onto the block's evenly spaced output times. It depends on the times alone, so filters
    // run one after another over blocks with the same times work it out once.
    struct BlockGrid {
        int transformSize = 0;
        int count = 0;
        double first = 0, last = 0, step = 0; // s; step between grid points
        std::vector<int> at;         // per grid point: the block sample at or before it
        std::vector<double> weight;  // its share of the next sample (0..1); -1: the sample alone
        std::vector<int> from;       // per output sample: the grid point it is read from
        std::vector<double> offset;  // s past that grid point
        std::vector<double> times;   // s, the output times
        std::vector<double> gaps;    // s, between the samples around each grid point (planning only)
    };
    // False when FilterBlock would leave such a block unchanged (or memory ran out).
    static bool PlanBlock(const double *times, int transformSize, int count, BlockGrid &grid);
    // Filters `grid.count` samples in place; `times` become the grid's output times. The same as
    // FilterBlock on the times the grid was planned for.
    void FilterBlock(double *values, double *times, const BlockGrid &grid);

    // Feeds `count` new samples; each block of `count` samples advances by count * overlap and adds
    // its middle to the stream output. False when the work buffers cannot be had or the arguments
    // cannot make progress.
    bool FilterStream(const double *values, const double *times, double overlap, int transformSize, int count);

    int StreamOutputCount() const { return outFill_; }
    const double *StreamOutputValues() const { return outValues_.data(); }
    const double *StreamOutputTimes() const { return outTimes_.data(); }
    // Removes the oldest `count` filtered samples from the stream output.
    void DropStreamOutput(int count);

    // Magnitude of the last filtered block at `frequency`, interpolated; 0 outside the spectrum.
    double SpectrumAt(double frequency) const;
    const std::vector<SpectrumPoint> &Spectrum() const;

    // Empties the stream and frees the work arrays; the response table stays.
    virtual void Reset();

private:
    std::vector<GainPoint> points_;

    // The response at each bin of the last block's transform, kept while size and span repeat.
    const std::vector<double> &BinGains(size_t transformSize, double span);

    RadixTwoFft fft_;
    BlockGrid plan_; // FilterBlock's own, for callers that bring none
    std::vector<double> grid_;
    std::vector<std::complex<double>> bins_; // the last block's weighted spectrum, bins 0..N/2
    std::vector<double> binGains_;
    size_t binGainsSize_ = 0;
    double binGainsSpan_ = 0;
    size_t binGainsHighest_ = 0; // the last bin with a gain other than 0: the transforms stop there
    size_t binsHighest_ = 0;     // bins_ above it are all 0
    // Magnitudes are worked out only when asked for: most callers never look at them.
    mutable std::vector<SpectrumPoint> spectrum_;
    mutable bool spectrumCurrent_ = false;
    double lastSpan_ = 0;
    int lastTransformSize_ = 0;

    std::vector<double> inValues_, inTimes_;
    int inFill_ = 0;
    std::vector<double> outValues_, outTimes_;
    int outFill_ = 0;
    std::vector<double> blockValues_, blockTimes_;
};
