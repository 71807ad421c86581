#include "signal/mrejectionfilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

bool MRejectionFilter::AddPoint(double frequency, double gain)
{
    if (!(frequency >= 0.1))
        return false;
    const double highest = Points().empty() ? 0.0 : Points().back().frequency;
    if (!MFilterFFT::AddPoint(frequency, gain))
        return false;
    const double step = frequency - highest;
    if (step > 0 && (smallestStep_ == 0 || step < smallestStep_))
        smallestStep_ = step;
    lowestPass_ = 0;
    for (const GainPoint &p : Points()) {
        if (p.gain > 0) {
            lowestPass_ = p.frequency;
            break;
        }
    }
    return true;
}

void MRejectionFilter::ClearPoints()
{
    MFilterFFT::ClearPoints();
    lowestPass_ = 0;
    smallestStep_ = 0;
}

int MRejectionFilter::Push(const double *values, const double *times, int count)
{
    if (count < 1 || !values || !times || lowestPass_ <= 0)
        return -1;
    // Input that never makes blocks (work arrays refused) must not grow without end.
    if (inFill_ > kMaxHeldSamples - count) {
        const int drop = std::min(inFill_, inFill_ + count - kMaxHeldSamples);
        std::copy(inValues_.begin() + drop, inValues_.begin() + inFill_, inValues_.begin());
        std::copy(inTimes_.begin() + drop, inTimes_.begin() + inFill_, inTimes_.begin());
        inFill_ -= drop;
        handedOn_ = std::max(0, handedOn_ - drop);
    }
    try {
        const size_t need = static_cast<size_t>(inFill_) + static_cast<size_t>(count);
        if (inValues_.size() < need) {
            inValues_.resize(need);
            inTimes_.resize(need);
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    std::copy(values, values + count, inValues_.begin() + inFill_);
    std::copy(times, times + count, inTimes_.begin() + inFill_);
    inFill_ += count;
    if (inFill_ < 2)
        return count;

    const double dt = (inTimes_[inFill_ - 1] - inTimes_[0]) / (inFill_ - 1);
    if (!(dt >= 1e-9)) {
        inFill_ -= count;
        return -1;
    }

    lastInterval_ = dt;

    const int blockSize = BlockSizeFor(dt);
    blockSize_ = blockSize;
    if (inFill_ - handedOn_ < blockSize)
        return count;

    const int wanted = blockSize < 512 ? 2 * blockSize : blockSize;
    int transformSize = 1;
    while (transformSize <= wanted)
        transformSize <<= 1;

    while (inFill_ - handedOn_ >= blockSize) {
        if (!FilterStream(inValues_.data() + handedOn_, inTimes_.data() + handedOn_, 0.5, transformSize, blockSize))
            break;
        handedOn_ += blockSize;
        Subtract();
    }
    return count;
}

int MRejectionFilter::BlockSizeFor(double dt) const
{
    const double e = std::min(lowestPass_, smallestStep_ > 0 ? smallestStep_ : lowestPass_);
    const double samplesPerBlock = 1.0 / (dt * e * 0.5);
    int blockSize = samplesPerBlock >= kMaxBlockSize ? kMaxBlockSize : static_cast<int>(samplesPerBlock);
    if (blockSize <= 8)
        blockSize = 8;
    return blockSize;
}

void MRejectionFilter::Flush()
{
    if (inFill_ == 0) {
        ClearInput();
        return;
    }
    // The samples that have not come out yet, kept aside: whatever the padded blocks fail to
    // reach still goes out below.
    std::vector<double> waitingValues, waitingTimes;
    try {
        waitingValues.assign(inValues_.begin(), inValues_.begin() + inFill_);
        waitingTimes.assign(inTimes_.begin(), inTimes_.begin() + inFill_);
    } catch (const std::bad_alloc &) {
        ClearInput();
        return;
    }
    const double lastTime = waitingTimes.back();
    const double lastValue = waitingValues.back();
    const double outBefore = outFill_ > 0 ? outTimes_[outFill_ - 1] : -std::numeric_limits<double>::infinity();
    const double dt = inFill_ >= 2 ? (lastTime - waitingTimes.front()) / (inFill_ - 1) : lastInterval_;

    if (dt >= 1e-9 && std::isfinite(dt) && lowestPass_ > 0) {
        // Each padding push hands on at least one block, and the stream's output trails its input
        // by a block and a quarter, so a few pushes always reach the last real sample.
        constexpr int kMostPaddingPushes = 8;
        const int blockSize = BlockSizeFor(dt);
        // The signal goes on as its last stretch turned about the last sample (point reflection),
        // so level and slope carry on without a step and the blocks across the end see a band
        // content close to the real one; past the stretch it holds.
        std::vector<double> history, padValues, padTimes;
        try {
            history.reserve(pastValues_.size() + waitingValues.size());
            history.assign(pastValues_.begin(), pastValues_.end());
            history.insert(history.end(), waitingValues.begin(), waitingValues.end());
            padValues.resize(static_cast<size_t>(blockSize));
            padTimes.resize(static_cast<size_t>(blockSize));
        } catch (const std::bad_alloc &) {
            padValues.clear();
        }
        const int64_t reflected = static_cast<int64_t>(history.size()) - 1;
        auto padAt = [&](int64_t k) {
            const int64_t back = std::min(k, reflected);
            return back <= 0 ? lastValue : 2 * lastValue - history[static_cast<size_t>(reflected - back)];
        };
        int64_t padded = 0;
        for (int push = 0; !padValues.empty() && push < kMostPaddingPushes; ++push) {
            if (outFill_ > 0 && outTimes_[outFill_ - 1] >= lastTime)
                break;
            for (int k = 0; k < blockSize; ++k) {
                ++padded;
                padTimes[static_cast<size_t>(k)] = lastTime + static_cast<double>(padded) * dt;
                padValues[static_cast<size_t>(k)] = padAt(padded);
            }
            if (Push(padValues.data(), padTimes.data(), blockSize) < 0)
                break;
        }
        // The padding's own output is not part of the signal.
        while (outFill_ > 0 && outTimes_[outFill_ - 1] > lastTime)
            --outFill_;
    }

    // Any real sample still missing leaves with the table's response to a steady level taken off,
    // which is what a block of it alone would give.
    const double reached = outFill_ > 0 ? std::max(outBefore, outTimes_[outFill_ - 1]) : outBefore;
    const double steady = GainAt(0);
    for (size_t k = 0; k < waitingTimes.size(); ++k) {
        if (waitingTimes[k] > reached && !AppendOutput(waitingValues[k] * (1 - steady), waitingTimes[k]))
            break;
    }
    ClearInput();
}

bool MRejectionFilter::AppendOutput(double value, double time)
{
    try {
        if (outValues_.size() <= static_cast<size_t>(outFill_)) {
            outValues_.resize(static_cast<size_t>(outFill_) + 1);
            outTimes_.resize(static_cast<size_t>(outFill_) + 1);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    outValues_[static_cast<size_t>(outFill_)] = value;
    outTimes_[static_cast<size_t>(outFill_)] = time;
    ++outFill_;
    return true;
}

// Everything on the input side goes; the ready output stays.
void MRejectionFilter::ClearInput()
{
    MFilterFFT::Reset();
    inFill_ = 0;
    handedOn_ = 0;
    std::vector<double>().swap(pastValues_);
}

// The last block's worth of input that has left, for a flush to carry the signal on from.
void MRejectionFilter::KeepPast(int used)
{
    const size_t keep = static_cast<size_t>(std::max(blockSize_, 0));
    if (keep == 0 || used <= 0)
        return;
    const size_t take = std::min(static_cast<size_t>(used), keep);
    try {
        pastValues_.insert(pastValues_.end(), inValues_.begin() + (used - static_cast<int>(take)),
                           inValues_.begin() + used);
    } catch (const std::bad_alloc &) {
        pastValues_.clear();
        return;
    }
    if (pastValues_.size() > keep)
        pastValues_.erase(pastValues_.begin(), pastValues_.end() - static_cast<std::ptrdiff_t>(keep));
}

// Takes the filtered copy away from the held input, for every input sample the copy covers.
void MRejectionFilter::Subtract()
{
    const int filtered = StreamOutputCount();
    if (filtered <= 2 || inFill_ <= 2)
        return;
    const double *fv = StreamOutputValues();
    const double *ft = StreamOutputTimes();
    try {
        const size_t need = static_cast<size_t>(outFill_) + static_cast<size_t>(inFill_);
        if (outValues_.size() < need) {
            outValues_.resize(need);
            outTimes_.resize(need);
        }
    } catch (const std::bad_alloc &) {
        return;
    }

    int i = 1;
    int used = 0;
    for (; used < inFill_; ++used) {
        const double t = inTimes_[used];
        while (i < filtered && ft[i] < t)
            ++i;
        if (i >= filtered)
            break;
        // Samples before the copy's first time (only right after a reset) take its first value
        // instead of a line stretched far outside the copy.
        double copy = fv[0];
        if (t > ft[0]) {
            const double ta = ft[i - 1], tb = ft[i];
            copy = tb > ta ? fv[i - 1] + (t - ta) * (fv[i] - fv[i - 1]) / (tb - ta) : fv[i - 1];
        }
        outValues_[outFill_] = inValues_[used] - copy;
        outTimes_[outFill_] = t;
        ++outFill_;
    }

    KeepPast(used);
    std::copy(inValues_.begin() + used, inValues_.begin() + inFill_, inValues_.begin());
    std::copy(inTimes_.begin() + used, inTimes_.begin() + inFill_, inTimes_.begin());
    inFill_ -= used;
    DropStreamOutput(i);
    handedOn_ = std::clamp(handedOn_ - used, 0, inFill_);
}

int MRejectionFilter::Pop(int count, double *values, double *times)
{
    if (count < 0 || count > outFill_ || (count > 0 && (!values || !times)))
        return -1;
    std::copy(outValues_.begin(), outValues_.begin() + count, values);
    std::copy(outTimes_.begin(), outTimes_.begin() + count, times);
    std::copy(outValues_.begin() + count, outValues_.begin() + outFill_, outValues_.begin());
    std::copy(outTimes_.begin() + count, outTimes_.begin() + outFill_, outTimes_.begin());
    outFill_ -= count;
    return count;
}

void MRejectionFilter::Reset()
{
    MFilterFFT::Reset();
    inFill_ = 0;
    handedOn_ = 0;
    outFill_ = 0;
    lastInterval_ = 0;
    blockSize_ = 0;
    std::vector<double>().swap(pastValues_);
    std::vector<double>().swap(inValues_);
    std::vector<double>().swap(inTimes_);
    std::vector<double>().swap(outValues_);
    std::vector<double>().swap(outTimes_);
}
