#pragma once
// The live signal filter: its output is the input minus the input filtered by the response table,
// at the input's own times, so a table that passes a band makes this filter remove that band. The
// block size follows the table: a block spans 2 / e seconds, e being the smaller of the lowest
// passed frequency and the finest step between points, so the narrowest feature is resolved.

#include "signal/mfilterfft.h"

#include <vector>

class MRejectionFilter : public MFilterFFT {
public:
    // Largest block the filter will use; a garbled time base would otherwise ask for gigabytes.
    static constexpr int kMaxBlockSize = 1 << 16;
    static constexpr int kMaxHeldSamples = 16 * kMaxBlockSize;

    // Refused below 0.1 Hz.
    bool AddPoint(double frequency, double gain) override;
    void ClearPoints() override;

    double LowestPassFrequency() const { return lowestPass_; }
    double SmallestStep() const { return smallestStep_; }

    // Queues `count` samples and filters what makes whole blocks. Returns count, or -1 (nothing
    // kept) when count < 1, no point passes anything, or the samples held are spaced below 1 ns.
    int Push(const double *values, const double *times, int count);

    // Ends the stream: the samples still waiting for a whole block are filtered, the last block
    // completed by repeating the last sample, and only the real samples join the ready ones. The
    // input side then starts afresh, as after a reset; the ready samples stay to be taken.
    void Flush();

    int ReadyCount() const { return outFill_; }
    // Takes the oldest `count` filtered samples; -1 when fewer are ready.
    int Pop(int count, double *values, double *times);

    // Empties every buffer and frees the work arrays; the table stays.
    void Reset() override;

private:
    // Samples per block for input spaced dt apart.
    int BlockSizeFor(double dt) const;
    void Subtract();
    bool AppendOutput(double value, double time);
    void ClearInput();
    void KeepPast(int used);

    double lowestPass_ = 0;
    double smallestStep_ = 0;
    double lastInterval_ = 0; // the sample interval of the last push, for a flush of one sample
    int blockSize_ = 0;       // of the last push
    std::vector<double> pastValues_; // the last block of input already given out, oldest first

    std::vector<double> inValues_, inTimes_;
    int inFill_ = 0;
    int handedOn_ = 0;
    std::vector<double> outValues_, outTimes_;
    int outFill_ = 0;
};
