/*
 * Parses the text of a WFDB header into a WfdbHeader and loads it from disk, with number helpers
 * that accept a token only when all of it parses. Parse walks the lines once: '#' lines become
 * comments wherever they stand, the first other line is the record line, and the lines after it,
 * as many as it announces, each go through ParseSignalLine. ParseSignalLine splits a signal line
 * into format, gain, ADC fields and description. Load bounds the file's size before and while
 * reading it and then hands the text to Parse. StartTime turns the base date and time, kept as
 * text, into seconds since 1970 only when asked.
 */
#include "files/wfdb_header.h"

#include "foundation/fileutils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Accepts a base-10 integer only when strtoll consumes every character and reports no range error,
// so "12abc" and "" are refused instead of being read as a prefix or as zero.
bool ParseInt64(const std::string &text, int64_t &value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    value = v;
    return true;
}

// Narrows through the 64-bit parse, so an out-of-range value such as "3000000000" fails rather
// than wrapping.
bool ParseInt(const std::string &text, int &value)
{
    int64_t v = 0;
    if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Applies the same whole-token rule to reals and also refuses "inf" and "nan", which strtod would
// accept, so a parsed gain or frequency is always finite.
bool ParseReal(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Casts to unsigned char before tolower, because passing a negative char, such as a UTF-8 byte, to
// tolower is undefined.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A signal file must lie beside the header: a name with a folder in it could point anywhere.
bool IsPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name != "-" &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// "16", "212x1", "16+512", "212:0"; several samples per frame and skew are refused.
bool ParseFormat(const std::string &token, WfdbSignalSpec &signal, std::string &why)
{
    // Splits the leading digits off as the format number, then strips the suffixes from the right:
    // first the '+' offset, then the ':' skew, then the 'x' count. For "212x1:0+24" the offset is
    // 24, the skew is 0 and there is one sample per frame, which leaves format 212.
    size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
    if (!ParseInt(token.substr(0, digits), signal.Format)) {
        why = "the signal format '" + token + "' is not a number";
        return false;
    }
    std::string rest = token.substr(digits);
    const size_t plus = rest.find('+');
    if (plus != std::string::npos) {
        // A negative offset is refused as well, since Open seeks to it in the signal file.
        if (!ParseInt64(rest.substr(plus + 1), signal.ByteOffset) || signal.ByteOffset < 0) {
            why = "the byte offset in '" + token + "' is not a count";
            return false;
        }
        rest.resize(plus);
    }
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        int skew = 0;
        if (!ParseInt(rest.substr(colon + 1), skew)) {
            why = "the skew in '" + token + "' is not a number";
            return false;
        }
        // An explicit skew of 0 is taken as no skew at all.
        if (skew != 0) {
            why = "signals with a skew are not supported";
            return false;
        }
        rest.resize(colon);
    }
    // Whatever is left must be 'x' followed by a positive count, and only 1 passes. Every frame
    // therefore holds exactly one sample of this signal, which the round-robin dealing of samples
    // in WfdbRecord::Open relies on.
    if (!rest.empty()) {
        int perFrame = 0;
        if (rest[0] != 'x' || !ParseInt(rest.substr(1), perFrame) || perFrame < 1) {
            why = "the signal format '" + token + "' is not a number";
            return false;
        }
        if (perFrame != 1) {
            why = "signals with several samples per frame are not supported";
            return false;
        }
    }
    // Only these three formats have a decoder in SampleDecoder, so any other number fails here
    // rather than when the samples are read.
    if (signal.Format != 16 && signal.Format != 212 && signal.Format != 80) {
        why = "signal format " + std::to_string(signal.Format) + " is not supported (16, 212 and 80 are)";
        return false;
    }
    return true;
}

// "200", "200(1024)", "1206(2)/mV", "200/uV".
bool ParseGain(const std::string &token, WfdbSignalSpec &signal, bool &hasBaseline, std::string &why)
{
    // Peels the token from the right: the '/units' part first, then a '(baseline)' that must end
    // the remaining text, then the gain. For example, "1206(2)/mV" gives units mV, baseline 2 and
    // gain 1206.
    std::string text = token;
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        signal.Units = text.substr(slash + 1);
        text.resize(slash);
    }
    const size_t open = text.find('(');
    if (open != std::string::npos) {
        const size_t close = text.find(')', open);
        int baseline = 0;
        // The ')' must be the last character, so "200(5)x" fails. When ')' is missing, find
        // returns npos, which never equals size - 1, so an unclosed "200(5" fails too.
        if (close != text.size() - 1 || !ParseInt(text.substr(open + 1, close - open - 1), baseline)) {
            why = "the baseline in '" + token + "' is not a number";
            return false;
        }
        signal.Baseline = baseline;
        hasBaseline = true;
        text.resize(open);
    }
    if (!ParseReal(text, signal.Gain)) {
        why = "the gain '" + token + "' is not a number";
        return false;
    }
    // A zero gain would divide every sample by zero in ToPhysical, so it takes the default of 200.
    if (signal.Gain == 0)
        signal.Gain = 200;
    return true;
}

bool ParseSignalLine(const std::string &line, WfdbSignalSpec &signal, std::string &why)
{
    // Fields are positional and separated by whitespace. The file name and format are required;
    // each later field is optional, but it is present only when all fields before it are, so
    // reading stops at the first missing one.
    std::istringstream in(line);
    std::string format;
    if (!(in >> signal.FileName >> format)) {
        why = "it has no file name and format";
        return false;
    }
    if (!IsPlainFileName(signal.FileName)) {
        why = "the signal file '" + signal.FileName + "' is not a plain file name beside the header";
        return false;
    }
    if (!ParseFormat(format, signal, why))
        return false;

    bool hasBaseline = false;
    std::string token;
    if (in >> token && !ParseGain(token, signal, hasBaseline, why))
        return false;
    // The four integer fields follow the gain in this fixed order. HasChecksum is set only when
    // the fourth field is actually present, so a checksum of 0 read from the header is told apart
    // from no checksum.
    int *const numbers[] = {&signal.AdcResolution, &signal.AdcZero, &signal.InitialValue, &signal.Checksum};
    const char *const names[] = {"ADC resolution", "ADC zero", "initial value", "checksum"};
    for (int i = 0; i < 4; ++i) {
        if (!(in >> token))
            break;
        if (!ParseInt(token, *numbers[i])) {
            why = std::string("the ") + names[i] + " '" + token + "' is not a number";
            return false;
        }
        if (i == 3)
            signal.HasChecksum = true;
    }
    // The token read here is discarded. The description is the remainder of the line with its
    // leading blanks removed, so it may itself contain spaces.
    if (in >> token) { // block size, then the description: the rest of the line
        std::getline(in, signal.Description);
        const size_t first = signal.Description.find_first_not_of(" \t");
        signal.Description = first == std::string::npos ? std::string() : signal.Description.substr(first);
    }
    // Without a '(baseline)' in the gain, physical zero is the ADC zero. This has to wait until
    // the ADC fields after the gain have been parsed.
    if (!hasBaseline)
        signal.Baseline = signal.AdcZero;
    return true;
}

} // namespace

// Compares the units with letter case ignored, so "MV" and "mV" both give 1. Any unit not listed
// gives 0, which ChooseSignals treats as not a voltage.
double WfdbSignalSpec::MillivoltsPerUnit() const
{
    const std::string units = Lower(Units);
    if (units == "mv")
        return 1;
    if (units == "uv" || units == "\xce\xbcv" || units == "\xc2\xb5v")
        return 0.001;
    if (units == "v")
        return 1000;
    return 0;
}

// Starts from a fresh WfdbHeader so that no field of an earlier parse survives. signalCount stays
// -1 until the record line is met, which is how the loop tells the record line from the signal
// lines.
bool WfdbHeader::Parse(const std::string &text, MString &why)
{
    *this = WfdbHeader();
    why = MString();
    int lineNumber = 0;
    // Each failure is prefixed with the current 1-based line number, counting blank and comment
    // lines. The lambda returns false so that callers can write "return fail(...)".
    auto fail = [&why, &lineNumber](const std::string &reason) {
        why = MString::FromUtf8("line " + std::to_string(lineNumber) + " of the header: " + reason);
        return false;
    };

    std::istringstream in(text);
    std::string line;
    int signalCount = -1;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Strips a trailing '\r' so that headers with CRLF line ends parse the same as LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        if (line[first] == '#') {
            Comments.push_back(line.substr(first + 1));
            continue;
        }
        if (signalCount < 0) {
            std::istringstream record(line);
            std::string count, frequency, samples;
            if (!(record >> RecordName >> count))
                return fail("the record line needs a name and a signal count");
            // A record name containing '/' is the form used for multi-segment records.
            if (RecordName.find('/') != std::string::npos)
                return fail("records of several segments are not supported");
            if (!ParseInt(count, signalCount) || signalCount < 0)
                return fail("the signal count '" + count + "' is not a count");
            if (signalCount == 0)
                return fail("the record has no signals");
            if (signalCount > kMaxSignals)
                return fail("the record has " + count + " signals, more than the " + std::to_string(kMaxSignals) +
                            " a record may have here");
            // The frequency and the sample count are optional; when a field is absent, the class
            // defaults of 250 Hz and 0 frames remain.
            if (record >> frequency) {
                // "360/1(0)": the counter frequency after the slash is not needed.
                const std::string framesPerSecond = frequency.substr(0, frequency.find('/'));
                // Only the text before '/' is parsed. A rate not above zero or above kMaxFrequency
                // fails.
                if (!ParseReal(framesPerSecond, Frequency) || Frequency <= 0 || Frequency > kMaxFrequency)
                    return fail("the sampling frequency '" + frequency + "' is not a rate in hertz");
            }
            if (record >> samples && (!ParseInt64(samples, SampleCount) || SampleCount < 0))
                return fail("the sample count '" + samples + "' is not a count");
            // The base time and date are kept as unchecked text, and a missing one leaves its
            // string empty; StartTime validates them only when called.
            record >> BaseTime >> BaseDate;
            continue;
        }
        if (static_cast<int>(Signals.size()) == signalCount)
            continue; // lines after the signals carry nothing we use
        WfdbSignalSpec signal;
        std::string reason;
        // The line is passed without its leading blanks. The signal number in a failure message is
        // 1-based.
        if (!ParseSignalLine(line.substr(first), signal, reason))
            return fail("signal " + std::to_string(Signals.size() + 1) + ": " + reason);
        // Two signals in one file must share a format, because Open decodes each file once using
        // the format of its first signal.
        for (const WfdbSignalSpec &earlier : Signals)
            if (earlier.FileName == signal.FileName && earlier.Format != signal.Format)
                return fail("signal " + std::to_string(Signals.size() + 1) + " shares the file '" + signal.FileName +
                            "' with another format");
        Signals.push_back(std::move(signal));
    }
    // Reached when the text held only blank or comment lines; no single line is at fault, so the
    // message carries no line number.
    if (signalCount < 0) {
        why = u"the header has no record line";
        return false;
    }
    if (static_cast<int>(Signals.size()) != signalCount) {
        why = MString::FromUtf8("the header announces " + std::to_string(signalCount) + " signals but describes " +
                                std::to_string(Signals.size()));
        return false;
    }
    return true;
}

// Checks existence, folders and size with stat before opening the file. It then reads in 4096-byte
// pieces and checks the size again, because the file can grow between the stat and the reads.
bool WfdbHeader::Load(const MString &path, MString &why)
{
    struct stat info {};
    const std::string native = NativePath(path).ToUtf8();
    if (::stat(native.c_str(), &info) != 0) {
        why = u"the header file does not exist";
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        why = u"the header path is a folder, not a file";
        return false;
    }
    if (info.st_size > kMaxHeaderBytes) {
        why = MString::FromUtf8("the header file is " + std::to_string(info.st_size) + " bytes, more than the " +
                                std::to_string(kMaxHeaderBytes) + " a header may have");
        return false;
    }
    FileHandle file(OpenForReading(path));
    if (!file) {
        why = u"the header file cannot be opened for reading";
        return false;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0) {
            why = u"the header file cannot be read";
            return false;
        }
        if (got == 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
        if (static_cast<int64_t>(text.size()) > kMaxHeaderBytes) {
            why = u"the header file grew beyond the size a header may have";
            return false;
        }
    }
    return Parse(text, why);
}

// A linear search over lowercased descriptions. If two signals are described "II" and "ii", the
// lower index wins.
int WfdbHeader::FindSignal(const std::string &name) const
{
    const std::string wanted = Lower(name);
    for (size_t i = 0; i < Signals.size(); ++i)
        if (Lower(Signals[i].Description) == wanted)
            return static_cast<int>(i);
    return -1;
}

// Returns -1 unless BaseDate reads as day/month/year with day in 1..31, month in 1..12 and year in
// 1..9999, separated by '/'.
int64_t WfdbHeader::StartTime() const
{
    int day = 0, month = 0, year = 0;
    char s1 = 0, s2 = 0;
    std::istringstream date(BaseDate);
    if (BaseDate.empty() || !(date >> day >> s1 >> month >> s2 >> year) || s1 != '/' || s2 != '/' || day < 1 ||
        day > 31 || month < 1 || month > 12 || year < 1 || year > 9999)
        return -1;
    double seconds = 0;
    if (!BaseTime.empty()) {
        // "hh:mm:ss.sss", "mm:ss" or "ss": fields from the right are seconds, minutes, hours.
        std::istringstream time(BaseTime);
        std::string field;
        std::vector<double> fields;
        while (std::getline(time, field, ':')) {
            double v = 0;
            if (!ParseReal(field, v) || v < 0)
                return -1;
            fields.push_back(v);
        }
        if (fields.empty() || fields.size() > 3)
            return -1;
        // The scale grows by 60 from the rightmost field: "10:30" gives 30 + 10×60 = 630 seconds,
        // and "1:02:03.5" gives 3.5 + 120 + 3600 = 3723.5.
        double scale = 1;
        for (auto it = fields.rbegin(); it != fields.rend(); ++it, scale *= 60)
            seconds += *it * scale;
    }
    // Days from the civil date (proleptic Gregorian), no time zone.
    const int y = year - (month <= 2 ? 1 : 0);
    // Days are counted from 1 March of year 0 in 400-year eras of 146097 days, with January and
    // February counted in the previous year so that leap days fall at the end of a year; 719468
    // moves the origin to 1 January 1970. For 1/1/1970: y = 1969, era = 4, yoe = 369, doy = 306,
    // doe = 135080, and days = 584388 + 135080 − 719468 = 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    // The fraction of a second is truncated.
    return days * 86400 + static_cast<int64_t>(seconds);
}
