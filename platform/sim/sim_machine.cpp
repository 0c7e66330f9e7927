// The simulated machine: motors stepped by rising edges of the data lines, home switches that
// close far from the power-on position, the switch chain, the auxiliary outputs over time, and
// the tool path kept as the vertices of a polyline.
#include "platform/sim/sim_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/platform.h"

namespace {

using Point = std::array<int64_t, 3>;

// ---- The run: positions since the last vertex ----

std::size_t runSize(const SimRun& run) { return run.end - run.front; }

const double* runAxis(const SimRun& run, std::size_t axis)
{
    return run.coordinates.data() + axis * run.capacity + run.front;
}

Point runPosition(const SimRun& run, std::size_t i)
{
    return Point{static_cast<int64_t>(runAxis(run, 0)[i]), static_cast<int64_t>(runAxis(run, 1)[i]),
                 static_cast<int64_t>(runAxis(run, 2)[i])};
}

// A full run moves to the front of its arrays when cuts left room there, and doubles its
// capacity only when it is all positions: a cut moves nothing, and the capacity is the most the
// run ever held.
[[gnu::noinline]] void makeRoom(SimRun& run)
{
    const std::size_t size = runSize(run);
    if (run.front > 0) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            double* start = run.coordinates.data() + axis * run.capacity;
            std::copy(start + run.front, start + run.end, start);
        }
    } else {
        const std::size_t capacity = std::max<std::size_t>(16, 2 * run.capacity);
        std::vector<double> grown(3 * capacity);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double* from = runAxis(run, axis);
            std::copy(from, from + size, grown.data() + axis * capacity);
        }
        run.coordinates = std::move(grown);
        run.capacity = capacity;
    }
    run.planeFrom -= std::min(run.planeFrom, run.front);
    if (run.planeUntil != SIZE_MAX) run.planeUntil -= run.front;
    run.straying = 0;
    run.front = 0;
    run.end = size;
}

// A position at index `at` of the arrays whose Z may differ from the one's before it.
void zChangesAt(SimRun& run, std::size_t at)
{
    run.planeFrom = at;
    run.planeUntil = std::min(run.planeUntil, at);
}

// After a cut: where the positions from the new front stop sharing its Z.
void findPlaneEnd(SimRun& run)
{
    if (run.front < run.planeUntil) return;
    run.planeUntil = SIZE_MAX;
    const double* z = run.coordinates.data() + 2 * run.capacity;
    for (std::size_t i = run.front + 1; i <= run.planeFrom; ++i)
        if (z[i] != z[run.front] || i == run.planeFrom) {
            run.planeUntil = i;
            return;
        }
}

// Whether the positions of the run from its start to `to` share one Z, so that Z may be left out
// of their distances: it adds only zeros to them.
bool inPlaneTo(const SimRun& run, std::size_t to) { return run.front + to < run.planeUntil; }

// The XYZ of a motor position (X, Y, Z, C) at the end of the run; read after making room.
void appendToRun(SimRun& run, const std::array<int64_t, 4>& position)
{
    if (run.end == run.capacity) makeRoom(run);
    double* at = run.coordinates.data() + run.end;
    at[0] = static_cast<double>(position[0]);
    at[run.capacity] = static_cast<double>(position[1]);
    at[2 * run.capacity] = static_cast<double>(position[2]);
    ++run.end;
}

void keepVertex(std::vector<Point>& path, const Point& vertex) { path.push_back(vertex); }

void keepVertex(SimPath& path, const Point& vertex)
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const uint64_t difference = static_cast<uint64_t>(vertex[axis]) - static_cast<uint64_t>(path.last[axis]);
        // Small differences of either sign take few bytes.
        uint64_t code = (difference << 1) ^ (static_cast<int64_t>(difference) < 0 ? ~uint64_t{0} : 0);
        while (code >= 0x80) {
            path.bytes.push_back(static_cast<uint8_t>(code | 0x80));
            code >>= 7;
        }
        path.bytes.push_back(static_cast<uint8_t>(code));
    }
    path.last = vertex;
    ++path.vertices;
}

SimMachine poweredOn()
{
    SimMachine fresh;
    keepVertex(fresh.path, Point{0, 0, 0});
    appendToRun(fresh.pendingRun, fresh.position);
    return fresh;
}

}  // namespace

SimMachine simulatedMachine = poweredOn();

namespace {

SimMachine& machine = simulatedMachine;

// A straight run is split when it holds this many positions, which bounds the memory one run
// takes however long the line.
constexpr std::size_t longestRun = 8192;
// Positions on either side of a corner that decide where exactly the motors turned.
constexpr std::size_t cornerWindow = 16;
constexpr int64_t homeSwitchDistance = 500;

// The path passes within one step of every position the motors went through.
constexpr double withinOneStep = 1.0 + 1e-9;  // squared
// Every position of a straight move lies within half a step per axis of its line, so the segment
// between two of them holds the others within the square root of 3: a run counts as straight while
// it fits this wider band. A vertex is only ever placed where the one-step band holds.
constexpr double straightBand = 4.0;  // squared

// The segment between two positions of a run, prepared for many distance queries.
struct Segment {
    double start[3];
    double d[3];
    double lengthSquared;
    double inverseLengthSquared;  // 0 for a segment of no length
};

Segment segmentBetween(const SimRun& run, std::size_t a, std::size_t b)
{
    const double *x = runAxis(run, 0), *y = x + run.capacity, *z = y + run.capacity;
    const double dx = x[b] - x[a], dy = y[b] - y[a], dz = z[b] - z[a];
    const double lengthSquared = dx * dx + dy * dy + dz * dz;
    return Segment{{x[a], y[a], z[a]}, {dx, dy, dz}, lengthSquared, lengthSquared > 0 ? 1 / lengthSquared : 0};
}

// Two positions at once, each lane computed exactly as one alone (no reordering, no fused
// operations), so the answers are those of the one-at-a-time loop.
using Lanes = double __attribute__((vector_size(16)));
using LaneMask = int64_t __attribute__((vector_size(16)));

Lanes loadLanes(const double* from)
{
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// Which lanes are set: bit 0 for the first, bit 1 for the second.
int laneBits(LaneMask mask)
{
#ifdef __SSE2__
    return _mm_movemask_pd(reinterpret_cast<__m128d>(mask));
#else
    return (mask[0] != 0 ? 1 : 0) | (mask[1] != 0 ? 2 : 0);
#endif
}

bool anyLane(LaneMask mask) { return laneBits(mask) != 0; }

// t within 0 to 1, in the form of the processor's max and min: a t of -0 becomes +0, which
// changes no distance.
double clampToUnit(double t)
{
    t = t > 0 ? t : 0;
    return t < 1 ? t : 1;
}

Lanes clampToUnit(Lanes t)
{
#ifdef __SSE2__
    return reinterpret_cast<Lanes>(_mm_min_pd(_mm_max_pd(reinterpret_cast<__m128d>(t), _mm_setzero_pd()), _mm_set1_pd(1.0)));
#else
    const Lanes zero{}, one = zero + 1.0;
    t = t > zero ? t : zero;
    return t < one ? t : one;
#endif
}

// For one position (double) or two (Lanes).
template <class T>
T distanceSquared(const Segment& s, T qx, T qy, T qz)
{
    const T wx = qx - s.start[0], wy = qy - s.start[1], wz = qz - s.start[2];
    T t = (s.d[0] * wx + s.d[1] * wy + s.d[2] * wz) * s.inverseLengthSquared;
    t = clampToUnit(t);
    const T ex = wx - t * s.d[0], ey = wy - t * s.d[1], ez = wz - t * s.d[2];
    return ex * ex + ey * ey + ez * ez;
}

// The same in the plane of the segment's start, for positions with its Z: the Z terms are zeros.
template <class T>
T distanceSquared(const Segment& s, T qx, T qy)
{
    const T wx = qx - s.start[0], wy = qy - s.start[1];
    T t = (s.d[0] * wx + s.d[1] * wy) * s.inverseLengthSquared;
    t = clampToUnit(t);
    const T ex = wx - t * s.d[0], ey = wy - t * s.d[1];
    return ex * ex + ey * ey;
}

Lanes maxLanes(Lanes a, Lanes b)
{
#ifdef __SSE2__
    return reinterpret_cast<Lanes>(_mm_max_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b)));
#else
    return a > b ? a : b;
#endif
}

// Segments up to this squared length keep every sum and product of the distance exact but for
// t and what follows from it; for positions within a few steps of such a segment the computed
// squared distance is then within `distanceError` of the true one (the bound has a margin of
// more than 50).
constexpr double longestBoundedSegment = 1e12;  // squared
double distanceError(const Segment& s) { return 1e-12 * (s.lengthSquared + 1); }

// Whether every position of the run between its start and position `to` lies within the band
// (a squared distance) of the segment between the two. Positions the run's known fit already
// holds within the band are not computed: those before `fitTo` lie within the root of
// `fitBound` of the segment to `fitTo`, and that segment within the distance of `fitTo` from
// this one, as the two share the start. A position that strayed from the band of the segment
// last checked is looked at first: it mostly strays from this one too. The answer is that of
// computing every position.
bool fitsSegment(SimRun& run, std::size_t to, double band)
{
    const Segment s = segmentBetween(run, 0, to);
    const double *x = runAxis(run, 0), *y = runAxis(run, 1), *z = runAxis(run, 2);
    const bool inPlane = inPlaneTo(run, to);
    if (run.straying > run.front && run.straying - run.front < to) {
        const std::size_t k = run.straying - run.front;
        if ((inPlane ? distanceSquared(s, x[k], y[k]) : distanceSquared(s, x[k], y[k], z[k])) > band) return false;
    }
    const bool bounded = s.lengthSquared <= longestBoundedSegment;
    const double error = distanceError(s);
    std::size_t i = 1;
    double known = 0;  // the positions before i lie within this squared distance
    if (bounded && run.fitTo > 0 && run.fitTo < to) {
        const std::size_t a = run.fitTo;
        const double reach = std::sqrt(run.fitBound) + std::sqrt(distanceSquared(s, x[a], y[a], z[a]) + error);
        const double reachSquared = reach * reach * (1 + 1e-12);
        if (reachSquared + error < band) {
            i = a + 1;
            known = reachSquared;
        }
    }
    Lanes most{};
    double last = 0;
    const auto strays = [&](LaneMask outside, std::size_t at) {
        if (!anyLane(outside)) return false;
        run.straying = run.front + at + (outside[0] ? 0 : 1);
        return true;
    };
    // Four positions at a time with one test of the larger of each lane, then two; where one lies
    // outside, the first such is noted.
    const auto allWithin = [&](const auto& distances) {
        for (; i + 4 <= to; i += 4) {
            const Lanes d = distances(i), e = distances(i + 2), larger = maxLanes(d, e);
            if (anyLane(larger > band)) {
                if (!strays(d > band, i)) strays(e > band, i + 2);
                return false;
            }
            most = maxLanes(most, larger);
        }
        if (i + 2 <= to) {
            const Lanes d = distances(i);
            if (strays(d > band, i)) return false;
            most = maxLanes(most, d);
            i += 2;
        }
        return true;
    };
    if (inPlane) {
        if (!allWithin([&](std::size_t at) { return distanceSquared(s, loadLanes(x + at), loadLanes(y + at)); })) return false;
        if (i < to) last = distanceSquared(s, x[i], y[i]);
    } else {
        if (!allWithin([&](std::size_t at) { return distanceSquared(s, loadLanes(x + at), loadLanes(y + at), loadLanes(z + at)); }))
            return false;
        if (i < to) last = distanceSquared(s, x[i], y[i], z[i]);
    }
    if (last > band) {
        run.straying = run.front + i;
        return false;
    }
    if (bounded && to >= run.fitTo) {
        run.fitTo = to;
        run.fitBound = std::max({known, most[0] + error, most[1] + error, last + error});
    }
    return true;
}

// Between a position whose segment holds the positions before it within the band (`fitting`) and a
// later one whose segment does not, by bisection: the last such position before a failing one.
std::size_t lastFitting(SimRun& run, std::size_t fitting, std::size_t failing, double band)
{
    while (failing - fitting > 1) {
        const std::size_t middle = fitting + (failing - fitting) / 2;
        (fitsSegment(run, middle, band) ? fitting : failing) = middle;
    }
    return fitting;
}

// The squared distances of the positions strictly between `from` and `to` from the segment
// between `start` and `to`, summed in order.
double squaredDeviations(const SimRun& run, std::size_t start, std::size_t from, std::size_t to)
{
    const Segment s = segmentBetween(run, start, to);
    const double *x = runAxis(run, 0), *y = runAxis(run, 1), *z = runAxis(run, 2);
    // Two distances at a time, added one after the other in the order of the positions.
    double sum = 0;
    std::size_t i = from + 1;
    for (; i + 2 <= to; i += 2) {
        const Lanes d = distanceSquared(s, loadLanes(x + i), loadLanes(y + i), loadLanes(z + i));
        sum += d[0];
        sum += d[1];
    }
    if (i < to) sum += distanceSquared(s, x[i], y[i], z[i]);
    return sum;
}

// The refinement's sum for a corner at `c`: the deviations of the piece before it and of the piece
// after it, each computed position by position.
double cornerSum(const SimRun& run, std::size_t behind, std::size_t c, std::size_t ahead)
{
    return squaredDeviations(run, 0, behind - 1, c) + squaredDeviations(run, c, c, ahead);
}

// The same sums from running sums of the window's positions. Where no position of a piece can
// project beyond the ends of its segment (no corner of the positions' bounding box does), its sum
// is that of the squared distances from the whole line, the sum of the squared cross products
// (d x w)^2 over D, which running sums of the positions give exactly: within the reach of the
// run's start every term is a whole number below 2^53. A window in the plane of the run's start
// leaves Z out (`spatial` false); one that crosses a Z change sums Z as well, within a shorter
// reach, as its cross products have more terms.
constexpr double planeReach = 1024;
constexpr double spatialReach = 512;
constexpr std::size_t windowPositions = 2 * cornerWindow + 2;

struct CornerWindow {
    std::size_t behind;
    std::size_t last;  // the window index of `ahead`
    // The positions from the run's start, and over the positions before each index the sums of
    // x, y and z, of their squares and of the products xy, xz and yz (those of Z only when spatial).
    double x[windowPositions], y[windowPositions], z[windowPositions];
    double sx[windowPositions + 1], sy[windowPositions + 1], sz[windowPositions + 1];
    double sxx[windowPositions + 1], syy[windowPositions + 1], szz[windowPositions + 1];
    double sxy[windowPositions + 1], sxz[windowPositions + 1], syz[windowPositions + 1];
    // The box of the positions before each index, and of those from each index to before the last.
    double lowXBefore[windowPositions + 1], highXBefore[windowPositions + 1], lowYBefore[windowPositions + 1],
        highYBefore[windowPositions + 1], lowZBefore[windowPositions + 1], highZBefore[windowPositions + 1];
    double lowXAfter[windowPositions + 1], highXAfter[windowPositions + 1], lowYAfter[windowPositions + 1],
        highYAfter[windowPositions + 1], lowZAfter[windowPositions + 1], highZAfter[windowPositions + 1];
};

Lanes minLanes(Lanes a, Lanes b)
{
#ifdef __SSE2__
    return reinterpret_cast<Lanes>(_mm_min_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b)));
#else
    return a < b ? a : b;
#endif
}

// Each position's x and y as the two lanes.
Lanes positionLanes(const double* x, const double* y, std::size_t i) { return Lanes{x[i], y[i]}; }

// Whether the positions from `behind` to `ahead` share the Z of the run's start.
bool windowInPlane(const SimRun& run, std::size_t behind, std::size_t ahead)
{
    if (inPlaneTo(run, ahead)) return true;
    const double* z = runAxis(run, 2);
    for (std::size_t i = behind; i <= ahead; ++i)
        if (z[i] != z[0]) return false;
    return true;
}

// False when the window leaves the reach of the run's start.
template <bool spatial>
bool prepareWindow(const SimRun& run, std::size_t behind, std::size_t ahead, CornerWindow& w)
{
    const double *x = runAxis(run, 0), *y = runAxis(run, 1), *z = runAxis(run, 2);
    w.behind = behind;
    w.last = ahead - behind;
    // x and y side by side: their sums, squares and boxes; z beside them.
    const Lanes origin = positionLanes(x, y, 0);
    Lanes sums{}, squares{}, low = Lanes{} + INFINITY, high = Lanes{} - INFINITY;
    double products = 0;
    double zSum = 0, zSquares = 0, xzProducts = 0, yzProducts = 0, lowZ = INFINITY, highZ = -INFINITY;
    w.sx[0] = w.sy[0] = w.sxx[0] = w.syy[0] = w.sxy[0] = 0;
    w.lowXBefore[0] = w.lowYBefore[0] = INFINITY;
    w.highXBefore[0] = w.highYBefore[0] = -INFINITY;
    if constexpr (spatial) {
        w.sz[0] = w.szz[0] = w.sxz[0] = w.syz[0] = 0;
        w.lowZBefore[0] = INFINITY;
        w.highZBefore[0] = -INFINITY;
    }
    for (std::size_t j = 0; j <= w.last; ++j) {
        const Lanes p = positionLanes(x, y, behind + j) - origin;
        w.x[j] = p[0];
        w.y[j] = p[1];
        sums += p;
        squares += p * p;
        products += p[0] * p[1];
        low = minLanes(low, p);
        high = maxLanes(high, p);
        w.sx[j + 1] = sums[0];
        w.sy[j + 1] = sums[1];
        w.sxx[j + 1] = squares[0];
        w.syy[j + 1] = squares[1];
        w.sxy[j + 1] = products;
        w.lowXBefore[j + 1] = low[0];
        w.lowYBefore[j + 1] = low[1];
        w.highXBefore[j + 1] = high[0];
        w.highYBefore[j + 1] = high[1];
        if constexpr (spatial) {
            const double pz = z[behind + j] - z[0];
            w.z[j] = pz;
            zSum += pz;
            zSquares += pz * pz;
            xzProducts += p[0] * pz;
            yzProducts += p[1] * pz;
            lowZ = std::min(lowZ, pz);
            highZ = std::max(highZ, pz);
            w.sz[j + 1] = zSum;
            w.szz[j + 1] = zSquares;
            w.sxz[j + 1] = xzProducts;
            w.syz[j + 1] = yzProducts;
            w.lowZBefore[j + 1] = lowZ;
            w.highZBefore[j + 1] = highZ;
        }
    }
    // The box of the whole window within the reach.
    const double reachSteps = spatial ? spatialReach : planeReach;
    const Lanes reach = Lanes{} + reachSteps;
    const LaneMask within = (low >= -reach) & (high <= reach);
    if (!(within[0] & within[1])) return false;
    if (spatial && !(lowZ >= -reachSteps && highZ <= reachSteps)) return false;
    low = Lanes{} + INFINITY;
    high = Lanes{} - INFINITY;
    lowZ = INFINITY;
    highZ = -INFINITY;
    w.lowXAfter[w.last] = w.lowYAfter[w.last] = w.lowXAfter[w.last + 1] = w.lowYAfter[w.last + 1] = INFINITY;
    w.highXAfter[w.last] = w.highYAfter[w.last] = w.highXAfter[w.last + 1] = w.highYAfter[w.last + 1] = -INFINITY;
    if constexpr (spatial) {
        w.lowZAfter[w.last] = w.lowZAfter[w.last + 1] = INFINITY;
        w.highZAfter[w.last] = w.highZAfter[w.last + 1] = -INFINITY;
    }
    for (std::size_t j = w.last; j-- > 0;) {
        const Lanes p = positionLanes(w.x, w.y, j);
        low = minLanes(low, p);
        high = maxLanes(high, p);
        w.lowXAfter[j] = low[0];
        w.lowYAfter[j] = low[1];
        w.highXAfter[j] = high[0];
        w.highYAfter[j] = high[1];
        if constexpr (spatial) {
            lowZ = std::min(lowZ, w.z[j]);
            highZ = std::max(highZ, w.z[j]);
            w.lowZAfter[j] = lowZ;
            w.highZAfter[j] = highZ;
        }
    }
    return true;
}

struct Estimate {
    double sum;
    double error;  // how far the sum computed position by position may lie; 0: it is that sum
};

Lanes squareRoot(Lanes v)
{
#ifdef __SSE2__
    return reinterpret_cast<Lanes>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// Position by position, t, the offsets and the squares are rounded and n terms added: that sum
// stays within eps (6.1 sqrt(n D sum) + (n + 6) sum) of the exact one in the plane, and within
// eps (2 sqrt(n D sum) + (n + 5) sum) in space, where the cross terms of the offsets' rounding add
// up to no more than with two axes; the bound is more than double either.
Lanes deviationError(Lanes n, Lanes lengthSquared, Lanes sum)
{
    return 2.5e-16 * (8 * squareRoot(n * lengthSquared * sum) + (n + 12) * sum) + 1e-20;
}

// The lowest and highest d . (q - a) over the corners of a box of positions, one axis at a time
// added, two pieces at once: all whole numbers, so exact in any order.
void addAlong(Lanes d, Lanes low, Lanes high, Lanes& lowest, Lanes& highest)
{
    const Lanes a = d * low, b = d * high;
    lowest += minLanes(a, b);
    highest += maxLanes(a, b);
}

// Whether every position projects within the segment (d . (q - a) from 0 to D).
LaneMask projectsWithin(Lanes lowest, Lanes highest, Lanes lengthSquared)
{
#ifdef __SSE2__
    // The processor's compares and their AND: the plain form's masks are made over in scalars.
    const __m128d zero = _mm_setzero_pd(), length = reinterpret_cast<__m128d>(lengthSquared);
    const __m128d from = _mm_cmpge_pd(reinterpret_cast<__m128d>(lowest), zero);
    const __m128d to = _mm_cmple_pd(reinterpret_cast<__m128d>(highest), length);
    return reinterpret_cast<LaneMask>(_mm_and_pd(_mm_and_pd(from, to), _mm_cmpneq_pd(length, zero)));
#else
    return (lowest >= 0) & (highest <= lengthSquared) & (lengthSquared != 0);
#endif
}

// The same for the positions first to end - 1 one by one, where their box alone leaves doubt.
template <bool spatial>
bool eachProjectsWithin(const CornerWindow& w, const double (&a)[3], const double (&d)[3], std::size_t first,
                        std::size_t end)
{
    const double lengthSquared = d[0] * d[0] + d[1] * d[1] + (spatial ? d[2] * d[2] : 0);
    if (lengthSquared == 0) return false;
    for (std::size_t i = first; i < end; ++i) {
        double along = d[0] * (w.x[i] - a[0]) + d[1] * (w.y[i] - a[1]);
        if constexpr (spatial) along += d[2] * (w.z[i] - a[2]);
        if (along < 0 || along > lengthSquared) return false;
    }
    return true;
}

// The refinement's sums for the corners at window indices 0 to count - 1: the deviations of the
// positions before each from the segment from the run's start to it, and of those after it from
// the segment from it to the window's last position. Two corners at a time.
template <bool spatial>
void estimateCorners(const SimRun& run, const CornerWindow& w, std::size_t count, Estimate* estimates)
{
    const std::size_t last = w.last;
    const double lastX = w.x[last], lastY = w.y[last], lastZ = spatial ? w.z[last] : 0;
    Lanes index{0, 1};  // the pair's window indices
    for (std::size_t j = 0; j < count; j += 2, index += 2) {
        const Lanes cx = loadLanes(w.x + j), cy = loadLanes(w.y + j), cz = spatial ? loadLanes(w.z + j) : Lanes{};

        // Before: from the run's start (the origin) to the corner; positions 0 to j - 1.
        Lanes beforeLength = cx * cx + cy * cy;
        Lanes lowest{}, highest{};
        addAlong(cx, loadLanes(w.lowXBefore + j), loadLanes(w.highXBefore + j), lowest, highest);
        addAlong(cy, loadLanes(w.lowYBefore + j), loadLanes(w.highYBefore + j), lowest, highest);
        Lanes beforeCrosses = cx * cx * loadLanes(w.syy + j) + cy * cy * loadLanes(w.sxx + j) - 2 * cx * cy * loadLanes(w.sxy + j);
        if constexpr (spatial) {
            beforeLength += cz * cz;
            addAlong(cz, loadLanes(w.lowZBefore + j), loadLanes(w.highZBefore + j), lowest, highest);
            beforeCrosses += (cx * cx + cy * cy) * loadLanes(w.szz + j) + cz * cz * (loadLanes(w.sxx + j) + loadLanes(w.syy + j)) -
                             2 * cx * cz * loadLanes(w.sxz + j) - 2 * cy * cz * loadLanes(w.syz + j);
        }
        const LaneMask beforeBoxed = projectsWithin(lowest, highest, beforeLength);
        Lanes beforeSum = beforeCrosses / beforeLength;
        Lanes beforeError = deviationError(index, beforeLength, beforeSum);

        // After: from the corner to the last position; positions j + 1 to last - 1, whose cross
        // products with d are d x q - d x corner.
        const Lanes n = static_cast<double>(last - 1) - index;
        const Lanes dx = lastX - cx, dy = lastY - cy, dz = lastZ - cz;
        Lanes afterLength = dx * dx + dy * dy;
        lowest = highest = Lanes{};
        addAlong(dx, loadLanes(w.lowXAfter + j + 1) - cx, loadLanes(w.highXAfter + j + 1) - cx, lowest, highest);
        addAlong(dy, loadLanes(w.lowYAfter + j + 1) - cy, loadLanes(w.highYAfter + j + 1) - cy, lowest, highest);
        const Lanes sx = w.sx[last] - loadLanes(w.sx + j + 1), sy = w.sy[last] - loadLanes(w.sy + j + 1);
        const Lanes sxx = w.sxx[last] - loadLanes(w.sxx + j + 1), syy = w.syy[last] - loadLanes(w.syy + j + 1),
                    sxy = w.sxy[last] - loadLanes(w.sxy + j + 1);
        const Lanes e = dx * cy - dy * cx;
        Lanes afterCrosses = dx * dx * syy + dy * dy * sxx - 2 * dx * dy * sxy - 2 * e * (dx * sy - dy * sx) + n * e * e;
        if constexpr (spatial) {
            afterLength += dz * dz;
            addAlong(dz, loadLanes(w.lowZAfter + j + 1) - cz, loadLanes(w.highZAfter + j + 1) - cz, lowest, highest);
            const Lanes sz = w.sz[last] - loadLanes(w.sz + j + 1), szz = w.szz[last] - loadLanes(w.szz + j + 1),
                        sxz = w.sxz[last] - loadLanes(w.sxz + j + 1), syz = w.syz[last] - loadLanes(w.syz + j + 1);
            // The other two components of d x corner and of d x (the sum of q).
            const Lanes e1 = dy * cz - dz * cy, e2 = dz * cx - dx * cz;
            const Lanes f1 = dy * sz - dz * sy, f2 = dz * sx - dx * sz;
            afterCrosses += (dx * dx + dy * dy) * szz + dz * dz * (sxx + syy) - 2 * dx * dz * sxz - 2 * dy * dz * syz -
                            2 * (e1 * f1 + e2 * f2) + n * (e1 * e1 + e2 * e2);
        }
        const LaneMask afterBoxed = projectsWithin(lowest, highest, afterLength);
        Lanes afterSum = afterCrosses / afterLength;
        Lanes afterError = deviationError(n, afterLength, afterSum);

        // No positions: nothing to sum. A piece whose box leaves doubt is checked position by
        // position, and summed so where one strays beyond its segment.
        const LaneMask noBefore = index == 0, noAfter = index + 1 >= static_cast<double>(last);
        beforeSum = noBefore ? 0 : beforeSum;
        beforeError = noBefore ? 0 : beforeError;
        afterSum = noAfter ? 0 : afterSum;
        afterError = noAfter ? 0 : afterError;
        // The check takes what it needs from the window again: little of the pair's work stays
        // kept for it.
        const int beforeSure = laneBits(noBefore | beforeBoxed), afterSure = laneBits(noAfter | afterBoxed);
        if ((beforeSure & afterSure) != 3) {
            for (std::size_t lane = 0; lane < 2 && j + lane < count; ++lane) {
                const std::size_t k = j + lane, c = w.behind + k;
                const double corner[3] = {w.x[k], w.y[k], spatial ? w.z[k] : 0};
                if (!(beforeSure >> lane & 1) && !eachProjectsWithin<spatial>(w, {0, 0, 0}, corner, 0, k)) {
                    beforeSum[lane] = squaredDeviations(run, 0, w.behind - 1, c);
                    beforeError[lane] = 0;
                }
                if (!(afterSure >> lane & 1) &&
                    !eachProjectsWithin<spatial>(w, corner, {lastX - corner[0], lastY - corner[1], lastZ - corner[2]}, k + 1, last)) {
                    afterSum[lane] = squaredDeviations(run, c, c, w.behind + last);
                    afterError[lane] = 0;
                }
            }
        }
        const Lanes sum = beforeSum + afterSum, errors = beforeError + afterError;
        const Lanes error = (beforeError == 0) & (afterError == 0) ? 0 : errors + 2.3e-16 * (sum + errors);
        estimates[j] = {sum[0], error[0]};
        estimates[j + 1] = {sum[1], error[1]};
    }
}

// The window's estimates, or false where it leaves its reach.
bool estimateWindow(const SimRun& run, std::size_t behind, std::size_t ahead, std::size_t count, Estimate* estimates)
{
    CornerWindow w;
    if (windowInPlane(run, behind, ahead)) {
        if (!prepareWindow<false>(run, behind, ahead, w)) return false;
        estimateCorners<false>(run, w, count, estimates);
    } else {
        if (!prepareWindow<true>(run, behind, ahead, w)) return false;
        estimateCorners<true>(run, w, count, estimates);
    }
    return true;
}

// Within a few positions before `last`, the position where the two pieces on either side fit the
// positions around it best: the turn itself, not a position a step along either line that the
// tolerance would also allow. The first position whose sum is lower than the best before it by
// more than 1e-9 wins. Estimates decide where their bounds leave no doubt; where they do, the
// sums computed position by position decide, so the answer is always theirs.
std::size_t refinedCorner(const SimRun& run, std::size_t last)
{
    const std::size_t ahead = std::min(runSize(run) - 1, last + cornerWindow);
    const std::size_t behind = last > cornerWindow ? last - cornerWindow : 1;
    std::size_t best = last;
    double bestSum = INFINITY;
    double bestError = 0;
    const std::size_t count = behind < ahead ? std::min(last + 1, ahead) - behind : 0;
    // Room for a pair past the last corner.
    Estimate estimates[windowPositions + 1];
    const bool estimated = count > 0 && estimateWindow(run, behind, ahead, count, estimates);
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t c = behind + j;
        Estimate candidate = estimated ? estimates[j] : Estimate{cornerSum(run, behind, c, ahead), 0};
        if (bestSum != INFINITY && (candidate.error > 0 || bestError > 0)) {
            const double margin =
                candidate.error + bestError + 4.5e-16 * (candidate.sum + bestSum + candidate.error + bestError + 1e-9);
            const double gain = (bestSum - 1e-9) - candidate.sum;
            if (gain < -margin) continue;
            if (gain <= margin) {
                if (bestError > 0) bestSum = cornerSum(run, behind, best, ahead);
                if (candidate.error > 0) candidate = {cornerSum(run, behind, c, ahead), 0};
                bestError = 0;
                if (!(candidate.sum < bestSum - 1e-9)) continue;
            }
        } else if (!(candidate.sum < bestSum - 1e-9)) {
            continue;
        }
        best = c;
        bestSum = candidate.sum;
        bestError = candidate.error;
    }
    return best;
}

// The vertex that ends the first straight piece of a run whose last position no longer fits the
// band: where the motors turned, within one step of every position before it.
std::size_t cornerOf(SimRun& run, std::size_t fitting, double band)
{
    std::size_t last = lastFitting(run, fitting, runSize(run) - 1, band);
    for (;;) {
        const std::size_t corner = refinedCorner(run, last);
        if (fitsSegment(run, corner, withinOneStep)) return corner;
        if (fitsSegment(run, last, withinOneStep)) return last;
        last = lastFitting(run, 1, last, withinOneStep);
    }
}

// Cuts the run at the vertex `corner`; the positions after it stay in the run.
template <class Path>
void cutRun(Path& path, SimRun& run, std::size_t corner)
{
    keepVertex(path, runPosition(run, corner));
    run.front += corner;
    findPlaneEnd(run);
    run.fitTo = 0;
}

// Cuts the run until what stays of it fits the band again, with a vertex where the motors turned
// each time; `fitting` is a position known to fit. Returns the last position of what stays.
template <class Path>
std::size_t closeRun(Path& path, SimRun& run, std::size_t fitting, double band)
{
    fitting = std::max<std::size_t>(1, fitting);
    while (!fitsSegment(run, runSize(run) - 1, band)) {
        cutRun(path, run, cornerOf(run, fitting, band));
        fitting = 1;
    }
    return runSize(run) - 1;
}

// The sum of `count` positions of an axis, two at a time: the positions are whole numbers and
// the sums stay far below 2^53 (a run holds at most 8192 positions, each far below 2^40), so
// every partial sum is exact and the order of the additions changes nothing.
double sumOfPositions(const double* axis, std::size_t count)
{
    Lanes sums{};
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) sums += loadLanes(axis + i);
    return sums[0] + sums[1] + (i < count ? axis[i] : 0);
}

// Splits a long straight run near its end, at a position that lies nearest to the line the motors
// follow and holds the positions before it within one step, so that the next run starts on the
// line. The means of the run's two halves lie on that line to a small fraction of a step.
void splitLongRun(SimPath& path, SimRun& run)
{
    const std::size_t size = runSize(run), half = size / 2;
    double origin[3] = {}, direction[3] = {}, lengthSquared = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        origin[k] = sumOfPositions(runAxis(run, k), half);
        direction[k] = sumOfPositions(runAxis(run, k) + half, size - half);
        origin[k] /= static_cast<double>(half);
        direction[k] = direction[k] / static_cast<double>(size - half) - origin[k];
        lengthSquared += direction[k] * direction[k];
    }
    // For one position (double) or two (Lanes), each lane as one alone.
    const auto offLineSquared = [&](auto qx, auto qy, auto qz) {
        const decltype(qx) q[3] = {qx, qy, qz};
        decltype(qx) w[3], along{}, sum{};
        for (std::size_t k = 0; k < 3; ++k) {
            w[k] = q[k] - origin[k];
            along += w[k] * direction[k];
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const decltype(qx) e = w[k] - along / lengthSquared * direction[k];
            sum += e * e;
        }
        return sum;
    };
    // The positions of the last quarter nearest to the line, nearest first (the earlier of two
    // as near).
    constexpr std::size_t tries = 8;
    std::pair<double, std::size_t> nearest[tries];
    std::size_t kept = 0;
    const auto consider = [&](double offLine, std::size_t i) {
        const std::pair<double, std::size_t> candidate{offLine, i};
        if (kept == tries && !(candidate < nearest[tries - 1])) return;
        std::size_t at = kept < tries ? kept++ : tries - 1;
        for (; at > 0 && candidate < nearest[at - 1]; --at) nearest[at] = nearest[at - 1];
        nearest[at] = candidate;
    };
    const double *x = runAxis(run, 0), *y = runAxis(run, 1), *z = runAxis(run, 2);
    std::size_t i = size - size / 4;
    for (; i + 2 <= size; i += 2) {
        const Lanes offLine = offLineSquared(loadLanes(x + i), loadLanes(y + i), loadLanes(z + i));
        consider(offLine[0], i);
        consider(offLine[1], i + 1);
    }
    if (i < size) consider(offLineSquared(x[i], y[i], z[i]), i);
    for (std::size_t candidate = 0; candidate < kept; ++candidate)
        if (fitsSegment(run, nearest[candidate].second, withinOneStep)) return cutRun(path, run, nearest[candidate].second);
    cutRun(path, run, cornerOf(run, 1, withinOneStep));
}

// The check of a run that has reached `nextCheck`: cut where it no longer fits its segment, split
// when it is long; when to look again.
[[gnu::noinline]] void checkRun()
{
    SimRun& run = machine.pendingRun;
    const std::size_t last = runSize(run) - 1;
    std::size_t fitting = last;
    if (!fitsSegment(run, last, straightBand)) {
        fitting = closeRun(machine.path, run, machine.lastFittingPosition, straightBand);
    } else if (runSize(run) >= longestRun) {
        splitLongRun(machine.path, run);
        fitting = closeRun(machine.path, run, 1, straightBand);
    }
    machine.lastFittingPosition = fitting;
    machine.nextCheck = std::min(std::max<std::size_t>(2, 2 * fitting), longestRun - 1);
}

// Extends the run (its start is the last vertex) by each new position. The run is checked against
// its segment only when its length has doubled since the last check, or when it has grown long,
// so a step costs little on average; the memory kept follows the vertices, not the steps.
void followPath(const std::array<int64_t, 4>& position, bool zMoved)
{
    SimRun& run = machine.pendingRun;
    appendToRun(run, position);
    if (zMoved) zChangesAt(run, run.end - 1);
    if (runSize(run) - 1 >= machine.nextCheck) checkRun();
}

// The output levels at power-on: A and B low with their data lines, C and D high with pins 1 and
// 31 under the control byte 12.
constexpr int powerOnLevels[4] = {0, 0, 1, 1};

void recordAux(int output, int level, uint64_t microseconds)
{
    std::vector<AuxChange>& changes = machine.aux[static_cast<std::size_t>(output)];
    if ((changes.empty() ? powerOnLevels[output] : changes.back().level) == level) return;
    changes.push_back(AuxChange{microseconds, level});
}

// Closed 500 steps or more from the power-on position, either way (the sum wraps below zero).
bool farFromPowerOn(int64_t position)
{
    return static_cast<uint64_t>(position) + (homeSwitchDistance - 1) > 2 * (homeSwitchDistance - 1);
}

bool homeSwitchClosed(SimMotor motor)
{
    const int override = machine.homeSwitchOverride[motor];
    if (override >= 0) return override == 1;
    return farFromPowerOn(machine.position[motor]);
}

// Open switches read high but for X's, which the port inverts.
[[gnu::noinline]] void refreshStatusLines()
{
    uint8_t status = 0;
    if (!homeSwitchClosed(simC)) status |= 0x08;
    if (!homeSwitchClosed(simZ)) status |= 0x10;
    if (!homeSwitchClosed(simY)) status |= 0x20;
    if (machine.switchChainOverride == 1) status |= 0x40;
    if (homeSwitchClosed(simX)) status |= 0x80;
    machine.statusLines = status;
}

void stepMotor(SimMotor motor, bool plus)
{
    int64_t& position = machine.position[motor];
    if (plus) {
        ++position;
        ++machine.stepsPlus[motor];
    } else {
        --position;
        ++machine.stepsMinus[motor];
    }
    // A home switch opens or closes only where its motor passes 500 steps from power-on: at 499
    // or 500 steps either way, whose squares lie from 499^2 to 500^2 (a square that wraps at a
    // far position may land there too and only refreshes once more).
    const uint64_t square = static_cast<uint64_t>(position) * static_cast<uint64_t>(position);
    constexpr uint64_t nearSquare = (homeSwitchDistance - 1) * (homeSwitchDistance - 1);
    if (square - nearSquare <= homeSwitchDistance * homeSwitchDistance - nearSquare) refreshStatusLines();
}

// The motors whose step lines rose, then the run's new position.
void stepMotors(uint8_t value, uint8_t rising)
{
    if (rising & 0x01u) stepMotor(simX, (value & 0x10u) == 0);
    if (rising & 0x02u) stepMotor(simY, (value & 0x20u) == 0);
    if (rising & 0x04u) stepMotor(simZ, (value & 0x40u) == 0);
    if (rising & 0x08u) stepMotor(simC, (value & 0x80u) != 0);
    if (rising & 0x07u) followPath(machine.position, (rising & 0x04u) != 0);
}

// A data write that changes the register, its aux changes recorded at the time `now` gives; out
// of line, as the aux lines A and B (data lines 3 and 7) change seldom.
template <class Time>
[[gnu::noinline]] void changeData(uint8_t value, Time now)
{
    const uint8_t before = machine.dataRegister;
    machine.dataRegister = value;
    const uint8_t rising = static_cast<uint8_t>(value & ~before);
    if (rising & 0x0Fu) stepMotors(value, rising);
    const uint8_t changed = static_cast<uint8_t>((value ^ before) & machine.auxDataLines);
    if (changed != 0) {
        const uint64_t microseconds = now();
        if (changed & 0x08u) recordAux(0, (value >> 3) & 1, microseconds);
        if (changed & 0x80u) recordAux(1, (value >> 7) & 1, microseconds);
    }
}

}  // namespace

void resetSimMachine() { machine = poweredOn(); }

void simPlaceMotor(SimMotor motor, int64_t position)
{
    machine.position[motor] = position;
    // The next position of the path leaves the plane of those before it.
    if (motor == simZ) zChangesAt(machine.pendingRun, machine.pendingRun.end);
    refreshStatusLines();
}

void simOverrideSwitches(const std::array<int, 4>& homeSwitches, int switchChain)
{
    machine.homeSwitchOverride = homeSwitches;
    machine.switchChainOverride = switchChain;
    refreshStatusLines();
}

void simChangeData(uint8_t value)
{
    const uint8_t before = machine.dataRegister;
    if ((value ^ before) & machine.auxDataLines) return changeData(value, clockMicroseconds);
    // Without an aux change the write raised a step line.
    machine.dataRegister = value;
    stepMotors(value, static_cast<uint8_t>(value & ~before));
}

void simWriteControl(uint8_t value, uint64_t microseconds)
{
    ++machine.controlWrites;
    // Outputs C and D follow the register: a write that leaves it as it is changes neither.
    if (value == machine.controlRegister) return;
    machine.controlRegister = value;
    recordAux(2, 1 - (value & 1), microseconds);
    recordAux(3, (value >> 2) & 1, microseconds);
}

void simCarryCAxis(bool inUse)
{
    machine.auxDataLines = inUse ? 0 : 0x88;
    machine.cAxisUsed = machine.cAxisUsed || inUse;
}

bool simMachineTouched() { return machine.dataWrites + machine.controlWrites + machine.statusReads > 0; }

void simPutOutputsIdle(uint64_t microseconds)
{
    // A program that never drove the port (sent away at start) leaves it as it found it, as the
    // real port is left.
    if (!simMachineTouched()) return;
    ++machine.dataWrites;
    if (machine.idleDataByte != machine.dataRegister)
        changeData(machine.idleDataByte, [microseconds] { return microseconds; });
    simWriteControl(machine.idleControlByte, microseconds);
}

SimPathReader simReadFinishedPath()
{
    SimPathReader reader{&machine.path, 0, Point{0, 0, 0}, {}, 0};
    SimRun run = machine.pendingRun;
    if (runSize(run) > 1) {
        closeRun(reader.closing, run, machine.lastFittingPosition, straightBand);
        closeRun(reader.closing, run, 1, withinOneStep);
    }
    if (runSize(run) > 1) reader.closing.push_back(runPosition(run, runSize(run) - 1));
    return reader;
}

bool simNextVertex(SimPathReader& reader, Point& vertex)
{
    const std::vector<uint8_t>& bytes = reader.kept->bytes;
    if (reader.offset < bytes.size()) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            uint64_t code = 0;
            for (int shift = 0;; shift += 7) {
                const uint8_t byte = bytes[reader.offset++];
                code |= uint64_t{byte & 0x7Fu} << shift;
                if (byte < 0x80) break;
            }
            const uint64_t difference = (code >> 1) ^ (0 - (code & 1));
            reader.at[axis] = static_cast<int64_t>(static_cast<uint64_t>(reader.at[axis]) + difference);
        }
        vertex = reader.at;
        return true;
    }
    if (reader.closingIndex == reader.closing.size()) return false;
    vertex = reader.closing[reader.closingIndex++];
    return true;
}

std::vector<std::array<int64_t, 3>> simFinishedPath()
{
    std::vector<Point> finished;
    SimPathReader reader = simReadFinishedPath();
    for (Point vertex; simNextVertex(reader, vertex);) finished.push_back(vertex);
    return finished;
}
