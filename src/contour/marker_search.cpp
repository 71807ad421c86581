#include "contour/marker_search.h"

#include "contour/parameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace markersearch {
namespace {

// The span of the central difference: about 4 ms each side.
constexpr double kSlopeHalfSpan = 0.004;

double At(std::span<const double> v, int i) { return v[static_cast<size_t>(i)]; }

bool QuietRun(const Trace &t, int first, int last, double threshold)
{
    for (int k = first; k <= last; ++k) {
        if (!(At(t.spatial, k) < threshold))
            return false;
    }
    return true;
}

// The slope at sample i by a central difference over h samples each side, one-sided at the ends.
double SlopeOver(const Trace &t, int i, int h)
{
    const int lo = std::max(0, i - h), hi = std::min(t.Size() - 1, i + h);
    return hi > lo ? (At(t.x, hi) - At(t.x, lo)) / ((hi - lo) * t.step) : 0.0;
}

// The steepest point of a flank in [from, to], running in `direction` (+1 up, -1 down), and its slope.
// Picking the largest of noisy slopes overstates the slope, and so pulls the tangent in; so the flank
// is read again with a difference a quarter as wide as the distance from its peak (a quarter of the
// wave's width for a bell-shaped wave), which quiets the noise and still follows the wave's curve.
struct Flank {
    int at;
    double slope;
};
std::optional<Flank> SteepestFlank(const Trace &t, int peak, int from, int to, double direction)
{
    from = std::max(from, 0);
    to = std::min(to, t.Size() - 1);
    std::optional<int> rough;
    double value = 0;
    for (int i = from; i <= to; ++i) {
        if (direction * At(t.slope, i) > value) {
            value = direction * At(t.slope, i);
            rough = i;
        }
    }
    if (!rough)
        return std::nullopt;
    // The wider difference stays on the flank: around the rough point and inside [from, to].
    const int h = std::max(1, static_cast<int>(std::lround(std::abs(*rough - peak) / 4.0)));
    const int first = std::max(from + h, *rough - 2 * h), last = std::min(to - h, *rough + 2 * h);
    Flank best{*rough, first <= last ? SlopeOver(t, first, h) : SlopeOver(t, *rough, 1)};
    for (int i = first; i <= last; ++i) {
        const double s = SlopeOver(t, i, h);
        if (i == first || direction * s > direction * best.slope)
            best = {i, s};
    }
    if (!(direction * best.slope > 0))
        return std::nullopt;
    return best;
}

// Where the tangent of a flank meets `level`, in fractional samples; nothing outside the window.
std::optional<double> TangentCrossing(const Trace &t, double level, const Flank &flank)
{
    const double crossing = flank.at + (level - At(t.x, flank.at)) / (flank.slope * t.step);
    if (!std::isfinite(crossing) || crossing < 0 || crossing > t.Size() - 1)
        return std::nullopt; // the wave runs on beyond the window
    return crossing;
}

int Rounded(double v) { return static_cast<int>(std::lround(v)); }

} // namespace

int Trace::Samples(double seconds) const
{
    if (!(step > 0))
        return 1;
    const double n = std::round(seconds / step);
    return n < 1 ? 1 : n > 1e6 ? 1000000 : static_cast<int>(n);
}

void Slope(std::span<const double> values, double step, std::vector<double> &out)
{
    const int n = static_cast<int>(values.size());
    out.assign(values.size(), 0.0);
    if (n < 2 || !(step > 0))
        return;
    const int h = std::max(1, static_cast<int>(std::lround(kSlopeHalfSpan / step)));
    for (int i = 0; i < n; ++i) {
        const int lo = std::max(0, i - h), hi = std::min(n - 1, i + h);
        out[static_cast<size_t>(i)] = (At(values, hi) - At(values, lo)) / ((hi - lo) * step);
    }
}

void SpatialSlope(std::span<const double> leadI, std::span<const double> leadAVF, double step,
                  std::vector<double> &out)
{
    std::vector<double> dI, dF;
    Slope(leadI, step, dI);
    Slope(leadAVF, step, dF);
    const size_t n = std::min(dI.size(), dF.size());
    out.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        out[i] = std::hypot(dI[i], dF[i] * 2 / std::numbers::sqrt3);
}

std::optional<int> FindRPeak(const Trace &t, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, t.Size() - 1);
    if (from >= to)
        return std::nullopt;
    int top = from;
    double low = At(t.x, from);
    for (int i = from; i <= to; ++i) {
        if (At(t.x, i) > At(t.x, top))
            top = i;
        low = std::min(low, At(t.x, i));
    }
    // A peak on the edge of the range is a slope running on beyond it, not a peak.
    if (top == from || top == to || !(At(t.x, top) - low >= kMinQrsHeight))
        return std::nullopt;
    return top;
}

SteepestSlope SteepestBefore(const Trace &t, int r)
{
    SteepestSlope best{r, 0};
    for (int i = r; i >= std::max(0, r - t.Samples(kQrsSlopeReach)); --i) {
        if (At(t.spatial, i) > best.value)
            best = {i, At(t.spatial, i)};
    }
    return best;
}

SteepestSlope SteepestAfter(const Trace &t, int r)
{
    SteepestSlope best{r, 0};
    for (int i = r; i <= std::min(t.Size() - 1, r + t.Samples(kQrsSlopeReach)); ++i) {
        if (At(t.spatial, i) > best.value)
            best = {i, At(t.spatial, i)};
    }
    return best;
}

std::optional<int> FindQrsOnset(const Trace &t, int r, int steepest, double threshold)
{
    const int run = t.Samples(kQuietRun);
    const int limit = std::max(run - 1, r - t.Samples(kQrsHalfWidthMax));
    // A small q wave may fall too gently to pass the slope threshold, and its foot then looks quiet;
    // a stretch that sits lower or higher than the one before it is still inside the QRS.
    double low = At(t.x, r);
    for (int i = std::max(0, limit); i <= r; ++i)
        low = std::min(low, At(t.x, i));
    const double settled = kQrsOnsetSettle * (At(t.x, r) - low);
    const auto mean = [&](int first, int last) {
        double sum = 0;
        for (int k = first; k <= last; ++k)
            sum += At(t.x, k);
        return sum / (last - first + 1);
    };
    for (int i = std::min(steepest, t.Size() - 1); i >= limit; --i) {
        if (!QuietRun(t, i - run + 1, i, threshold))
            continue;
        if (i - 2 * run + 1 >= 0 && std::fabs(mean(i - run + 1, i) - mean(i - 2 * run + 1, i - run)) > settled)
            continue;
        return i;
    }
    return std::nullopt;
}

std::optional<int> FindQrsEnd(const Trace &t, int r, int steepest, double threshold)
{
    const int run = t.Samples(kQuietRun);
    const int limit = std::min(t.Size() - run, r + t.Samples(kQrsHalfWidthMax));
    for (int i = std::max(steepest, 0); i <= limit; ++i) {
        if (QuietRun(t, i, i + run - 1, threshold))
            return i;
    }
    return std::nullopt;
}

std::optional<int> LowestBetween(const Trace &t, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, t.Size() - 1);
    if (from > to)
        return std::nullopt;
    int low = from;
    for (int i = from; i <= to; ++i) {
        if (At(t.x, i) < At(t.x, low))
            low = i;
    }
    return low;
}

double IsoelectricLevel(const Trace &t, int onset)
{
    const int first = std::max(0, onset - t.Samples(kQuietRun) + 1);
    double sum = 0;
    for (int i = first; i <= onset; ++i)
        sum += At(t.x, i);
    return sum / (onset - first + 1);
}

std::optional<int> FindWavePeak(const Trace &t, double level, int from, int to, double minHeight)
{
    from = std::max(from, 0);
    to = std::min(to, t.Size() - 1);
    std::optional<int> peak;
    double height = 0;
    for (int i = from; i <= to; ++i) {
        const double h = std::fabs(At(t.x, i) - level);
        if (h > height) {
            height = h;
            peak = i;
        }
    }
    if (!peak || !(height >= minHeight))
        return std::nullopt;
    return peak;
}

std::optional<int> TangentOnset(const Trace &t, double level, int peak, int from)
{
    from = std::max(from, 0);
    if (peak - 1 < from || peak >= t.Size())
        return std::nullopt;
    const double direction = At(t.x, peak) >= level ? 1 : -1;
    const std::optional<Flank> flank = SteepestFlank(t, peak, from, peak - 1, direction);
    const std::optional<double> crossing = flank ? TangentCrossing(t, level, *flank) : std::nullopt;
    if (!crossing)
        return std::nullopt;
    return std::clamp(Rounded(*crossing), from, peak - 1);
}

std::optional<int> TangentEnd(const Trace &t, double level, int peak, int to)
{
    to = std::min(to, t.Size() - 1);
    if (peak + 1 > to || peak < 0)
        return std::nullopt;
    const double direction = At(t.x, peak) >= level ? -1 : 1;
    const std::optional<Flank> flank = SteepestFlank(t, peak, peak + 1, to, direction);
    const std::optional<double> crossing = flank ? TangentCrossing(t, level, *flank) : std::nullopt;
    if (!crossing)
        return std::nullopt;
    return std::clamp(Rounded(*crossing), peak + 1, to);
}

Found PlaceMarkers(const Trace &t, int rFrom, int rTo)
{
    Found found;
    if (t.Size() < 3 || t.slope.size() != t.x.size() || t.spatial.size() != t.x.size() || !(t.step > 0))
        return found;
    const std::optional<int> r = FindRPeak(t, rFrom, rTo);
    if (!r)
        return found;
    found[mkR] = r;

    // The QRS: its boundaries where the spatial slope settles, then its turning points inside them.
    const SteepestSlope rise = SteepestBefore(t, *r);
    const SteepestSlope fall = SteepestAfter(t, *r);
    const double steepest = std::max(rise.value, fall.value);
    const std::optional<int> onset = FindQrsOnset(t, *r, rise.at, kQrsOnsetSlope * steepest);
    const std::optional<int> end = FindQrsEnd(t, *r, fall.at, kQrsEndSlope * steepest);
    found[mkQ0] = onset;
    found[mkJ] = end;
    if (onset)
        found[mkQ] = LowestBetween(t, *onset + 1, *r - 1);
    if (end)
        found[mkS] = LowestBetween(t, *r + 1, *end - 1);
    if (!onset)
        return found;

    // P and T against the isoelectric level of the PQ segment.
    const double level = IsoelectricLevel(t, *onset);
    double qrsLow = At(t.x, *r);
    for (int i = *onset; i <= (end ? *end : *r); ++i)
        qrsLow = std::min(qrsLow, At(t.x, i));
    const double minHeight = kMinWaveFraction * (At(t.x, *r) - qrsLow);

    const std::optional<int> p = FindWavePeak(t, level, *onset - t.Samples(kPSearchBefore), *onset - 1, minHeight);
    found[mkP] = p;
    if (p) {
        found[mkP0] = TangentOnset(t, level, *p, std::max(1, *p - t.Samples(kPFlank)));
        found[mkP1] = TangentEnd(t, level, *p, std::min(*onset - 1, *p + t.Samples(kPFlank)));
    }
    if (!end)
        return found;
    const std::optional<int> tPeak =
        FindWavePeak(t, level, *end + t.Samples(kTSearchAfterJ), *end + t.Samples(kTSearchUntil), minHeight);
    found[mkT] = tPeak;
    if (tPeak) {
        // T's own rise starts at the foot between J and T, where the end of the QRS has settled.
        const double direction = At(t.x, *tPeak) >= level ? 1 : -1;
        int foot = *end + 1;
        for (int i = *end + 1; i < *tPeak; ++i) {
            if (direction * At(t.x, i) < direction * At(t.x, foot))
                foot = i;
        }
        found[mkT0] = TangentOnset(t, level, *tPeak, foot);
        found[mkT1] = TangentEnd(t, level, *tPeak, *tPeak + t.Samples(kTFlank));
    }
    return found;
}

} // namespace markersearch
