#pragma once
// Number texts of the report and of the rule editor's grid.

#include "foundation/mstring.h"

// A double at single precision; values beyond its range saturate to infinity instead of being undefined.
float ToSingle(double value);

// Report form: a value above 99 as its whole part; smaller values rounded to three decimals (a
// millisecond, a microvolt), without trailing zeros. A value that is not a number, or is
// beyond single precision, reads "-".
MString NumberText(double value);

// Editor form of a stored bound: the shortest decimal that reads back to exactly the stored value,
// so committing an untouched grid never changes a bound.
MString BoundText(double value);

// A grid cell read back into a bound: trimmed, "." or "," as the separator; empty or not a number
// gives 0 (the bound is not considered).
double ParseBoundText(const MString &cell);
