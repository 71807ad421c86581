/*
 * Clamps both bars to first..last; only a start move pushes the end.
 */
#include "app/export_range.h"

#include <algorithm>

void ExportRange::Reset(int first, int last)
{
    first_ = first;
    last_ = std::max(first, last);
    start_ = first_;
    end_ = last_;
}

void ExportRange::SetStart(int second)
{
    start_ = std::clamp(second, first_, last_);
    // With 0..100 and the end at 50, a start of 50 gives an end of 55, and a start of 98 gives
    // 100.
    if (start_ >= end_)
        end_ = std::min(start_ + kEndAfterStart, last_);
}

void ExportRange::SetEnd(int second) { end_ = std::clamp(second, first_, last_); }
