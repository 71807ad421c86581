/*
 * Feeds a stored recording's leads II, III and V through the LeadSource interface. One cursor per
 * channel reads samples forward from a .cardio or EDF file. open finds the channels, reads lead II
 * once to its end to fix where the recording stops, and then rewinds. Each next call moves every
 * channel's pair of samples up to the current time and interpolates between them, starting again
 * from first_ after last_.
 */
#include "sim/engine/recording_replay.h"

#include "files/cardio_info.h"
#include "files/edf_file.h"
#include "files/edf_import.h"
#include "signal/bufproxy.h"
#include "signal/filebuffer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vitrelsim {
namespace {

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// This is a case-insensitive suffix test that compares from the end, so ".edf" and ".EDF" both
// choose the EDF reader.
bool endsWith(const std::string &text, const std::string &tail)
{
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// A stored value the attachment could carry: anything not finite is taken as 0 mV.
double usable(double v) { return std::isfinite(v) ? v : 0.0; }

// One stored channel of a .cardio file, through the program's record buffer.
class CardioCursor final : public SampleCursor {
public:
    CardioCursor(std::string path, int channel) : path_(std::move(path)), channel_(channel) {}
    bool rewind() override
    {
        return buffer_.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path_), false);
    }
    bool next(double &time, double &value) override
    {
        CBData r{};
        if (!buffer_.NextRecordOfChannel(channel_, r))
            return false;
        time = r.time;
        value = usable(r.value);
        return true;
    }

private:
    std::string path_;
    int channel_;
    FileBuffer buffer_;
};

// One signal of an EDF file, data record by data record, in millivolts.
class EdfCursor final : public SampleCursor {
public:
    EdfCursor(std::string path, int signal) : path_(std::move(path)), signal_(signal) {}
    bool rewind() override
    {
        MString why;
        if (!reader_.IsOpen() && !reader_.Open(MString::FromUtf8(path_), why))
            return false;
        // A signal index outside the file's signal list makes the rewind fail instead of indexing
        // past the list.
        if (signal_ < 0 || static_cast<size_t>(signal_) >= reader_.Record().Signals.size() || !reader_.Rewind())
            return false;
        const EdfPlusSignal &s = reader_.Record().Signals[static_cast<size_t>(signal_)];
        // factor_ scales the signal's physical unit to millivolts. interval_ spreads the signal's
        // samples evenly over a record: a 1 s record of 250 samples gives 0.004 s. max(1, ...)
        // avoids a division by zero.
        factor_ = EdfUnitFactor(s.PhysicalDimension);
        interval_ = reader_.Record().RecordDuration / std::max(1, s.SamplesPerRecord);
        records_ = 0;
        index_ = 0;
        held_ = 0;
        return true;
    }
    bool next(double &time, double &value) override
    {
        EdfPlusRecord &edf = reader_.Record();
        // This is a loop, so records holding no samples of this signal are skipped.
        while (index_ >= held_) {
            if (!reader_.ReadDataRecord())
                return false;
            // Records of a discontinuous file carry their own onset; the others follow one another.
            recordStart_ = static_cast<double>(records_++) * edf.RecordDuration;
            double onset = 0.0;
            if (edf.IsDiscontinuous() && edf.DataRecordOnset(onset))
                recordStart_ = onset;
            held_ = edf.Signals[static_cast<size_t>(signal_)].Samples.size();
            index_ = 0;
        }
        const EdfPlusSignal &s = edf.Signals[static_cast<size_t>(signal_)];
        time = recordStart_ + static_cast<double>(index_) * interval_;
        value = usable(s.ToPhysical(s.Samples[index_]) * factor_);
        ++index_;
        return true;
    }

private:
    std::string path_;
    int signal_;
    EdfFileReader reader_;
    double factor_ = 1.0;
    double interval_ = 0.0;
    double recordStart_ = 0.0;
    long long records_ = 0;
    size_t index_ = 0;
    size_t held_ = 0;
};

// The cursors of II, III and V (null where the file has no such channel), or false with why.
bool openCursors(const std::string &path, std::array<std::unique_ptr<SampleCursor>, 3> &cursors, std::string &why)
{
    if (endsWith(path, ".edf")) {
        EdfFileReader reader;
        MString readWhy;
        if (!reader.Open(MString::FromUtf8(path), readWhy)) {
            why = readWhy.ToUtf8();
            return false;
        }
        const char16_t *labels[3] = {u"II", u"III", u"V"};
        for (size_t i = 0; i < cursors.size(); ++i) {
            const int signal = reader.Record().FindSignal(labels[i]);
            if (signal >= 0)
                cursors[i] = std::make_unique<EdfCursor>(path, signal);
        }
        if (!cursors[0] || !cursors[1]) {
            why = "it has no signals labelled II and III";
            return false;
        }
        return true;
    }
    CardioInfo info;
    MString readWhy;
    if (!ReadCardioInfo(MString::FromUtf8(path), info, readWhy)) {
        why = readWhy.ToUtf8();
        return false;
    }
    // The file's channels 0, 1 and 6 are leads II, III and V. A channel is used only when it holds
    // at least one record.
    const int channels[3] = {0, 1, 6}; // II, III, V
    for (size_t i = 0; i < cursors.size(); ++i) {
        if (info.Records[channels[i]] > 0)
            cursors[i] = std::make_unique<CardioCursor>(path, channels[i]);
    }
    if (!cursors[0] || !cursors[1]) {
        why = "it holds no signal of leads II and III";
        return false;
    }
    return true;
}

} // namespace

RecordingReplay::~RecordingReplay() = default;

std::unique_ptr<RecordingReplay> RecordingReplay::open(const std::string &path, double sampleRate, std::string *error)
{
    const std::string cannot = "cannot replay " + path + ": ";
    // The test is negated so that NaN is refused along with zero and negative rates.
    if (!(sampleRate > 0.0)) {
        setError(error, cannot + "no sample rate");
        return nullptr;
    }
    std::array<std::unique_ptr<SampleCursor>, 3> cursors;
    std::string why;
    if (!openCursors(path, cursors, why)) {
        setError(error, cannot + why);
        return nullptr;
    }
    std::unique_ptr<RecordingReplay> replay(new RecordingReplay(sampleRate));
    for (size_t i = 0; i < cursors.size(); ++i)
        replay->channels_[i].cursor = std::move(cursors[i]);

    // The recording runs from the first sample of II or III to the last of II.
    Channel &ii = replay->channels_[0];
    if (!rewindChannel(ii)) {
        setError(error, cannot + "its samples cannot be read");
        return nullptr;
    }
    // last_ starts at the second sample if there is one, or else at the first. The rest of lead II
    // is then read to its end, which leaves its cursor exhausted, so everything is rewound
    // afterwards.
    double t = ii.t0, v = 0.0;
    replay->last_ = ii.more ? ii.t1 : ii.t0;
    while (ii.cursor->next(t, v))
        replay->last_ = std::max(replay->last_, t);
    if (!replay->rewind()) {
        setError(error, cannot + "its samples cannot be read");
        return nullptr;
    }
    // first_ is the earlier first time of the two limb leads, while last_ comes from II alone. A
    // lone II sample spans no time and is refused.
    replay->first_ = std::min(replay->channels_[0].t0, replay->channels_[1].t0);
    if (!(replay->last_ > replay->first_)) {
        setError(error, cannot + "its samples span no time");
        return nullptr;
    }
    return replay;
}

bool RecordingReplay::rewindChannel(Channel &c)
{
    // A channel without a cursor plays 0 mV with more false, and this counts as success.
    c.more = false;
    c.t0 = c.v0 = 0.0;
    if (!c.cursor)
        return true;
    if (!c.cursor->rewind() || !c.cursor->next(c.t0, c.v0))
        return false;
    c.more = c.cursor->next(c.t1, c.v1);
    return true;
}

bool RecordingReplay::rewind()
{
    index_ = 0;
    bool ok = true;
    for (Channel &c : channels_)
        ok = rewindChannel(c) && ok;
    return ok;
}

void RecordingReplay::advance(Channel &c, double t)
{
    // This slides the pair forward until t1 lies after t. Time only moves forward between rewinds,
    // so a cursor never has to seek back.
    while (c.more && c.t1 <= t) {
        c.t0 = c.t1;
        c.v0 = c.v1;
        c.more = c.cursor->next(c.t1, c.v1);
    }
}

double RecordingReplay::valueAt(const Channel &c, double t)
{
    // Outside the pair, or when t1 does not lie after t0, the nearest held value is returned.
    // Otherwise the result is linear: with t0 = 0, v0 = 0, t1 = 0.004, v1 = 1 and t = 0.001, it
    // gives 0.25.
    if (!c.more || !(c.t1 > c.t0) || t <= c.t0)
        return c.v0;
    return c.v0 + (c.v1 - c.v0) * (t - c.t0) / (c.t1 - c.t0);
}

LeadSample RecordingReplay::next()
{
    double t = first_ + static_cast<double>(index_) / rate_;
    if (t > last_) {
        // Played to the end: from the beginning again. A channel whose file cannot be read any
        // more plays 0 mV.
        rewind();
        t = first_;
    }
    // index_ is also incremented after a restart, so the following sample lies one period after
    // first_.
    ++index_;
    for (Channel &c : channels_)
        advance(c, t);
    LeadSample s;
    s.ii = valueAt(channels_[0], t);
    s.iii = valueAt(channels_[1], t);
    const double v = valueAt(channels_[2], t);
    // The stored V is turned back into the raw F-C difference. A missing V plays 0 mV.
    s.chest = (s.ii + s.iii) / 3.0 - v;
    return s;
}

} // namespace vitrelsim
