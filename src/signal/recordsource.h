#pragma once
// The reading side of a record buffer, as the analyses see it.

class RecordSource {
public:
    virtual ~RecordSource() = default;
    // Seconds on the record's own time base; 0 when nothing is stored.
    virtual double FirstTime() = 0;
    virtual double LastTime() = 0;
    // Zero-order hold of one channel onto `count` points from `from` to `to`; returns how many
    // points were written (fewer when the channel ends first, 0 when it has no samples).
    // Seconds between a channel's samples as they were taken (thinned records leave gaps that are
    // multiples of it); 0 when the source cannot tell.
    virtual double SampleSpacing(int channel)
    {
        (void)channel;
        return 0;
    }
    virtual int ReadChannel(int channel, double from, double to, int count, double *values, double *times) = 0;
    // Several channels onto the same points: counts[k] is what ReadChannel(channels[k], from, to,
    // count, values[k], times[k]) returns. A source that can read them together in one pass, as a
    // record buffer can, overrides it.
    virtual void ReadChannels(const int *channels, int channelCount, double from, double to, int count,
                              double *const *values, double *const *times, int *counts)
    {
        for (int k = 0; k < channelCount; ++k)
            counts[k] = ReadChannel(channels[k], from, to, count, values[k], times[k]);
    }
};
