#pragma once

#include <vector>

class ArrayApproximator {
public:
    // Maps the values linearly so their minimum becomes lo and their maximum hi. False, untouched,
    // with fewer than two values, lo >= hi or all values equal.
    bool Rescale(double *values, int count, double lo, double hi) const;

private:
    // Working storage of the contour-marker fitting; not used by rescaling.
    std::vector<double> xs_, ys_;
};
