#pragma once
// The stretch an export dialog offers: two track bars over whole seconds of the record, the end
// starting at its maximum; a start moved onto or past the end takes the end 5 s beyond it.

#include "foundation/mstring.h"

class ExportRange {
public:
    static constexpr int kEndAfterStart = 5;

    // Both bars over first..last seconds (an empty record gives 0..0).
    void Reset(int first, int last);
    void SetStart(int second);
    void SetEnd(int second);

    int First() const { return first_; }
    int Last() const { return last_; }
    int Start() const { return start_; }
    int End() const { return end_; }
    // The labels beside the bars.
    MString StartText() const { return MString::DurationText(start_); }
    MString EndText() const { return MString::DurationText(end_); }

private:
    int first_ = 0;
    int last_ = 0;
    int start_ = 0;
    int end_ = 0;
};
