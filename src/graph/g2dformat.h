#pragma once
// Texts of the axis labels: values in the number format, times in the duration format.

#include "foundation/mstring.h"

// The decimal separator of the user's regional settings ('.' when they name none).
char16_t G2dRegionalDecimalSeparator();

// A value snapped to an integer within 0.001, rounded to 4 significant digits, without trailing
// zeros: plain for 0 and 0.0001 <= |v| < 10000 ("0,5", "1234"), else scientific ("1,235E4",
// "2E-5"). Empty for a value that is not finite.
MString G2dNumberText(double value, char16_t separator);
inline MString G2dNumberText(double value) { return G2dNumberText(value, G2dRegionalDecimalSeparator()); }

// Seconds as a label: "05,250s", "01:05", "01:00:05".
inline MString G2dTimeText(double seconds) { return MString::DurationText(seconds); }

// Seconds as an axis label, short and round: "0s", "0,5s", "12s", "1:05", "1:05,5", "1:00:05" (the
// fraction to the millisecond, trailing zeros dropped).
MString G2dTimeLabel(double seconds, char16_t separator);

// The round step (1, 2 or 5 times a power of ten) not smaller than `least`; 0 when there is none.
double G2dRoundStep(double least);
