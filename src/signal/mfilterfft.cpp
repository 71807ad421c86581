#include "signal/mfilterfft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

bool MFilterFFT::AddPoint(double frequency, double gain)
{
    if (!std::isfinite(frequency) || !std::isfinite(gain))
        return false;
    binGainsSize_ = 0;
    auto it = std::lower_bound(points_.begin(), points_.end(), frequency,
                               [](const GainPoint &p, double f) { return p.frequency < f; });
    if (it != points_.end() && it->frequency == frequency)
        it->gain = gain;
    else
        points_.insert(it, GainPoint{frequency, gain});
    return true;
}

void MFilterFFT::ClearPoints()
{
    points_.clear();
    binGainsSize_ = 0;
}

double MFilterFFT::GainAt(double frequency) const
{
    if (points_.empty())
        return 1.0;
    if (frequency <= points_.front().frequency)
        return points_.front().gain;
    if (frequency >= points_.back().frequency)
        return points_.back().gain;
    auto upper = std::upper_bound(points_.begin(), points_.end(), frequency,
                                  [](double f, const GainPoint &p) { return f < p.frequency; });
    const GainPoint &hi = *upper;
    const GainPoint &lo = *(upper - 1);
    if (hi.frequency <= lo.frequency)
        return hi.gain;
    return lo.gain + (frequency - lo.frequency) * (hi.gain - lo.gain) / (hi.frequency - lo.frequency);
}

void MFilterFFT::FilterBlock(double *values, double *times, int transformSize, int count)
{
    if (!values || !times || !PlanBlock(times, transformSize, count, plan_))
        return;
    FilterBlock(values, times, plan_);
}

bool MFilterFFT::PlanBlock(const double *times, int transformSize, int count, BlockGrid &grid)
{
    grid.transformSize = 0;
    if (!times || count < 2 || transformSize < 2 || (transformSize & 1) ||
        !RadixTwoFft::IsPowerOfTwo(static_cast<size_t>(transformSize)))
        return false;
    const double first = times[0];
    const double last = times[count - 1];
    const double span = last - first;
    if (!(span > 0) || !std::isfinite(span))
        return false;
    const size_t n = static_cast<size_t>(transformSize);
    try {
        grid.at.resize(n);
        grid.weight.resize(n);
        grid.gaps.resize(n);
        grid.from.resize(static_cast<size_t>(count));
        grid.offset.resize(static_cast<size_t>(count));
        grid.times.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc &) {
        return false;
    }

    // Onto the even grid, walking the input once. The input interval mostly moves on by one or
    // none from one grid point to the next: that step is taken without a branch.
    const double gridStep = span / static_cast<double>(n - 1);
    // With times in order the walk's sample is the last one before the grid point (the first at
    // least): found from a guess on even spacing, so no grid point waits for the one before it.
    bool ordered = true;
    for (int i = 1; i < count; ++i)
        ordered &= times[i] >= times[i - 1];
    const double perSecond = static_cast<double>(count - 1) / span;
    int j = 0;
    for (size_t p = 0; p < n; ++p) {
        const double t = p + 1 == n ? last : first + static_cast<double>(p) * gridStep;
        if (ordered) {
            j = static_cast<int>(std::clamp((t - first) * perSecond, 0.0, static_cast<double>(count - 2)));
            while (j > 0 && !(times[j] < t))
                --j;
        } else {
            j += j < count - 2 && times[j + 1] < t;
        }
        while (j < count - 2 && times[j + 1] < t)
            ++j;
        const double ta = times[j], tb = times[j + 1];
        grid.at[p] = j;
        grid.weight[p] = t - ta;
        grid.gaps[p] = tb - ta;
    }
    // The weights two at a time, n being even: clamp((t - ta) / (tb - ta), 0, 1), or -1 where the
    // two samples share a time.
    typedef double Pair __attribute__((vector_size(16)));
    const Pair zero = {0.0, 0.0}, one = {1.0, 1.0}, none = {-1.0, -1.0};
    for (size_t p = 0; p < n; p += 2) {
        Pair past, gap;
        std::memcpy(&past, grid.weight.data() + p, sizeof past);
        std::memcpy(&gap, grid.gaps.data() + p, sizeof gap);
        const Pair share = past / gap;
        const Pair clamped = share < zero ? zero : (one < share ? one : share);
        const Pair weight = gap > zero ? clamped : none;
        std::memcpy(grid.weight.data() + p, &weight, sizeof weight);
    }

    // Back onto `count` evenly spaced times, each read off the line through grid points e, e + 1.
    // e = i * N / S runs slightly behind the output time; the small extrapolation that follows
    // offsets the damping of the linear resampling above, which keeps notches deep. 64-bit, as
    // i * N overflows on long excerpts.
    // e is kept as a quotient and remainder that grow by N / S each point: no division per point.
    const double outStep = span / static_cast<double>(count - 1);
    const int64_t whole = static_cast<int64_t>(n) / count, part = static_cast<int64_t>(n) % count;
    int64_t quotient = 0, remainder = 0;
    for (int i = 0; i < count; ++i) {
        const double d = i + 1 == count ? last : first + static_cast<double>(i) * outStep;
        const int64_t e = std::min<int64_t>(quotient, static_cast<int64_t>(n) - 2);
        quotient += whole;
        remainder += part;
        if (remainder >= count) {
            remainder -= count;
            ++quotient;
        }
        const double te = first + static_cast<double>(e) * gridStep;
        grid.from[static_cast<size_t>(i)] = static_cast<int>(e);
        grid.offset[static_cast<size_t>(i)] = d - te;
        grid.times[static_cast<size_t>(i)] = d;
    }
    grid.count = count;
    grid.first = first;
    grid.last = last;
    grid.step = gridStep;
    grid.transformSize = transformSize;
    return true;
}

void MFilterFFT::FilterBlock(double *values, double *times, const BlockGrid &plan)
{
    if (!values || !times || plan.transformSize < 2)
        return;
    const size_t n = static_cast<size_t>(plan.transformSize);
    const double span = plan.last - plan.first;
    try {
        grid_.resize(n);
        if (bins_.size() != n / 2 + 1) {
            bins_.assign(n / 2 + 1, std::complex<double>{});
            binsHighest_ = 0;
        }
        BinGains(n, span);
    } catch (const std::bad_alloc &) {
        return;
    }
    lastTransformSize_ = plan.transformSize;
    lastSpan_ = span;
    spectrumCurrent_ = false;

    // Onto the even grid two points at a time (n is even), each through the same operations as
    // one alone, and straight into the rows of the real transform: even points, odd points.
    typedef double Pair __attribute__((vector_size(16)));
    double *even, *odd;
    if (!fft_.RealRows(n, even, odd))
        return;
    const int *at = plan.at.data();
    const double *weight = plan.weight.data();
    const Pair zero = {0.0, 0.0};
    for (size_t p = 0; p < n; p += 2) {
        const int j0 = at[p], j1 = at[p + 1];
        const Pair a = {values[j0], values[j1]}, b = {values[j0 + 1], values[j1 + 1]};
        Pair f;
        std::memcpy(&f, weight + p, sizeof f);
        const Pair v = f >= zero ? a + f * (b - a) : a;
        even[p / 2] = v[0];
        odd[p / 2] = v[1];
    }

    // A real block: half a complex transform each way, and the response read from the table.
    // Bins the response stops are 0 whatever the block holds: neither transform works them out,
    // and they stay 0 from block to block; only a narrower response clears what it now stops.
    const size_t highest = binGainsHighest_;
    if (binsHighest_ > highest)
        std::fill(bins_.begin() + static_cast<std::ptrdiff_t>(highest) + 1, bins_.end(), std::complex<double>{});
    binsHighest_ = highest;
    fft_.ForwardRealRows(bins_.data(), n, highest);
    for (size_t k = 0; k <= highest; ++k)
        bins_[k] *= binGains_[k];
    fft_.InverseReal(bins_.data(), grid_.data(), n, highest);

    // Two output points at a time: the divisions overlap.
    const double gridStep = plan.step;
    const Pair steps = {gridStep, gridStep};
    const int *from = plan.from.data();
    const double *offset = plan.offset.data();
    const double *g = grid_.data();
    int i = 0;
    for (; i + 2 <= plan.count; i += 2) {
        const int e0 = from[i], e1 = from[i + 1];
        const Pair va = {g[e0], g[e1]}, vb = {g[e0 + 1], g[e1 + 1]};
        Pair off;
        std::memcpy(&off, offset + i, sizeof off);
        const Pair v = va + off * (vb - va) / steps;
        std::memcpy(values + i, &v, sizeof v);
    }
    for (; i < plan.count; ++i) {
        const int e = from[i];
        values[i] = g[e] + offset[i] * (g[e + 1] - g[e]) / gridStep;
    }
    std::copy(plan.times.begin(), plan.times.begin() + plan.count, times);
}

bool MFilterFFT::FilterStream(const double *values, const double *times, double overlap, int transformSize,
                              int count)
{
    if (!values || !times || count < 2)
        return false;
    if (!(overlap >= 0.1))
        overlap = 0.1;
    if (overlap > 1)
        overlap = 1;
    const int advance = static_cast<int>(count * overlap);
    const int margin = static_cast<int>((1 - overlap) * count / 2);
    if (advance < 1)
        return false;

    const size_t capacity = static_cast<size_t>(count) * 3;
    try {
        if (inValues_.size() < capacity) {
            inValues_.resize(capacity);
            inTimes_.resize(capacity);
        }
        if (outValues_.size() < capacity) {
            outValues_.resize(capacity);
            outTimes_.resize(capacity);
        }
        blockValues_.resize(static_cast<size_t>(count));
        blockTimes_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc &) {
        return false;
    }
    const int inCapacity = static_cast<int>(capacity);
    const int outCapacity = static_cast<int>(outValues_.size());

    if (inFill_ + count > inCapacity) {
        const int drop = inFill_ + count - inCapacity;
        std::copy(inValues_.begin() + drop, inValues_.begin() + inFill_, inValues_.begin());
        std::copy(inTimes_.begin() + drop, inTimes_.begin() + inFill_, inTimes_.begin());
        inFill_ -= drop;
    }
    std::copy(values, values + count, inValues_.begin() + inFill_);
    std::copy(times, times + count, inTimes_.begin() + inFill_);
    inFill_ += count;

    while (inFill_ >= count) {
        if (outFill_ + advance > outCapacity)
            break;
        std::copy(inValues_.begin(), inValues_.begin() + count, blockValues_.begin());
        std::copy(inTimes_.begin(), inTimes_.begin() + count, blockTimes_.begin());
        std::copy(inValues_.begin() + advance, inValues_.begin() + inFill_, inValues_.begin());
        std::copy(inTimes_.begin() + advance, inTimes_.begin() + inFill_, inTimes_.begin());
        inFill_ -= advance;

        FilterBlock(blockValues_.data(), blockTimes_.data(), transformSize, count);
        std::copy(blockValues_.begin() + margin, blockValues_.begin() + margin + advance,
                  outValues_.begin() + outFill_);
        std::copy(blockTimes_.begin() + margin, blockTimes_.begin() + margin + advance,
                  outTimes_.begin() + outFill_);
        outFill_ += advance;
    }
    return true;
}

void MFilterFFT::DropStreamOutput(int count)
{
    if (count <= 0)
        return;
    count = std::min(count, outFill_);
    std::copy(outValues_.begin() + count, outValues_.begin() + outFill_, outValues_.begin());
    std::copy(outTimes_.begin() + count, outTimes_.begin() + outFill_, outTimes_.begin());
    outFill_ -= count;
}

const std::vector<double> &MFilterFFT::BinGains(size_t transformSize, double span)
{
    if (binGainsSize_ != transformSize || binGainsSpan_ != span) {
        binGainsSize_ = 0;
        binGains_.resize(transformSize / 2 + 1);
        binGainsHighest_ = 0;
        for (size_t k = 0; k <= transformSize / 2; ++k) {
            binGains_[k] = GainAt(static_cast<double>(k) / span);
            if (binGains_[k] != 0)
                binGainsHighest_ = k;
        }
        binGainsSize_ = transformSize;
        binGainsSpan_ = span;
    }
    return binGains_;
}

const std::vector<MFilterFFT::SpectrumPoint> &MFilterFFT::Spectrum() const
{
    if (!spectrumCurrent_ && lastTransformSize_ > 1) {
        const size_t half = static_cast<size_t>(lastTransformSize_) / 2;
        spectrum_.resize(half);
        for (size_t k = 0; k < half; ++k)
            spectrum_[k] = {static_cast<double>(k) / lastSpan_, std::hypot(bins_[k].real(), bins_[k].imag())};
        spectrumCurrent_ = true;
    }
    return spectrum_;
}

double MFilterFFT::SpectrumAt(double frequency) const
{
    if (lastTransformSize_ <= 1 || Spectrum().empty())
        return 0.0;
    if (frequency < spectrum_.front().frequency || frequency > spectrum_.back().frequency)
        return 0.0;
    auto upper = std::upper_bound(spectrum_.begin(), spectrum_.end(), frequency,
                                  [](double f, const SpectrumPoint &p) { return f < p.frequency; });
    if (upper == spectrum_.end())
        return spectrum_.back().magnitude;
    const SpectrumPoint &hi = *upper;
    const SpectrumPoint &lo = *(upper - 1);
    if (hi.frequency <= lo.frequency)
        return hi.magnitude;
    return lo.magnitude + (frequency - lo.frequency) * (hi.magnitude - lo.magnitude) / (hi.frequency - lo.frequency);
}

void MFilterFFT::Reset()
{
    inFill_ = 0;
    outFill_ = 0;
    std::vector<double>().swap(inValues_);
    std::vector<double>().swap(inTimes_);
    std::vector<double>().swap(outValues_);
    std::vector<double>().swap(outTimes_);
    std::vector<double>().swap(blockValues_);
    std::vector<double>().swap(blockTimes_);
    std::vector<double>().swap(grid_);
    plan_ = BlockGrid();
    std::vector<std::complex<double>>().swap(bins_);
    binsHighest_ = 0;
    std::vector<double>().swap(binGains_);
    binGainsSize_ = 0;
    std::vector<SpectrumPoint>().swap(spectrum_);
    spectrumCurrent_ = false;
    lastTransformSize_ = 0;
    fft_.Release();
}
