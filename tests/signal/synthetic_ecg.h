#pragma once
// A clean synthetic ECG for tests: one heart dipole at a chosen frontal axis, beats at known times.

#include "signal/filebuffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

struct SyntheticEcg {
    double axisDegrees = 60;
    double rate = 1000;           // samples per second
    std::vector<double> beats;    // R-peak times, seconds
    double amplitude = 1.0;

    static double Bump(double x, double sigma) { return std::exp(-x * x / (2 * sigma * sigma)); }

    // The dipole's strength along its axis at time t; beats are in time order.
    double Dipole(double t) const
    {
        double e = 0;
        for (auto it = std::lower_bound(beats.begin(), beats.end(), t - 0.6); it != beats.end() && *it < t + 0.4;
             ++it) {
            const double x = t - *it;
            e += 0.15 * Bump(x + 0.16, 0.025) - 0.1 * Bump(x + 0.025, 0.008) + 1.2 * Bump(x, 0.010) -
                 0.25 * Bump(x - 0.025, 0.010) + 0.3 * Bump(x - 0.28, 0.05);
        }
        return amplitude * e;
    }
    double LeadII(double t) const { return Dipole(t) * std::cos((axisDegrees - 60) * std::numbers::pi / 180); }
    double LeadIII(double t) const { return Dipole(t) * std::cos((axisDegrees - 120) * std::numbers::pi / 180); }

    static std::vector<double> Regular(double first, double last, double perMinute)
    {
        std::vector<double> b;
        for (double t = first; t <= last; t += 60 / perMinute)
            b.push_back(t);
        return b;
    }

    // Stores II and III (and, when asked, a chest channel) from 0 to `seconds` in 100-sample batches.
    void StoreInto(FileBuffer &buffer, double seconds, bool withChest = false) const
    {
        const int n = static_cast<int>(seconds * rate);
        std::vector<double> t, ii, iii, v;
        for (int i = 0; i <= n; ++i) {
            const double at = i / rate;
            t.push_back(at), ii.push_back(LeadII(at)), iii.push_back(LeadIII(at));
            v.push_back(0.5 * LeadII(at));
            if (t.size() == 100 || i == n) {
                const int count = static_cast<int>(t.size());
                buffer.Store(ii.data(), t.data(), count, 0);
                buffer.Store(iii.data(), t.data(), count, 1);
                if (withChest)
                    buffer.Store(v.data(), t.data(), count, 6);
                t.clear(), ii.clear(), iii.clear(), v.clear();
            }
        }
    }
};
