/*
 * Rescales an array in place in two passes: the first finds its extremes, the second maps them
 * linearly onto lo and hi.
 */
#include "signal/arrayapproximator.h"

bool ArrayApproximator::Rescale(double *values, int count, double lo, double hi) const
{
    // Written as negated comparisons so that a NaN bound is rejected as well.
    if (!values || count < 2 || !(lo < hi))
        return false;
    double mn = values[0], mx = values[0];
    for (int i = 1; i < count; ++i) {
        if (values[i] < mn)
            mn = values[i];
        if (values[i] > mx)
            mx = values[i];
    }
    if (!(mx > mn))
        return false;
    // Mapping values 2 to 6 onto 0 to 2 gives k = 0.5, so 4 becomes 1.
    const double k = (hi - lo) / (mx - mn);
    for (int i = 0; i < count; ++i)
        values[i] = lo + (values[i] - mn) * k;
    return true;
}
