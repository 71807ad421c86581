/*
 * Serves channels that are functions of time as a record source: each channel set by number is
 * evaluated on an even grid from the requested start to end, both included. Unknown channels,
 * fewer than two points or an empty span give zero samples.
 */
#pragma once
// A record whose channels are functions of time, read exactly on the grid the analyser asks for.

#include "signal/recordsource.h"

#include <functional>
#include <map>

class FunctionSource : public RecordSource {
public:
    using Signal = std::function<double(double)>;

    FunctionSource(double first, double last) : first_(first), last_(last) {}
    void Set(int channel, Signal f) { channels_[channel] = std::move(f); }

    double FirstTime() override { return first_; }
    double LastTime() override { return last_; }
    int ReadChannel(int channel, double from, double to, int count, double *values, double *times) override
    {
        const auto it = channels_.find(channel);
        if (it == channels_.end() || count <= 1 || !(to > from))
            return 0;
        // Dividing by count - 1 lands the last point exactly on `to`: five points over 0 to 1 s
        // give a step of 0.25 s.
        const double step = (to - from) / (count - 1);
        for (int k = 0; k < count; ++k) {
            times[k] = from + k * step;
            values[k] = it->second(times[k]);
        }
        return count;
    }

private:
    double first_, last_;
    std::map<int, Signal> channels_;
};
