#include "contour/marker_search.h"

#include "contour/parameters.h"

#include <algorithm>
#include <cmath>

namespace markersearch {
namespace {

double At(std::span<const double> v, int i) { return v[static_cast<size_t>(i)]; }

// Outwards from the steep slope at `from` (in `direction` -1 or +1 along the samples), the first
// sample where `activity` falls under `fraction` of its value there or, once under kTurnBelow of it,
// turns to rise again, within
// [lo, hi]; nothing when it does neither. `activity` is a slope already turned to point along the
// wave, so it is positive on the wave's flank.
template <class Activity>
std::optional<int> Settled(Activity activity, int from, int direction, int lo, int hi, double fraction)
{
    const double limit = fraction * activity(from);
    std::optional<int> least;
    for (int i = from; i >= lo && i <= hi; i += direction) {
        const double a = activity(i);
        if (a <= limit)
            return i;
        const int next = i + direction;
        if (next >= lo && next <= hi && activity(next) > a && a <= kTurnBelow * activity(from))
            return i; // a turn: the wave next door begins
        if (!least || a < activity(*least))
            least = i;
    }
    // Running into the next wave (a P close to the QRS) without a turn: where it was quietest, when
    // that is well under the steep slope.
    if (least && activity(*least) <= kTurnBelow * activity(from))
        return least;
    return std::nullopt;
}

} // namespace

int Trace::Samples(double seconds) const
{
    if (!(step > 0))
        return 1;
    const double n = std::round(seconds / step);
    return n < 1 ? 1 : n > 1e6 ? 1000000 : static_cast<int>(n);
}

void SmoothedSlope(std::span<const double> values, double step, double width, std::vector<double> &out, double shift)
{
    const int n = static_cast<int>(values.size());
    out.assign(values.size(), 0.0);
    if (n < 2 || !(step > 0) || !(width > 0))
        return;
    // The derivative of a Gaussian sampled at offsets u = j - shift within +-3 widths (at least one
    // sample), weights u g(u) scaled so that a straight line gives its own slope. Under a sample's
    // width it becomes a plain difference, so a coarse step does not smear a sharp corner.
    const double sigma = width / step; // samples
    const double reach = std::max(1.0, 3 * sigma);
    const int span = static_cast<int>(std::ceil(reach)) + 1;
    std::vector<std::pair<int, double>> kernel;
    double norm = 0;
    for (int j = -span; j <= span; ++j) {
        const double u = j - shift;
        if (std::fabs(u) > reach + 1e-9 || u == 0)
            continue;
        const double w = u * std::exp(-0.5 * u * u / (sigma * sigma));
        kernel.emplace_back(j, w);
        norm += w * u;
    }
    if (!(norm > 0))
        return;
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (const auto &[j, w] : kernel)
            sum += w * At(values, std::clamp(i + j, 0, n - 1));
        out[static_cast<size_t>(i)] = sum / (norm * step);
    }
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

namespace {

// From R's own steep slope on one side outwards (direction -1 before R, +1 after it): where the
// narrow slope falls under `fraction` of the steepest point of the wave it is on, or well under it
// turns to rise again (a sloping PQ or ST segment never falls under the fraction), unless within
// kQrsGap it rises again to a slope of the QRS's own (a q or an s wave next to it), which is then
// followed in the same way.
std::optional<int> QrsBoundary(const Trace &t, int r, int direction, double fraction, double significant)
{
    const int reach = t.Samples(kQrsHalfWidthMax);
    const int lo = std::max(0, r - reach), hi = std::min(t.Size() - 1, r + reach);
    const bool plane = t.spatial.size() == t.x.size();
    // Under this slope the level is quiet whatever the fraction says: noise left after averaging
    // would otherwise carry the boundary out past the corner.
    double low = At(t.x, r);
    for (int i = lo; i <= hi; ++i)
        low = std::min(low, At(t.x, i));
    const double quiet = kQrsQuietRate * (At(t.x, r) - low);
    // The spatial slope is read between samples: before R the step into sample i, after R the step
    // out of it, so a boundary is the last sample still on the level.
    const auto activity = [&](int i) {
        return plane ? At(t.spatial, std::max(0, direction < 0 ? i - 1 : i)) : std::fabs(At(t.slope, i));
    };
    int steep = r;
    for (int i = r; i >= lo && i <= hi && std::abs(i - r) <= t.Samples(kRSlopeReach); i += direction) {
        if (activity(i) > activity(steep))
            steep = i;
    }
    const double steepest = activity(steep);
    if (!(steepest > 0))
        return std::nullopt;
    const int gap = t.Samples(kQrsGap);
    double lobe = steepest;
    for (int i = steep; i >= lo && i <= hi; i += direction) {
        lobe = std::max(lobe, activity(i));
        const int following = i + direction;
        const bool turn = following >= lo && following <= hi && activity(following) > activity(i) &&
                          activity(i) <= kTurnBelow * lobe;
        if (activity(i) > std::max(fraction * lobe, quiet) && !turn)
            continue;
        // Settled here, unless a wave of the QRS follows at once.
        std::optional<int> next;
        for (int k = i + direction; k >= lo && k <= hi && std::abs(k - i) <= gap; k += direction) {
            if (activity(k) >= std::max(significant * steepest, 2 * quiet)) {
                next = k;
                break;
            }
        }
        if (!next)
            return i;
        i = *next - direction;
        lobe = 0;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> FindQrsOnset(const Trace &t, int r)
{
    return QrsBoundary(t, r, -1, kQrsOnsetFraction, kQrsSignificant);
}

std::optional<int> FindQrsEnd(const Trace &t, int r)
{
    return QrsBoundary(t, r, +1, kQrsEndFraction, kQrsSignificant);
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
    onset = std::clamp(onset, 0, t.Size() - 1);
    const int first = std::max(0, onset - t.Samples(kLevelSpan) + 1);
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
    // A peak on the range's edge is a slope running on beyond it.
    if (!peak || !(height >= minHeight) || *peak == from || *peak == to)
        return std::nullopt;
    return peak;
}

namespace {

// From the wave's steepest slope towards (direction -1) or away from (+1) its peak within `flank`
// samples of it, outwards to where it settles, inside [lo, hi].
std::optional<int> WaveBoundary(const Trace &t, double level, int peak, int flank, int direction, double fraction,
                                int lo, int hi)
{
    lo = std::max(lo, 0);
    hi = std::min(hi, t.Size() - 1);
    // Along the samples an upright wave rises before its peak and falls after it.
    const double sign = (At(t.x, peak) >= level ? 1.0 : -1.0) * (direction < 0 ? 1.0 : -1.0);
    const auto activity = [&](int i) { return sign * At(t.broad, i); };
    std::optional<int> steepest;
    // The flank's own steep slope: the first lobe of the slope from the peak out, not a steeper
    // one of the wave next door (the QRS close after a P).
    for (int i = peak + direction; i >= lo && i <= hi && std::abs(i - peak) <= flank; i += direction) {
        if (activity(i) > 0 && (!steepest || activity(i) > activity(*steepest)))
            steepest = i;
        else if (steepest && activity(i) < kTurnBelow * activity(*steepest))
            break;
    }
    if (!steepest)
        return std::nullopt;
    return Settled(activity, *steepest, direction, lo, hi, fraction);
}

} // namespace

std::optional<Wave> FindWave(const Trace &t, double level, int from, int to, const WaveRule &rule, int lo, int hi)
{
    const std::optional<int> peak = FindWavePeak(t, level, from, to, rule.minHeight);
    if (!peak)
        return std::nullopt;
    const int flank = t.Samples(rule.flank);
    // The steep slope before the peak is looked for from `from` on, clear of what comes before.
    const std::optional<int> onset =
        WaveBoundary(t, level, *peak, std::min(flank, *peak - std::max(from, lo)), -1, rule.onsetFraction, lo, *peak);
    const std::optional<int> end = WaveBoundary(t, level, *peak, flank, +1, rule.endFraction, *peak, hi);
    if (!onset || !end || *onset >= *peak || *end <= *peak)
        return std::nullopt;
    return Wave{*onset, *peak, *end};
}

std::optional<Wave> FindTWave(const Trace &t, double level, int from, int to, const WaveRule &rule, int lo, int hi)
{
    from = std::max({from, lo, 0});
    to = std::min({to, hi, t.Size() - 1});
    if (from >= to)
        return std::nullopt;
    // The steepest rise and fall; the wave ends after the later of the two, unless that one is much
    // the smaller (a sagging ST segment or a U wave, not a flank of T).
    int rise = from, fall = from;
    for (int i = from; i <= to; ++i) {
        if (At(t.broad, i) > At(t.broad, rise))
            rise = i;
        if (At(t.broad, i) < At(t.broad, fall))
            fall = i;
    }
    const double up = At(t.broad, rise), down = -At(t.broad, fall);
    if (!(up > 0) || !(down > 0))
        return std::nullopt;
    const bool upright = up < kTurnBelow * down ? true : down < kTurnBelow * up ? false : fall > rise;
    const int terminal = upright ? fall : rise;
    int peak = from;
    for (int i = from; i <= terminal; ++i) {
        if (upright ? At(t.x, i) > At(t.x, peak) : At(t.x, i) < At(t.x, peak))
            peak = i;
    }
    const double height = (At(t.x, peak) - level) * (upright ? 1 : -1);
    if (!(height >= rule.minHeight) || peak == terminal)
        return std::nullopt;
    const double sign = upright ? -1.0 : 1.0;
    const auto activity = [&](int i) { return sign * At(t.broad, i); };
    const std::optional<int> end = Settled(activity, terminal, +1, terminal, std::min(hi, t.Size() - 1), rule.endFraction);
    const std::optional<int> onset = WaveBoundary(t, level, peak, std::min(t.Samples(rule.flank), peak - from), -1,
                                                  rule.onsetFraction, lo, peak);
    if (!onset || !end || *onset >= peak || *end <= peak)
        return std::nullopt;
    return Wave{*onset, peak, *end};
}

namespace {

bool Fits(const Trace &t, size_t n)
{
    return t.x.size() == n && t.slope.size() == n && t.broad.size() == n && (t.wide.empty() || t.wide.size() == n);
}

// P and T on one lead, against its isoelectric level before the QRS onset; each absent when it
// does not stand out there.
void PlaceWaves(const Trace &t, int onset, std::optional<int> end, Found &found)
{
    const double level = IsoelectricLevel(t, onset);
    // The QRS's largest excursion from the level on this lead sets how low a wave may be.
    double qrsHeight = 0;
    for (int i = onset; i <= (end ? *end : *found[mkR]); ++i)
        qrsHeight = std::max(qrsHeight, std::fabs(At(t.x, i) - level));
    const double minHeight = std::max(kMinWaveHeight, kMinWaveFraction * qrsHeight);

    if (!found[mkP0]) {
        const int pFrom = onset - t.Samples(kPSearchBefore);
        const std::optional<Wave> p = FindWave(t, level, pFrom, onset - t.Samples(kPGap),
                                               {kPOnsetFraction, kPEndFraction, kPFlank, minHeight}, pFrom, onset - 1);
        if (p) {
            found[mkP0] = p->onset;
            found[mkP] = p->peak;
            found[mkP1] = p->end;
        }
    }
    if (!end || found[mkT1])
        return;
    // T read on its own broader slope: its slopes from a little after J on, its onset back as far
    // as J. The T whose flanks stand out; failing that, the point farthest from the level (a low T).
    Trace wide = t;
    if (!t.wide.empty())
        wide.broad = t.wide;
    const int tFrom = *end + t.Samples(kTSearchAfterJ), tTo = *end + t.Samples(kTSearchUntil);
    const WaveRule tRule{kTOnsetFraction, kTEndFraction, kTFlank, minHeight};
    std::optional<Wave> tw = FindTWave(wide, level, tFrom, tTo, tRule, *end + 1, t.Size() - 1);
    if (!tw)
        tw = FindWave(wide, level, tFrom, tTo, tRule, *end + 1, t.Size() - 1);
    if (tw) {
        found[mkT0] = tw->onset;
        found[mkT] = tw->peak;
        found[mkT1] = tw->end;
    }
}

} // namespace

Found PlaceMarkers(const Trace &t, int rFrom, int rTo, const Trace *waves, const Trace *qrs)
{
    Found found;
    if (t.Size() < 3 || !Fits(t, t.x.size()) || !(t.step > 0))
        return found;
    const Trace &q = qrs && Fits(*qrs, t.x.size()) && qrs->step == t.step ? *qrs : t;
    const std::optional<int> r = FindRPeak(q, rFrom, rTo);
    if (!r)
        return found;
    found[mkR] = r;

    // The QRS: its boundaries from its outermost slopes, then its turning points inside them.
    const std::optional<int> onset = FindQrsOnset(q, *r);
    const std::optional<int> end = FindQrsEnd(q, *r);
    found[mkQ0] = onset;
    found[mkJ] = end;
    if (onset)
        found[mkQ] = LowestBetween(q, *onset + 1, *r - 1);
    if (end)
        found[mkS] = LowestBetween(q, *r + 1, *end - 1);
    if (!onset)
        return found;

    if (waves && Fits(*waves, t.x.size()) && waves->step == t.step)
        PlaceWaves(*waves, *onset, end, found);
    PlaceWaves(t, *onset, end, found);
    return found;
}

} // namespace markersearch
