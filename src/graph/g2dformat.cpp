/*
 * Formats numbers for graph labels: the locale's decimal separator, 1-2-5 grid steps, clock-style
 * time labels, and numbers with four significant digits that switch to E notation outside
 * exponents -4 to 3.
 */
#include "graph/g2dformat.h"

#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <locale.h>
#include <string>

char16_t G2dRegionalDecimalSeparator()
{
    // Read once from the user's LC_NUMERIC setting; a radix longer than one character, or a failed
    // locale, keeps '.'.
    static const char16_t separator = [] {
        char16_t result = u'.';
        locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (user) {
            const char *radix = nl_langinfo_l(RADIXCHAR, user);
            const MString text = MString::FromUtf8(radix ? radix : "");
            if (text.Length() == 1)
                result = text[0];
            freelocale(user);
        }
        return result;
    }();
    return separator;
}

namespace {

// 10^n, exact for the powers a double holds exactly.
double PowerOfTen(int n)
{
    // Up to 10^22, repeated multiplication stays exact because every such power is representable.
    if (n >= 0 && n <= 22) {
        double p = 1;
        for (int i = 0; i < n; ++i)
            p *= 10;
        return p;
    }
    return std::pow(10.0, n);
}

// |v| scaled to four digits: value = digits * 10^(exponent - 3), 1000 <= digits <= 9999.
void FourDigits(double magnitude, int &digits, int &exponent)
{
    // log10 can be off by one near powers of ten, so up to three tries correct the exponent; if
    // none succeeds, the digits fall back to 1000.
    exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int shift = 3 - exponent;
        const double scaled = shift >= 0 ? magnitude * PowerOfTen(shift) : magnitude / PowerOfTen(-shift);
        // Example: 0.01234 has exponent -2, shift 5, scaled 1234, rounded 1234.
        const auto rounded = static_cast<long long>(scaled + 0.5);
        if (rounded >= 10000) {
            ++exponent; // 9999.5 and the like carry into the next decade
            continue;
        }
        if (rounded < 1000) {
            --exponent; // log10 came out a hair high
            continue;
        }
        digits = static_cast<int>(rounded);
        return;
    }
    digits = 1000;
}

void StripTrailingZeros(std::u16string &digits)
{
    while (!digits.empty() && digits.back() == u'0')
        digits.pop_back();
}

} // namespace

double G2dRoundStep(double least)
{
    if (!(least > 0) || !std::isfinite(least))
        return 0;
    // Example: least 0.3 gives decade 0.1; 1 and 2 times it fall short, so 0.5 is returned.
    const double decade = PowerOfTen(static_cast<int>(std::floor(std::log10(least))));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        // A hair of tolerance: 0.1 + 0.2 must still pick 0.5, not 1.
        if (factor * decade >= least * (1 - 1e-9))
            return factor * decade;
    }
    return 10 * decade;
}

MString G2dTimeLabel(double seconds, char16_t separator)
{
    if (!std::isfinite(seconds))
        return MString();
    const bool negative = seconds < 0;
    // Rounded to milliseconds. Example: 3725.25 s is 3725250 ms, which is 1 hour, 2 minutes, 5
    // seconds with fraction "25", giving "1:02:05.25".
    const auto millis = static_cast<long long>(std::floor(std::fabs(seconds) * 1000 + 0.5));
    const long long whole = millis / 1000, hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
    std::u16string fraction;
    for (long long ms = millis % 1000, unit = 100; ms > 0 && unit > 0; ms %= unit, unit /= 10)
        fraction += static_cast<char16_t>(u'0' + ms / unit);
    auto two = [](long long n) {
        return std::u16string{static_cast<char16_t>(u'0' + n / 10), static_cast<char16_t>(u'0' + n % 10)};
    };
    auto plain = [](long long n) {
        std::u16string text;
        for (char c : std::to_string(n))
            text += static_cast<char16_t>(c);
        return text;
    };
    // A negative value that rounds to 0 ms gets no minus sign.
    std::u16string out = negative && millis > 0 ? u"-" : u"";
    if (hours > 0)
        out += plain(hours) + u":" + two(minutes) + u":" + two(secs);
    else if (minutes > 0)
        out += plain(minutes) + u":" + two(secs);
    else
        out += plain(secs);
    if (!fraction.empty())
        out += separator + fraction;
    // The "s" suffix appears only below one minute, e.g. "5.25s".
    if (hours == 0 && minutes == 0)
        out += u"s";
    return MString(out);
}

MString G2dNumberText(double value, char16_t separator)
{
    if (!std::isfinite(value))
        return MString();
    double magnitude = std::fabs(value);
    // Values within 0.001 of a whole number snap to it, so 2.9996 prints as "3".
    const double nearest = std::floor(magnitude + 0.5);
    if (std::fabs(magnitude - nearest) <= 0.001)
        magnitude = nearest;
    if (magnitude == 0)
        return MString(u"0");

    int digits = 0, exponent = 0;
    FourDigits(magnitude, digits, exponent);
    std::u16string all;
    for (char c : std::to_string(digits))
        all += static_cast<char16_t>(c);

    std::u16string out;
    if (value < 0)
        out += u'-';
    // Positional form: 12.5 gives digits 1250, exponent 1, whole "12" and fraction "5"; 0.01234
    // gives exponent -2, one padding zero, and "0.01234".
    if (exponent >= -4 && exponent <= 3) {
        std::u16string whole, fraction;
        if (exponent >= 0) {
            whole = all.substr(0, static_cast<size_t>(exponent) + 1);
            fraction = all.substr(static_cast<size_t>(exponent) + 1);
        } else {
            whole = u"0";
            fraction = std::u16string(static_cast<size_t>(-exponent - 1), u'0') + all;
        }
        StripTrailingZeros(fraction);
        out += whole;
        if (!fraction.empty())
            out += separator + fraction;
    } else {
        // Otherwise one leading digit and an exponent: 123456 gives digits 1235, exponent 5,
        // "1.235E5".
        std::u16string rest = all.substr(1);
        StripTrailingZeros(rest);
        out += all[0];
        if (!rest.empty())
            out += separator + rest;
        out += u'E';
        if (exponent < 0)
            out += u'-';
        for (char c : std::to_string(std::abs(exponent)))
            out += static_cast<char16_t>(c);
    }
    return MString(out);
}
