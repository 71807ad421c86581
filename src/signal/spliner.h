#pragma once
// Natural cubic spline through a set of nodes (second derivative 0 at both ends). Used to put
// interval series onto an even time grid.

#include <vector>

class Spliner {
public:
    // Fewer than two nodes are ignored and the previous nodes stay.
    void SetNodes(const double *x, const double *y, int count);
    // 0 with fewer than two nodes or inside a zero-width interval.
    double Evaluate(double x) const;
    int NodeCount() const { return count_; }

private:
    std::vector<double> x_, y_, y2_;
    int count_ = 0;
};
