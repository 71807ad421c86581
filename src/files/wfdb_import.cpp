/*
 * Converts a WFDB record into a .cardio file. ImportWfdb opens the record, and ChooseSignals maps
 * record signals to the stored leads II, III and V, either from choices parsed by ParseWfdbLeads
 * or from default signal names. A CardioImportWriter is then fed millivolts one chunk of frames at
 * a time, lead after lead within each chunk. The header's comments become the notes, its record
 * name stands for the patient, and its base date and time give the start. Warnings from the record
 * and a missing lead III end up in the result's Note.
 */
#include "files/wfdb_import.h"

#include "files/cardio_import_writer.h"
#include "files/edf_record.h"
#include "files/wfdb_record.h"
#include "signal/leads.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Seconds of every lead stored at a time: the file stays in time order across the leads, as a
// recording's does, and a day-long record never needs all its millivolts in memory at once.
constexpr double kChunkSeconds = 1;

// These are the only leads a record can be mapped to, and ChannelOfLeadName accepts exactly these.
constexpr int kImportedChannels[] = {LeadII, LeadIII, LeadV};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Matches the name, with letter case ignored, against the short name of each kept lead. Any other
// name gives -1, which ParseWfdbLeads reports as an error.
int ChannelOfLeadName(const std::string &name)
{
    const std::string lower = Lower(name);
    for (int channel : kImportedChannels)
        if (lower == Lower(MString(LeadShortNameText(channel)).ToUtf8()))
            return channel;
    return -1;
}

// Builds a comma-separated list of descriptions for error messages, with "(unnamed)" standing for
// an empty one.
std::string SignalList(const WfdbHeader &header)
{
    std::string list;
    for (const WfdbSignalSpec &s : header.Signals)
        list += (list.empty() ? "" : ", ") + (s.Description.empty() ? std::string("(unnamed)") : s.Description);
    return list;
}

// Returns an empty string for all-blank text.
std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Pairs a signal index in the header with the stored channel that signal feeds.
struct LeadSource {
    int signal;
    int channel;
};

// Picks the record's signal for each lead. False, with `why`, when nothing can be imported.
bool ChooseSignals(const WfdbHeader &header, const std::vector<WfdbLeadChoice> &given, std::vector<LeadSource> &out,
                   std::vector<WfdbLeadChoice> &made, std::string &why)
{
    // The defaults are tried in order, and the skip below makes a found "II" win over "MLII" for
    // lead II. A default missing from the record is passed over, while a missing given choice is
    // an error.
    static const std::vector<WfdbLeadChoice> defaults{{LeadII, "II"}, {LeadII, "MLII"}, {LeadIII, "III"}};
    const bool chosen = !given.empty();
    for (const WfdbLeadChoice &choice : chosen ? given : defaults) {
        if (std::any_of(out.begin(), out.end(), [&](const LeadSource &s) { return s.channel == choice.Channel; }))
            continue; // a default already found for this lead
        const int signal = header.FindSignal(choice.Signal);
        if (signal < 0) {
            if (chosen) {
                why = "the record has no signal named " + choice.Signal + " (it has " + SignalList(header) + ")";
                return false;
            }
            continue;
        }
        const WfdbSignalSpec &spec = header.Signals[static_cast<size_t>(signal)];
        // Applies to given and default choices alike: a signal whose units MillivoltsPerUnit does
        // not know fails the import rather than being stored as if it were millivolts.
        if (!(spec.MillivoltsPerUnit() > 0)) {
            why = "the signal " + spec.Description + " is in " + spec.Units + ", not a voltage";
            return false;
        }
        out.push_back({signal, choice.Channel});
        made.push_back({choice.Channel, spec.Description});
    }
    if (out.empty()) {
        why = "the record has no signal named II, MLII or III (it has " + SignalList(header) +
              "); name the leads' signals with II=NAME,III=NAME";
        return false;
    }
    return true;
}

} // namespace

// Splits the text on commas and parses each item as LEAD=SIGNAL with blanks trimmed. The loop runs
// while at ≤ size, so the piece after a final comma is checked too, which makes "II=MLII," and ""
// fail as not LEAD=SIGNAL. For "II=MLII,V=V5" the items give {LeadII, "MLII"} and {LeadV, "V5"},
// and at ends at size + 1 = 13.
bool ParseWfdbLeads(const std::string &text, std::vector<WfdbLeadChoice> &leads, std::string &why)
{
    leads.clear();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = Trimmed(text.substr(at, comma - at));
        const size_t equals = item.find('=');
        if (equals == std::string::npos) {
            why = "'" + item + "' is not LEAD=SIGNAL";
            return false;
        }
        const std::string lead = Trimmed(item.substr(0, equals));
        const std::string signal = Trimmed(item.substr(equals + 1));
        const int channel = ChannelOfLeadName(lead);
        if (channel < 0) {
            why = "'" + lead + "' is not a lead a record keeps (II, III or V)";
            return false;
        }
        if (signal.empty()) {
            why = "no signal named for lead " + lead;
            return false;
        }
        // Each lead may be named only once, so no stored channel gets two sources.
        if (std::any_of(leads.begin(), leads.end(), [&](const WfdbLeadChoice &c) { return c.Channel == channel; })) {
            why = "lead " + lead + " is named twice";
            return false;
        }
        leads.push_back({channel, signal});
        at = comma + 1;
    }
    return true;
}

// Appends ".cardio" to the header path, so "mitdb/100" gives "mitdb/100.hea.cardio".
MString WfdbImportTarget(const MString &recordPath) { return WfdbRecord::HeaderPath(recordPath) + u".cardio"; }

// The length must exceed 4, so a bare ".hea" does not count as a header path.
bool IsWfdbHeaderPath(const MString &path)
{
    const MString lower = path.LowerCopy();
    return lower.Length() > 4 && lower.Mid(static_cast<int>(lower.Length()) - 4, 4) == u".hea";
}

// Resets result first, so a reused result carries nothing over. The record, the lead choices and
// the frame count are all checked before the writer creates the target.
bool ImportWfdb(const MString &recordPath, const std::vector<WfdbLeadChoice> &leads, const MString &target,
                FileBuffer &view, WfdbImportResult &result)
{
    result = WfdbImportResult{};
    WfdbRecord record;
    if (!record.Open(recordPath, result.Why))
        return false;
    const WfdbHeader &header = record.Header;
    std::vector<LeadSource> sources;
    std::string why;
    if (!ChooseSignals(header, leads, sources, result.Leads, why)) {
        result.Why = MString::FromUtf8(why);
        return false;
    }
    if (record.Frames() <= 0) {
        result.Why = u"the record holds no samples";
        return false;
    }

    // The patient's name is not in a WFDB record: the record's name stands for it, and the
    // header's comments (age, sex, diagnoses, medications) become the notes.
    MString notes;
    // Blank comment lines are dropped, and the rest are trimmed and joined with CRLF.
    for (const std::string &comment : header.Comments) {
        const std::string line = Trimmed(comment);
        if (line.empty())
            continue;
        if (!notes.IsEmpty())
            notes += u"\r\n";
        notes += MString::FromUtf8(line);
    }
    const int64_t start = header.StartTime();
    // Without a usable base date the start is day 0; otherwise the seconds from StartTime are
    // converted to days for the writer.
    const double startDays = start >= 0 ? EdfSecondsToDays(start) : 0;

    result.CardioPath = target;
    CardioImportWriter writer(view);
    if (!writer.Create(target, startDays, MString::FromUtf8(header.RecordName), notes, 0, result.Why))
        return false;
    const int64_t frames = record.Frames();
    // Frames per chunk come from kChunkSeconds, with a minimum of 1: 360 Hz gives 360 frames per
    // chunk, and 0.5 Hz gives 1.
    const int64_t chunk = std::max<int64_t>(1, static_cast<int64_t>(header.Frequency * kChunkSeconds));
    std::vector<double> values, times;
    for (int64_t from = 0; from < frames; from += chunk) {
        const int64_t to = std::min(frames, from + chunk);
        for (const LeadSource &lead : sources) {
            values.clear();
            times.clear();
            for (int64_t f = from; f < to; ++f) {
                // A lead-off or gap sample is left out; the one before it holds until the next.
                if (record.IsInvalid(lead.signal, f))
                    continue;
                values.push_back(record.Millivolts(lead.signal, f));
                // Each time is the frame's own offset in seconds, f / Frequency, so leaving out an
                // invalid sample leaves a gap in the times rather than shifting later samples.
                times.push_back(static_cast<double>(f) / header.Frequency);
            }
            // Store is called even with an empty run when every frame of the chunk is invalid for
            // this lead.
            if (!writer.Store(values.data(), times.data(), values.size(), lead.channel)) {
                result.Why = u"cannot store the samples in the new file";
                return false;
            }
        }
    }
    writer.Finish();
    result.Frames = frames;
    result.Frequency = header.Frequency;
    // Without lead III, only lead II or V is stored.
    if (std::none_of(sources.begin(), sources.end(), [](const LeadSource &s) { return s.channel == LeadIII; }))
        result.Note = u"the record has no lead III, so leads I, aVR, aVL and aVF cannot be derived from it";
    // The record's warning comes first, joined to the lead note with "; " when both exist.
    if (!record.Warning.IsEmpty())
        result.Note = result.Note.IsEmpty() ? record.Warning : record.Warning + u"; " + result.Note;
    return true;
}
