/*
 * Gathers a CardioInfo by opening the file through OpenCardioForReading and copying its parsed
 * header and flags. It then counts each stored channel's records with one forward pass of the
 * buffer per channel. CardioDateIso turns a day-based date into ISO text using integer civil-date
 * arithmetic.
 */
#include "files/cardio_info.h"

#include "files/cardio_open.h"
#include "signal/bufproxy.h"

#include <cmath>
#include <cstdio>
#include <utility>

bool ReadCardioInfo(const MString &path, CardioInfo &info, MString &why)
{
    // Resets both outputs so that a failure never leaves values from an earlier call.
    info = CardioInfo{};
    why = MString();
    FileBuffer buffer;
    CardioOpenResult opened;
    if (!OpenCardioForReading(path, buffer, opened, why))
        return false;
    info.Header = std::move(opened.Header);
    info.Warning = opened.Warning;
    info.FilterIndex = opened.FilterIndex;
    info.Unfinished = opened.Unfinished;
    info.DamagedTailBytes = opened.DamagedTailBytes;
    // What the header says, whether or not channel 6 holds records.
    if (const MVarArray *c = info.Header.Extra.Find(MVariant(kCardioHasChestKey)))
        info.HasChest = c->Value.AsInt() != 0;

    info.FirstTime = buffer.FirstTime();
    info.LastTime = buffer.LastTime();
    // One forward pass per channel: the buffer searches by channel and never holds the whole file.
    for (int channel = 0; channel < CardioInfo::kStoredChannels; ++channel) {
        // Each pass reads the file to its end, so every channel after the first reopens the file
        // to start again from the first record.
        if (channel > 0 && !buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, path, false)) {
            why = u"the file cannot be opened for reading";
            return false;
        }
        CBData record;
        int64_t n = 0;
        while (buffer.NextRecordOfChannel(channel, record))
            ++n;
        info.Records[channel] = n;
    }
    buffer.Close();
    return true;
}

std::string CardioDateIso(double date)
{
    // Day 0 is 30 December 1899; its civil day number from 1 January 1970 is -25569.
    if (!std::isfinite(date) || date < -693593 || date > 2958466)
        return std::string();
    const double wholeDays = std::floor(date);
    // Seconds are rounded to the nearest whole second. A fraction that rounds up to 86400 carries
    // into the next day, so 0.999999 of a day shows as 00:00:00 of the following day.
    int64_t seconds = static_cast<int64_t>(std::floor((date - wholeDays) * 86400.0 + 0.5));
    int64_t days = static_cast<int64_t>(wholeDays) - 25569;
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    // Civil date from a day count (proleptic Gregorian).
    const int64_t z = days + 719468;
    // Days are counted from 1 March of year 0 in 400-year eras, with a year that starts in March
    // so the leap day comes last. For date 25569.5, days is 0, era 4, doy 306 and mp 10, which
    // gives 1970-01-01T12:00:00.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The coarse day bounds above keep the integer casts in range; this year test is the exact
    // limit.
    if (year < 1 || year > 9999)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day), static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}
