#pragma once
// Plays a stored recording through the simulated attachment: leads II and III and, when there is
// one, the chest lead V of a .cardio file or of an EDF file (signals labelled "II", "III" and
// "V"), taken onto the attachment's sample clock by linear interpolation between the stored
// samples, and started again from the beginning when the recording ends. The program reads back
// what was recorded, to within the file's own resolution. A recording carries no true beat times,
// so none are listed.

#include "sim/engine/lead_source.h"

#include <array>
#include <memory>
#include <string>

namespace vitrelsim {

// One stored channel read forward from its start: (time in seconds, value in millivolts).
class SampleCursor {
public:
    virtual ~SampleCursor() = default;
    virtual bool rewind() = 0;
    virtual bool next(double &time, double &value) = 0;
};

class RecordingReplay final : public LeadSource {
public:
    // Null, with the reason in error, when the file cannot be played.
    static std::unique_ptr<RecordingReplay> open(const std::string &path, double sampleRate, std::string *error);
    ~RecordingReplay() override;

    LeadSample next() override;
    bool takeBeat(double &) override { return false; }
    bool takeBeatWithKind(double &, char &) override { return false; }

    // The recording's time of its first sample, and seconds from there to its last.
    double start() const { return first_; }
    double duration() const { return last_ - first_; }
    bool hasChest() const { return channels_[2].cursor != nullptr; }

private:
    // A channel with the two samples around the time asked for.
    struct Channel {
        std::unique_ptr<SampleCursor> cursor; // null: the recording has no such channel
        double t0 = 0.0, v0 = 0.0;             // at or before the time asked for
        double t1 = 0.0, v1 = 0.0;             // after it, while more
        bool more = false;
    };

    explicit RecordingReplay(double sampleRate) : rate_(sampleRate) {}
    bool rewind();
    static bool rewindChannel(Channel &c);
    static void advance(Channel &c, double t);
    static double valueAt(const Channel &c, double t);

    double rate_;
    double first_ = 0.0;
    double last_ = 0.0;
    unsigned long long index_ = 0; // samples since the last start from the beginning
    std::array<Channel, 3> channels_; // II, III, V
};

} // namespace vitrelsim
