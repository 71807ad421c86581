/*
 * Reads and writes EDF headers and their fixed-size data records, plus the date, number and text
 * conversions they need. ReadHeader parses the 256-byte fixed part, then 256 bytes per signal laid
 * out field by field across all signals, and checks each value before replacing Signals. It must
 * run before ReadDataRecord, whose record size DataRecordBytes derives from each signal's
 * SamplesPerRecord. WriteHeader and WriteDataRecord take the reverse path, emitting fixed-width
 * space-padded ASCII fields and little-endian 16-bit samples. Start is kept as seconds since
 * 1970-01-01, and EdfSecondsToDays turns it into the day count used elsewhere.
 */
#include "files/edf_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Field widths of the fixed part, in file order.
constexpr int kVersionWidth = 8;
// With the version width, these fixed-part widths sum to 256, which is kFixedHeaderBytes;
// ReadHeader reads that many bytes at once and slices them in this order.
constexpr int kPatientWidth = 80;
constexpr int kRecordingWidth = 80;
constexpr int kDateWidth = 8;
constexpr int kTimeWidth = 8;
constexpr int kHeaderBytesWidth = 8;
constexpr int kReservedWidth = 44;
constexpr int kDataRecordsWidth = 8;
constexpr int kDurationWidth = 8;
constexpr int kSignalCountWidth = 4;

// Field widths of the per-signal part; each group holds the field of every signal in turn.
constexpr int kLabelWidth = 16;
// The per-signal widths also sum to 256 (16+80+8+8+8+8+8+80+8+32), which is why ReadHeader reads
// kFixedHeaderBytes per signal.
constexpr int kTransducerWidth = 80;
constexpr int kDimensionWidth = 8;
constexpr int kNumberWidth = 8;
constexpr int kPrefilterWidth = 80;
constexpr int kSignalReservedWidth = 32;

// Label of the signal that carries annotation text rather than samples; DataRecordOnset looks it
// up by this exact trimmed label.
constexpr std::string_view kAnnotationsLabel = "EDF Annotations";

// NUL counts as blank, so fields padded with zero bytes trim like space-padded ones.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string_view TrimField(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

MString TextOf(std::string_view field)
{
    // A field of only blanks becomes an empty MString.
    const std::string_view t = TrimField(field);
    return MString(std::string(t));
}

// A whole decimal number and nothing else.
bool ParseInteger(std::string_view field, int64_t &value)
{
    std::string_view s = TrimField(field);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    // The leading '+' was dropped above and '-' is left for from_chars. The whole trimmed field
    // must be consumed, so "12" passes while "12x", "1.5" or an empty field fail.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// A finite decimal number; some writers put a comma for the point.
bool ParseReal(std::string_view field, double &value)
{
    // Works on a copy so the comma can be replaced in place: "1,5" reads as 1.5. Infinity and NaN
    // spellings may parse but are refused by the isfinite check.
    std::string s(TrimField(field));
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

// Two digits at `at`, or -1.
int TwoDigits(std::string_view s, size_t at)
{
    // Checks the bounds before touching the characters, so a short field gives -1 instead of
    // reading past its end.
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9')
        return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// "aa.bb.cc" into three numbers.
bool ParseTriple(std::string_view field, int &a, int &b, int &c)
{
    const std::string_view s = TrimField(field);
    // The trimmed field must be exactly eight characters with dots at positions 2 and 5, e.g.
    // "05.03.24" gives 5, 3, 24. A non-digit in any pair makes that part -1 and the whole parse
    // fail.
    if (s.size() != 8 || s[2] != '.' || s[5] != '.')
        return false;
    a = TwoDigits(s, 0);
    b = TwoDigits(s, 3);
    c = TwoDigits(s, 6);
    return a >= 0 && b >= 0 && c >= 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Expects month 1..12, which ReadHeader checks first. February gives 29 in 2000 and 28 in
    // 1900.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Counts years from March, so the leap day falls at the end of a year. For 1970-01-01 the year
    // becomes 1969 and the day 306 of that March-based year, and the result is 0.
    y -= m <= 2;
    // Floors the era for negative years, because C++ division truncates toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int &year, int &month, int &day)
{
    // Inverse of DaysFromCivil on the same March-based year: day 0 comes back as 1970-01-01 and
    // day -1 as 1969-12-31.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// A field of the header: printable ASCII only (anything else would make the file unreadable for
// other programs), cut to its width and padded with spaces.
void PutField(std::string &out, const MString &text, int width)
{
    const std::u16string_view t = text.View();
    const size_t n = std::min(t.size(), static_cast<size_t>(width));
    for (size_t i = 0; i < n; ++i)
        out += t[i] >= 32 && t[i] < 127 ? static_cast<char>(t[i]) : '.';
    // Pads with spaces to exactly `width` bytes; the fixed layout needs every field at full width,
    // and longer text is cut.
    out.append(static_cast<size_t>(width) - n, ' ');
}

void PutAscii(std::string &out, std::string_view text, int width)
{
    // Same as PutField for byte text: out-of-range bytes become '.', then the field is cut and
    // padded.
    const size_t n = std::min(text.size(), static_cast<size_t>(width));
    for (size_t i = 0; i < n; ++i)
        out += text[i] >= 32 && text[i] < 127 ? text[i] : '.';
    out.append(static_cast<size_t>(width) - n, ' ');
}

// A number in at most `width` characters, without a fraction when it has none.
std::string NumberText(double value, int width)
{
    char buffer[64];
    // Whole values below 1e15 in magnitude are printed as integers, e.g. 1000.0 as "1000"; the
    // bound keeps the int64 cast defined.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
        return std::string(buffer, r.ptr);
    }
    // Shortest text that reads back as the value; fewer digits when it does not fit.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, r.ptr);
    // Drops one significant digit at a time until the text fits. For example, 0.123456789 at width
    // 8 is first "0.123456789" (11 characters), and precision 6 then gives "0.123457", which fits.
    for (int precision = width - 2; static_cast<int>(text.size()) > width && precision > 0; --precision) {
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        text.assign(buffer, r.ptr);
    }
    return text;
}

std::string Padded2(int v)
{
    // Keeps the last two decimal digits, so year 2024 passed as 2024 % 100 shows as "24" and 5
    // shows as "05".
    const char text[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
    return text;
}

} // namespace

int64_t EdfCivilSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // Seconds since 1970-01-01 00:00:00 with no time zone applied, e.g. 1970-01-02 00:00:10 gives
    // 86410.
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

void EdfCivilFromSeconds(int64_t seconds, int &year, int &month, int &day, int &hour, int &minute, int &second)
{
    // Division truncates toward zero, so a negative remainder is moved into the previous day: -1 s
    // becomes day -1 with 86399 s, which is 1969-12-31 23:59:59.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilFromDays(days, year, month, day);
    hour = static_cast<int>(rest / 3600);
    minute = static_cast<int>(rest / 60 % 60);
    second = static_cast<int>(rest % 60);
}

// Maps seconds since 1970-01-01 to fractional days on a scale where that date is day 25569, so
// 86400 s gives 25570.
double EdfSecondsToDays(int64_t seconds) { return static_cast<double>(seconds) / 86400.0 + 25569.0; }

int64_t EdfDaysToSeconds(double days)
{
    // Non-finite input gives 0, which is 1970-01-01.
    if (!std::isfinite(days))
        return 0;
    // Days 1..9999 years wide at most; the clamp keeps the conversion defined.
    const double seconds = std::clamp((days - 25569.0) * 86400.0, -1e14, 1e14);
    // Rounds to the nearest whole second, e.g. 25570.5 days gives 129600.
    return static_cast<int64_t>(std::floor(seconds + 0.5));
}

MString EdfTransliterate(const MString &name)
{
    // а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я; ъ and ь have no spelling.
    static constexpr std::array<const char *, 32> kLower = {
        "a", "b", "v", "g", "d", "e", "j", "z", "i", "y", "k",  "l",  "m",  "n", "o",  "p",
        "r", "s", "t", "y", "f", "h", "c", "ch", "sh", "sh", nullptr, "u", nullptr, "e", "ju", "ja"};
    MString out;
    for (const char16_t c : name.View()) {
        if (c < 128) {
            // Control characters would break the header's plain-text form.
            out += c >= 32 && c != 127 ? c : u'.';
            continue;
        }
        // Both cases share one table, indexed by the offset from the first letter of each range.
        // Lowercase ё is handled on its own; uppercase Ё, other scripts and the two empty table
        // slots all become '.'.
        const char *latin = nullptr;
        bool upper = false;
        if (c >= u'а' && c <= u'я') {
            latin = kLower[c - u'а'];
        } else if (c >= u'А' && c <= u'Я') {
            latin = kLower[c - u'А'];
            upper = true;
        } else if (c == u'ё') {
            latin = "e";
        }
        if (!latin) {
            out += u'.';
            continue;
        }
        for (const char *p = latin; *p; ++p)
            out += static_cast<char16_t>(upper ? *p - 'a' + 'A' : *p);
    }
    return out;
}

bool EdfPlusRecord::ReadHeader(MBaseStream &in, MString &why)
{
    // Signals and the counters are cleared first, so after a failed parse no signals remain and
    // ReadDataRecord refuses to read.
    Signals.clear();
    RecordsDelivered = 0;
    SamplesDelivered = 0;
    why = MString();
    // Every failure returns through fail, which stores the reason in `why`; a success leaves `why`
    // empty.
    auto fail = [&why](const std::string &reason) {
        why = MString::FromUtf8(reason);
        return false;
    };

    char fixed[kFixedHeaderBytes];
    // A stream shorter than the 256-byte fixed part stops here.
    if (!mstreamio::ReadExact(in, fixed, kFixedHeaderBytes))
        return fail("the file is shorter than an EDF header (256 bytes)");
    std::string_view rest(fixed, kFixedHeaderBytes);
    // Slices each field off the front of `rest`, so the take calls below must stay in the file's
    // field order.
    auto take = [&rest](int width) {
        const std::string_view field = rest.substr(0, static_cast<size_t>(width));
        rest.remove_prefix(static_cast<size_t>(width));
        return field;
    };
    const std::string_view version = take(kVersionWidth);
    const std::string_view patient = take(kPatientWidth);
    const std::string_view recording = take(kRecordingWidth);
    const std::string_view date = take(kDateWidth);
    const std::string_view time = take(kTimeWidth);
    const std::string_view headerBytes = take(kHeaderBytesWidth);
    const std::string_view reserved = take(kReservedWidth);
    const std::string_view dataRecords = take(kDataRecordsWidth);
    const std::string_view duration = take(kDurationWidth);
    const std::string_view signalCount = take(kSignalCountWidth);

    int64_t number = 0;
    // The version must be a nonnegative whole number that fits an int.
    if (!ParseInteger(version, number) || number < 0 || number > INT_MAX)
        return fail("the version field is not a number (not an EDF file)");
    Version = static_cast<int>(number);
    Patient = TextOf(patient);
    Recording = TextOf(recording);

    int day, month, yy, hour, minute, second;
    if (!ParseTriple(date, day, month, yy))
        return fail("the start date \"" + std::string(date) + "\" is not dd.mm.yy");
    // Two-digit years: 85..99 are the 1900s, the rest this century (the format's own clipping).
    const int year = yy >= 85 ? 1900 + yy : 2000 + yy;
    // The day range depends on both year and month: "29.02.23" fails, while "29.02.24" (2024)
    // passes.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return fail("the start date \"" + std::string(date) + "\" is not a date");
    if (!ParseTriple(time, hour, minute, second) || hour > 23 || minute > 59 || second > 59)
        return fail("the start time \"" + std::string(time) + "\" is not hh.mm.ss");
    Start = EdfCivilSeconds(year, month, day, hour, minute, second);

    int64_t declaredHeaderBytes = 0;
    // Only the minimum is checked here; the exact size is tested once the signal count is known.
    if (!ParseInteger(headerBytes, declaredHeaderBytes) || declaredHeaderBytes < kFixedHeaderBytes)
        return fail("the header size \"" + std::string(headerBytes) + "\" is below 256");
    Reserved = TextOf(reserved);
    // A nonblank reserved field must contain "EDF" somewhere, e.g. "EDF+C" or "EDF+D"; a blank one
    // is accepted.
    if (!Reserved.IsEmpty() && Reserved.Find(MString(u"EDF")) < 0)
        return fail("the reserved field \"" + Reserved.ToUtf8() + "\" is not an EDF kind");
    // -1 is allowed and means the count is unknown; ReadDataRecord then reads until too few bytes
    // remain.
    if (!ParseInteger(dataRecords, DataRecords) || DataRecords < -1)
        return fail("the number of data records \"" + std::string(dataRecords) + "\" is not a count");
    // The duration later divides sample counts in the samples parser, so it must be at least
    // kMinRecordDuration.
    if (!ParseReal(duration, RecordDuration) || RecordDuration < kMinRecordDuration)
        return fail("the data record duration \"" + std::string(duration) + "\" is below 0.001 s");
    int64_t ns = 0;
    if (!ParseInteger(signalCount, ns) || ns < kMinSignals || ns > kMaxSignals)
        return fail("the number of signals \"" + std::string(signalCount) + "\" is outside 2..20");
    // Each signal adds 256 header bytes, so a file with 2 signals must declare 768.
    if (declaredHeaderBytes != kFixedHeaderBytes * (ns + 1))
        return fail("the header size " + std::to_string(declaredHeaderBytes) + " does not match its " +
                    std::to_string(ns) + " signals");

    const size_t count = static_cast<size_t>(ns);
    // All per-signal fields are read at once, 256 bytes per signal.
    std::string bytes(count * (kFixedHeaderBytes), '\0');
    if (!mstreamio::ReadExact(in, bytes.data(), static_cast<int64_t>(bytes.size())))
        return fail("the file ends inside the signal headers");
    std::string_view fields(bytes);
    // Applies one field parser to each signal in turn and moves `fields` on by one width per
    // signal, so the group calls below must follow the file's field order. The first parser that
    // fails stops the whole parse.
    auto group = [&fields, count](int width, auto &&apply) {
        for (size_t i = 0; i < count; ++i) {
            if (!apply(i, fields.substr(0, static_cast<size_t>(width))))
                return false;
            fields.remove_prefix(static_cast<size_t>(width));
        }
        return true;
    };

    std::vector<EdfPlusSignal> signals(count);
    std::string bad;
    // text, real and digital build parsers from a member pointer, so one lambda fills the same
    // member of every signal.
    auto text = [&signals](MString EdfPlusSignal::*member) {
        return [&signals, member](size_t i, std::string_view f) {
            signals[i].*member = TextOf(f);
            return true;
        };
    };
    // real and digital put the failing signal's 1-based number into `bad`, which the combined
    // group check hands to fail.
    auto real = [&signals, &bad](double EdfPlusSignal::*member, const char *what) {
        return [&signals, &bad, member, what](size_t i, std::string_view f) {
            if (ParseReal(f, signals[i].*member))
                return true;
            bad = std::string("the ") + what + " of signal " + std::to_string(i + 1) + " is not a number";
            return false;
        };
    };
    auto digital = [&signals, &bad](int16_t EdfPlusSignal::*member, const char *what) {
        return [&signals, &bad, member, what](size_t i, std::string_view f) {
            int64_t v = 0;
            // Digital limits must fit int16, the type each sample is stored in.
            if (ParseInteger(f, v) && v >= INT16_MIN && v <= INT16_MAX) {
                signals[i].*member = static_cast<int16_t>(v);
                return true;
            }
            bad = std::string("the ") + what + " of signal " + std::to_string(i + 1) + " is not a 16-bit number";
            return false;
        };
    };
    const double recordDuration = RecordDuration;
    auto samples = [&signals, &bad, recordDuration](size_t i, std::string_view f) {
        int64_t v = 0;
        if (!ParseInteger(f, v) || v < 1) {
            bad = "the samples per record of signal " + std::to_string(i + 1) + " are not a count";
            return false;
        }
        if (v > kMaxSamplesPerRecord) {
            bad = "the samples per record of signal " + std::to_string(i + 1) + " (" + std::to_string(v) +
                  ") are beyond the limit of " + std::to_string(kMaxSamplesPerRecord);
            return false;
        }
        signals[i].SamplesPerRecord = static_cast<int>(v);
        // The rate is rounded to the nearest whole number and capped at 1e9: 500 samples in a 2 s
        // record give 250, and 1 sample in 0.3 s gives 3.
        signals[i].SamplesPerSecond =
            static_cast<int>(std::min(std::trunc(static_cast<double>(v) / recordDuration + 0.5), 1e9));
        return true;
    };
    // The reserved per-signal field is consumed but not kept.
    auto skip = [](size_t, std::string_view) { return true; };

    // A failure here can only come from real, digital or samples, and each of them has already
    // filled `bad`.
    if (!group(kLabelWidth, text(&EdfPlusSignal::Label)) ||
        !group(kTransducerWidth, text(&EdfPlusSignal::Transducer)) ||
        !group(kDimensionWidth, text(&EdfPlusSignal::PhysicalDimension)) ||
        !group(kNumberWidth, real(&EdfPlusSignal::PhysicalMin, "physical minimum")) ||
        !group(kNumberWidth, real(&EdfPlusSignal::PhysicalMax, "physical maximum")) ||
        !group(kNumberWidth, digital(&EdfPlusSignal::DigitalMin, "digital minimum")) ||
        !group(kNumberWidth, digital(&EdfPlusSignal::DigitalMax, "digital maximum")) ||
        !group(kPrefilterWidth, text(&EdfPlusSignal::Prefiltering)) || !group(kNumberWidth, samples) ||
        !group(kSignalReservedWidth, skip))
        return fail(bad);

    for (size_t i = 0; i < count; ++i) {
        const EdfPlusSignal &s = signals[i];
        // Either would make the scale divide by zero.
        if (s.DigitalMin >= s.DigitalMax)
            return fail("the digital minimum of signal " + std::to_string(i + 1) + " is not below its maximum");
        if (s.PhysicalMin == s.PhysicalMax)
            return fail("the physical minimum of signal " + std::to_string(i + 1) + " equals its maximum");
    }
    // Signals is replaced only after every check has passed.
    Signals = std::move(signals);
    return true;
}

int64_t EdfPlusRecord::DataRecordBytes() const
{
    // Two bytes per sample of every signal, e.g. signals of 500 and 250 samples per record make
    // 1500 bytes; negative counts count as zero.
    int64_t total = 0;
    for (const EdfPlusSignal &s : Signals)
        total += 2 * static_cast<int64_t>(std::max(s.SamplesPerRecord, 0));
    return total;
}

bool EdfPlusRecord::ReadDataRecord(MBaseStream &in)
{
    // Stops at the declared count when it is known; with -1 only the byte check below ends the
    // reading.
    if (Signals.empty() || (DataRecords >= 0 && RecordsDelivered >= DataRecords))
        return false;
    const int64_t bytes = DataRecordBytes();
    // A damaged count must not size a buffer: the bytes have to be there first.
    const int64_t position = in.GetPosition();
    const int64_t size = in.GetSize();
    // A partial record at the end of the stream is left unread, and an empty signal list or
    // zero-size record reads nothing.
    if (bytes <= 0 || position < 0 || size - position < bytes)
        return false;
    // scratch_ is reused from record to record and shared with WriteDataRecord.
    scratch_.resize(static_cast<size_t>(bytes));
    if (!mstreamio::ReadExact(in, scratch_.data(), bytes))
        return false;
    const uint8_t *p = scratch_.data();
    for (EdfPlusSignal &s : Signals) {
        const size_t n = static_cast<size_t>(s.SamplesPerRecord);
        s.Samples.resize(n);
        // EDF samples are little-endian 16-bit. On a little-endian machine the bytes are copied
        // directly; otherwise each pair is assembled low byte first.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(s.Samples.data(), p, 2 * n);
        } else {
            for (size_t i = 0; i < n; ++i)
                s.Samples[i] = static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8);
        }
        p += 2 * n;
        // SamplesDelivered totals the samples of all signals, not of one.
        SamplesDelivered += static_cast<int64_t>(n);
    }
    ++RecordsDelivered;
    return true;
}

bool EdfPlusRecord::WriteHeader(MBaseStream &out) const
{
    std::string h;
    h.reserve(static_cast<size_t>(HeaderBytes()));
    int year, month, day, hour, minute, second;
    // Start is turned back into civil date and time and written as dd.mm.yy and hh.mm.ss. Only the
    // last two digits of the year survive, and ReadHeader maps them back into 1985..2084.
    EdfCivilFromSeconds(Start, year, month, day, hour, minute, second);

    PutAscii(h, std::to_string(Version), kVersionWidth);
    PutField(h, Patient, kPatientWidth);
    PutField(h, Recording, kRecordingWidth);
    PutAscii(h, Padded2(day) + "." + Padded2(month) + "." + Padded2(year % 100), kDateWidth);
    PutAscii(h, Padded2(hour) + "." + Padded2(minute) + "." + Padded2(second), kTimeWidth);
    PutAscii(h, std::to_string(HeaderBytes()), kHeaderBytesWidth);
    PutField(h, Reserved, kReservedWidth);
    PutAscii(h, std::to_string(DataRecords), kDataRecordsWidth);
    // A whole number of seconds keeps its point ("1.0") so no reader takes it for a count.
    const std::string duration = NumberText(RecordDuration, kDurationWidth);
    // 1 becomes "1.0" and 0.5 stays "0.5"; ".0" is added only while two more characters still fit
    // the width.
    PutAscii(h, duration.find('.') == std::string::npos && duration.size() + 2 <= kDurationWidth ? duration + ".0" : duration,
             kDurationWidth);
    PutAscii(h, std::to_string(Signals.size()), kSignalCountWidth);
    // Per-signal fields are written one field at a time across all signals, the same grouped order
    // ReadHeader parses.
    for (const EdfPlusSignal &s : Signals)
        PutField(h, s.Label, kLabelWidth);
    for (const EdfPlusSignal &s : Signals)
        PutField(h, s.Transducer, kTransducerWidth);
    for (const EdfPlusSignal &s : Signals)
        PutField(h, s.PhysicalDimension, kDimensionWidth);
    for (const EdfPlusSignal &s : Signals)
        PutAscii(h, NumberText(s.PhysicalMin, kNumberWidth), kNumberWidth);
    for (const EdfPlusSignal &s : Signals)
        PutAscii(h, NumberText(s.PhysicalMax, kNumberWidth), kNumberWidth);
    for (const EdfPlusSignal &s : Signals)
        PutAscii(h, std::to_string(s.DigitalMin), kNumberWidth);
    for (const EdfPlusSignal &s : Signals)
        PutAscii(h, std::to_string(s.DigitalMax), kNumberWidth);
    for (const EdfPlusSignal &s : Signals)
        PutField(h, s.Prefiltering, kPrefilterWidth);
    for (const EdfPlusSignal &s : Signals)
        PutAscii(h, std::to_string(s.SamplesPerRecord), kNumberWidth);
    // The reserved per-signal field is written as blanks.
    for (size_t i = 0; i < Signals.size(); ++i)
        h.append(kSignalReservedWidth, ' ');
    return out.Write(h.data(), static_cast<int64_t>(h.size()));
}

bool EdfPlusRecord::WriteDataRecord(MBaseStream &out)
{
    const int64_t bytes = DataRecordBytes();
    if (bytes <= 0)
        return false;
    // The buffer is zero-filled first, so a signal with fewer Samples than SamplesPerRecord is
    // padded with zeros, and samples beyond that count are left out.
    scratch_.assign(static_cast<size_t>(bytes), 0);
    uint8_t *p = scratch_.data();
    for (const EdfPlusSignal &s : Signals) {
        const size_t n = static_cast<size_t>(s.SamplesPerRecord);
        const size_t have = std::min(n, s.Samples.size());
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, s.Samples.data(), 2 * have);
        } else {
            for (size_t i = 0; i < have; ++i) {
                p[2 * i] = static_cast<uint8_t>(s.Samples[i]);
                p[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s.Samples[i]) >> 8);
            }
        }
        // Advances by the full SamplesPerRecord, so each signal starts at its fixed offset in the
        // record.
        p += 2 * n;
    }
    // Writes exactly DataRecordBytes, even when some samples were missing.
    return out.Write(scratch_.data(), bytes);
}

int EdfPlusRecord::FindSignal(const MString &label) const
{
    // Compares with the trimmed label exactly. The first match wins, and -1 means no match.
    for (size_t i = 0; i < Signals.size(); ++i)
        if (Signals[i].Label == label)
            return static_cast<int>(i);
    return -1;
}

// True only when Reserved starts with "EDF+D"; Reserved was trimmed when read.
bool EdfPlusRecord::IsDiscontinuous() const { return Reserved.Find(MString(u"EDF+D")) == 0; }

bool EdfPlusRecord::DataRecordOnset(double &seconds) const
{
    const int index = FindSignal(MString(std::string(kAnnotationsLabel)));
    // With no annotation signal there is no onset, and the caller keeps its own timing.
    if (index < 0)
        return false;
    const std::vector<int16_t> &samples = Signals[static_cast<size_t>(index)].Samples;
    // The annotation signal carries bytes; the first annotation list starts with the onset of
    // the record, "+12.5" followed by 0x14.
    std::string onset;
    // Collects at most 32 bytes before the 0x14 separator.
    for (size_t i = 0; i < 2 * samples.size() && onset.size() < 32; ++i) {
        // Each 16-bit sample holds two bytes, low byte first, so byte i is the low or high half of
        // sample i/2.
        const char c = static_cast<char>(static_cast<uint16_t>(samples[i / 2]) >> (8 * (i % 2)));
        if (c == '\x14')
            break;
        onset += c;
    }
    // The onset needs a sign and at least one more character: "+12.5" gives 12.5, "-0.25" gives
    // -0.25, and a lone "+" fails.
    if (onset.size() < 2 || (onset[0] != '+' && onset[0] != '-'))
        return false;
    double value = 0;
    if (!ParseReal(std::string_view(onset).substr(onset[0] == '+' ? 1 : 0), value))
        return false;
    seconds = value;
    return true;
}
