#include "sim/engine/recording_replay.h"

#include "files/cardio_info.h"
#include "signal/bufproxy.h"
#include "signal/filebuffer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vitrelsim {
namespace {
// Stored channels played: II, III and V.
constexpr std::array<int, 3> kPlayedChannels = {0, 1, 6};

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

bool endsWith(const std::string &text, const std::string &tail)
{
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

// A stored value the attachment could carry: anything not finite is taken as 0 mV.
double usable(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }
} // namespace

RecordingReplay::RecordingReplay(std::string path, double sampleRate) : path_(std::move(path)), rate_(sampleRate)
{
    for (size_t i = 0; i < channels_.size(); ++i)
        channels_[i].index = kPlayedChannels[i];
}

RecordingReplay::~RecordingReplay() = default;

std::unique_ptr<RecordingReplay> RecordingReplay::open(const std::string &path, double sampleRate, std::string *error)
{
    if (endsWith(path, ".edf")) {
        setError(error, "cannot replay " + path + ": EDF files are not supported yet, only .cardio recordings");
        return nullptr;
    }
    if (!(sampleRate > 0.0)) {
        setError(error, "cannot replay " + path + ": no sample rate");
        return nullptr;
    }
    CardioInfo info;
    MString why;
    if (!ReadCardioInfo(MString::FromUtf8(path), info, why)) {
        setError(error, "cannot replay " + path + ": " + why.ToUtf8());
        return nullptr;
    }
    if (info.Records[0] < 2 || info.Records[1] < 2) {
        setError(error, "cannot replay " + path + ": it holds no signal of leads II and III");
        return nullptr;
    }
    std::unique_ptr<RecordingReplay> replay(new RecordingReplay(path, sampleRate));
    for (size_t i = 0; i < replay->channels_.size(); ++i) {
        Channel &c = replay->channels_[i];
        c.present = info.Records[c.index] > 0;
        c.buffer = std::make_unique<FileBuffer>();
    }
    if (!replay->rewind(error))
        return nullptr;
    replay->first_ = std::min(replay->channels_[0].t0, replay->channels_[1].t0);
    replay->last_ = info.LastTime;
    if (!(replay->last_ > replay->first_)) {
        setError(error, "cannot replay " + path + ": its samples span no time");
        return nullptr;
    }
    return replay;
}

bool RecordingReplay::rewindChannel(Channel &c)
{
    c.more = false;
    c.t0 = c.v0 = 0.0;
    if (!c.present)
        return true;
    if (!c.buffer->Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path_), false))
        return false;
    CBData r{};
    if (!c.buffer->NextRecordOfChannel(c.index, r))
        return false;
    c.t0 = r.time;
    c.v0 = usable(r.value);
    if (c.buffer->NextRecordOfChannel(c.index, r)) {
        c.t1 = r.time;
        c.v1 = usable(r.value);
        c.more = true;
    }
    return true;
}

bool RecordingReplay::rewind(std::string *error)
{
    index_ = 0;
    for (Channel &c : channels_) {
        if (!rewindChannel(c)) {
            setError(error, "cannot replay " + path_ + ": the samples cannot be read");
            return false;
        }
    }
    return true;
}

void RecordingReplay::advance(Channel &c, double t)
{
    CBData r{};
    while (c.more && c.t1 <= t) {
        c.t0 = c.t1;
        c.v0 = c.v1;
        c.more = c.buffer->NextRecordOfChannel(c.index, r);
        if (c.more) {
            c.t1 = r.time;
            c.v1 = usable(r.value);
        }
    }
}

double RecordingReplay::valueAt(const Channel &c, double t)
{
    if (!c.more || !(c.t1 > c.t0) || t <= c.t0)
        return c.v0;
    return c.v0 + (c.v1 - c.v0) * (t - c.t0) / (c.t1 - c.t0);
}

LeadSample RecordingReplay::next()
{
    double t = first_ + static_cast<double>(index_) / rate_;
    if (t > last_) {
        // Played to the end: from the beginning again. A file that cannot be read any more
        // leaves the channels holding their first values.
        rewind(nullptr);
        t = first_;
    }
    ++index_;
    for (Channel &c : channels_)
        advance(c, t);
    LeadSample s;
    s.ii = valueAt(channels_[0], t);
    s.iii = valueAt(channels_[1], t);
    const double v = valueAt(channels_[2], t);
    s.chest = (s.ii + s.iii) / 3.0 - v;
    return s;
}

} // namespace vitrelsim
