/*
 * Builds a natural cubic spline: SetNodes copies the nodes and solves the tridiagonal system once
 * for each node's second derivative, so Evaluate only has to find the bracketing interval and
 * blend its two end values with those derivatives.
 */
#include "signal/spliner.h"

#include <cstddef>

namespace {

// Repeated abscissae must not divide by zero.
double NonZero(double h) { return h == 0 ? 1e-5 : h; }

} // namespace

void Spliner::SetNodes(const double *x, const double *y, int count)
{
    if (count < 2 || !x || !y)
        return;
    const size_t n = static_cast<size_t>(count);
    x_.assign(x, x + n);
    y_.assign(y, y + n);
    y2_.assign(n, 0.0);
    // u holds the eliminated right-hand sides; y2_[0] and u[0] stay 0, which is the natural end.
    std::vector<double> u(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x_[i] - x_[i - 1]) / NonZero(x_[i + 1] - x_[i - 1]);
        const double p = sig * y2_[i - 1] + 2.0;
        y2_[i] = (sig - 1.0) / p;
        const double d = (y_[i + 1] - y_[i]) / NonZero(x_[i + 1] - x_[i]) -
                         (y_[i] - y_[i - 1]) / NonZero(x_[i] - x_[i - 1]);
        u[i] = (6.0 * d / NonZero(x_[i + 1] - x_[i - 1]) - sig * u[i - 1]) / p;
    }
    y2_[n - 1] = 0.0;
    for (size_t k = n - 1; k-- > 0;)
        y2_[k] = y2_[k] * y2_[k + 1] + u[k];
    count_ = count;
}

double Spliner::Evaluate(double x) const
{
    if (count_ < 2)
        return 0.0;
    // Bisection keeps x_[lo] <= x < x_[hi] for x inside the nodes; an x beyond them ends in the
    // first or last interval, whose cubic is then extended.
    size_t lo = 0, hi = static_cast<size_t>(count_) - 1;
    while (hi - lo > 1) {
        const size_t mid = (hi + lo) / 2;
        if (x_[mid] > x)
            hi = mid;
        else
            lo = mid;
    }
    const double h = x_[hi] - x_[lo];
    if (h == 0)
        return 0.0;
    const double a = (x_[hi] - x) / h;
    const double b = (x - x_[lo]) / h;
    return a * y_[lo] + b * y_[hi] + ((a * a * a - a) * y2_[lo] + (b * b * b - b) * y2_[hi]) * (h * h) / 6.0;
}
