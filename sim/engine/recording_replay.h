#pragma once
// Plays a stored recording through the simulated attachment: leads II and III and the chest lead V
// of a .cardio file, taken onto the attachment's sample clock by linear interpolation between the
// stored samples, and started again from the beginning when the recording ends. The program reads
// back what was recorded, to within the file's dead band. A recording carries no true beat times,
// so none are listed.

#include "sim/engine/lead_source.h"

#include <array>
#include <memory>
#include <string>

class FileBuffer;

namespace vitrelsim {

class RecordingReplay final : public LeadSource {
public:
    // Null, with the reason in error, when the file cannot be played.
    static std::unique_ptr<RecordingReplay> open(const std::string &path, double sampleRate, std::string *error);
    ~RecordingReplay() override;

    LeadSample next() override;
    bool takeBeat(double &) override { return false; }

    // The recording's time of its first sample, and seconds from there to its last.
    double start() const { return first_; }
    double duration() const { return last_ - first_; }
    bool hasChest() const { return channels_[2].present; }

private:
    // One stored channel read forward, holding the two samples around the time asked for.
    struct Channel {
        int index = 0;
        bool present = false;
        std::unique_ptr<FileBuffer> buffer;
        double t0 = 0.0, v0 = 0.0; // at or before the time asked for
        double t1 = 0.0, v1 = 0.0; // after it, while more > 0
        bool more = false;
    };

    RecordingReplay(std::string path, double sampleRate);
    bool rewind(std::string *error);
    bool rewindChannel(Channel &c);
    static void advance(Channel &c, double t);
    static double valueAt(const Channel &c, double t);

    std::string path_;
    double rate_;
    double first_ = 0.0;
    double last_ = 0.0;
    unsigned long long index_ = 0; // samples since the last start from the beginning
    std::array<Channel, 3> channels_;
};

} // namespace vitrelsim
