#include "import/stroke_order.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

// GCC 12 takes the fixed-size array of Boost's nearest-neighbour query for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace converter {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Clock = std::chrono::steady_clock;
using PlanePoint = bg::model::point<double, 2, bg::cs::cartesian>;
using PlaneBox = bg::model::box<PlanePoint>;
// One end of a stroke: its place, and the stroke's number times two plus 1 for its last point.
using StrokeEnd = std::pair<PlanePoint, std::size_t>;
using EndIndex = bgi::rtree<StrokeEnd, bgi::rstar<16>>;

double distance(const Point3& p, const Point3& q)
{
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

double planeDistance(const Point3& p, const Point3& q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

const Point3& endPoint(const Stroke& stroke, bool last)
{
    return last ? stroke.points.back() : stroke.points.front();
}

PlanePoint plane(const Point3& p)
{
    return PlanePoint(p.x, p.y);
}

// Both ends of every stroke (one of a dot).
EndIndex indexEnds(const std::vector<Stroke>& strokes)
{
    std::vector<StrokeEnd> ends;
    ends.reserve(2 * strokes.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        ends.emplace_back(plane(strokes[i].points.front()), 2 * i);
        if (strokes[i].points.size() > 1) ends.emplace_back(plane(strokes[i].points.back()), 2 * i + 1);
    }
    return EndIndex(ends.begin(), ends.end());  // packed at once: faster to build and to query
}

// Joins strokes whose ends meet within the tolerance (also in Z), either way round; where two
// join, the first point of the second is left out, so the joint lies at the end of the first.
// Dots stay as they are.
std::vector<Stroke> mergeMeetingStrokes(std::vector<Stroke> strokes, double tolerance)
{
    if (tolerance <= 0) return strokes;
    // Strokes joined already stay in the index; the query passes them over.
    const EndIndex index = indexEnds(strokes);
    std::vector<bool> used(strokes.size(), false);
    std::vector<Stroke> merged;
    std::vector<StrokeEnd> inBox;
    // The nearest unused end within the tolerance of p, if there is one.
    const auto meeting = [&](const Point3& p, std::size_t& end) {
        const PlaneBox box(PlanePoint(p.x - tolerance, p.y - tolerance), PlanePoint(p.x + tolerance, p.y + tolerance));
        double nearest = tolerance;
        bool found = false;
        inBox.clear();
        index.query(bgi::intersects(box), std::back_inserter(inBox));
        for (const StrokeEnd& e : inBox) {
            const std::size_t s = e.second / 2;
            if (used[s] || strokes[s].points.size() < 2) continue;
            const double d = distance(p, endPoint(strokes[s], e.second % 2 == 1));
            if (d <= nearest) {
                nearest = d;
                end = e.second;
                found = true;
            }
        }
        return found;
    };
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        Stroke chain = std::move(strokes[i]);
        if (chain.points.size() > 1) {
            // Grows the chain at its end, then turns it round and grows it at the other.
            for (int side = 0; side < 2; ++side) {
                std::size_t end = 0;
                while (meeting(chain.points.back(), end)) {
                    const std::size_t s = end / 2;
                    used[s] = true;
                    std::vector<Point3>& next = strokes[s].points;
                    if (end % 2 == 1) std::reverse(next.begin(), next.end());
                    chain.points.insert(chain.points.end(), next.begin() + 1, next.end());
                }
                std::reverse(chain.points.begin(), chain.points.end());
            }
            // A chain whose ends meet is closed exactly, so it may be started anywhere; like a joint,
            // the end moves onto the start.
            if (chain.points.size() > 2 && distance(chain.points.front(), chain.points.back()) <= tolerance)
                chain.points.back() = chain.points.front();
        }
        merged.push_back(std::move(chain));
    }
    return merged;
}

bool isClosed(const Stroke& stroke)
{
    return stroke.points.size() > 2 && distance(stroke.points.front(), stroke.points.back()) == 0;
}

// The places a stroke may be started from: both ends of an open one (one of a dot), every point
// of a closed one; the value names the stroke times two, plus 1 for an open stroke's last point.
std::vector<StrokeEnd> startingPlaces(const std::vector<Stroke>& strokes, const std::vector<bool>& taken)
{
    std::vector<StrokeEnd> places;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (taken[i]) continue;
        const std::vector<Point3>& points = strokes[i].points;
        if (isClosed(strokes[i])) {
            for (std::size_t k = 0; k + 1 < points.size(); ++k) places.emplace_back(plane(points[k]), 2 * i);
            continue;
        }
        places.emplace_back(plane(points.front()), 2 * i);
        if (points.size() > 1) places.emplace_back(plane(points.back()), 2 * i + 1);
    }
    return places;
}

// Each next stroke is the one nearest to where the last ended: an open one from its nearer end,
// a closed one from its nearest point. Taken strokes stay in the index, passed over by the
// query, until they are half of it; then it is built anew from the rest.
std::vector<Stroke> nearestNext(std::vector<Stroke> strokes, Point3& at)
{
    std::vector<bool> taken(strokes.size(), false);
    std::vector<StrokeEnd> places = startingPlaces(strokes, taken);
    EndIndex index(places.begin(), places.end());
    std::size_t stale = 0;
    std::vector<Stroke> ordered;
    ordered.reserve(strokes.size());
    while (ordered.size() < strokes.size()) {
        if (2 * stale > index.size()) {
            places = startingPlaces(strokes, taken);
            index = EndIndex(places.begin(), places.end());
            stale = 0;
        }
        StrokeEnd nearest;
        index.query(bgi::nearest(plane(at), 1) &&
                        bgi::satisfies([&taken](const StrokeEnd& e) { return !taken[e.second / 2]; }),
                    &nearest);
        const std::size_t s = nearest.second / 2;
        std::vector<Point3>& points = strokes[s].points;
        if (isClosed(strokes[s])) {
            stale += points.size() - 1;
            startNearest(points, at);
        } else {
            stale += points.size() > 1 ? 2 : 1;
            if (nearest.second % 2 == 1) std::reverse(points.begin(), points.end());
        }
        taken[s] = true;
        at = points.back();
        ordered.push_back(std::move(strokes[s]));
    }
    return ordered;
}

// 2-opt on the order: reversing the strokes from one place to another (each then drawn the other
// way round) changes only the two travels at its ends. Candidates come from the nearest ends of
// each end, and a move is made only when it shortens the travel.
struct OrderImprovement {
    std::vector<Stroke>& strokes;
    Point3 from;
    std::vector<std::size_t> at;     // the stroke at each place; place 0 is where the tool starts
    std::vector<bool> flipped;       // whether the stroke at a place is drawn from its last point
    std::vector<std::size_t> place;  // the place of each stroke
    EndIndex ends;
    std::vector<std::vector<std::size_t>> near;  // for each stroke end, the nearest ends of others
    std::vector<bool> found;                     // whether near holds them yet
};

constexpr std::size_t candidateEnds = 8;
constexpr double leastGain = 1e-9;  // inches a move must save

OrderImprovement startImprovement(std::vector<Stroke>& strokes, const Point3& from)
{
    const std::size_t n = strokes.size();
    OrderImprovement o{strokes,
                       from,
                       std::vector<std::size_t>(n + 1),
                       std::vector<bool>(n + 1, false),
                       std::vector<std::size_t>(n),
                       indexEnds(strokes),
                       std::vector<std::vector<std::size_t>>(2 * n),
                       std::vector<bool>(2 * n, false)};
    for (std::size_t i = 0; i < n; ++i) {
        o.at[i + 1] = i;
        o.place[i] = i + 1;
    }
    return o;
}

// The nearest ends of other strokes to a stroke end, found when first asked for.
const std::vector<std::size_t>& nearEnds(OrderImprovement& o, std::size_t strokeEnd)
{
    if (o.found[strokeEnd]) return o.near[strokeEnd];
    o.found[strokeEnd] = true;
    std::vector<StrokeEnd> nearest;
    const std::size_t stroke = strokeEnd / 2;
    o.ends.query(bgi::nearest(plane(endPoint(o.strokes[stroke], strokeEnd % 2 == 1)), candidateEnds + 1),
                 std::back_inserter(nearest));
    for (const StrokeEnd& e : nearest)
        if (e.second / 2 != stroke) o.near[strokeEnd].push_back(e.second);
    return o.near[strokeEnd];
}

const Point3& startAt(const OrderImprovement& o, std::size_t p)
{
    return p == 0 ? o.from : endPoint(o.strokes[o.at[p]], o.flipped[p]);
}

const Point3& endAt(const OrderImprovement& o, std::size_t p)
{
    return p == 0 ? o.from : endPoint(o.strokes[o.at[p]], !o.flipped[p]);
}

// Whether a stroke end is, in the present order, the end it is drawn to.
bool isDrawnTo(const OrderImprovement& o, std::size_t strokeEnd)
{
    return (strokeEnd % 2 == 1) != o.flipped[o.place[strokeEnd / 2]];
}

// From place p to place p + 1; none after the last.
double travelAfter(const OrderImprovement& o, std::size_t p)
{
    return p + 1 < o.at.size() ? planeDistance(endAt(o, p), startAt(o, p + 1)) : 0;
}

// Reverses places a to b, which joins the end before a to the end of b, and a's start to the start
// after b, if that is shorter.
bool reverseIfShorter(OrderImprovement& o, std::size_t a, std::size_t b)
{
    if (a < 1 || b <= a || b >= o.at.size()) return false;
    const double before = travelAfter(o, a - 1) + travelAfter(o, b);
    const double after = planeDistance(endAt(o, a - 1), endAt(o, b)) +
                         (b + 1 < o.at.size() ? planeDistance(startAt(o, a), startAt(o, b + 1)) : 0);
    if (after >= before - leastGain) return false;
    for (std::size_t lo = a, hi = b; lo <= hi; ++lo, --hi) {
        std::swap(o.at[lo], o.at[hi]);
        const bool f = o.flipped[lo];
        o.flipped[lo] = !o.flipped[hi];
        o.flipped[hi] = !f;
        o.place[o.at[lo]] = lo;
        o.place[o.at[hi]] = hi;
    }
    return true;
}

// A new travel from the end at place i to another end that is drawn to: reverse up to it.
bool tryFromEnd(OrderImprovement& o, std::size_t i)
{
    if (i == 0) return false;
    const std::size_t own = 2 * o.at[i] + (o.flipped[i] ? 0 : 1);
    for (const std::size_t other : nearEnds(o, own)) {
        if (!isDrawnTo(o, other)) continue;
        const std::size_t k = o.place[other / 2];
        if (k > i + 1 ? reverseIfShorter(o, i + 1, k) : k < i && reverseIfShorter(o, k + 1, i)) return true;
    }
    return false;
}

// A new travel from the start at place i + 1 to another start: reverse up to the one before it.
bool tryFromStart(OrderImprovement& o, std::size_t i)
{
    const std::size_t own = 2 * o.at[i + 1] + (o.flipped[i + 1] ? 1 : 0);
    for (const std::size_t other : nearEnds(o, own)) {
        if (isDrawnTo(o, other)) continue;
        const std::size_t k = o.place[other / 2];
        if (k > i + 1 ? reverseIfShorter(o, i + 1, k - 1) : k <= i && reverseIfShorter(o, k, i)) return true;
    }
    return false;
}

// Improves until no move shortens the travel or the time is up; the strokes then in their order.
std::vector<Stroke> improveOrder(std::vector<Stroke> strokes, const Point3& from, Clock::time_point deadline)
{
    if (Clock::now() >= deadline) return strokes;
    OrderImprovement o = startImprovement(strokes, from);
    const std::size_t places = o.at.size();
    for (bool improved = true; improved;) {
        improved = false;
        for (std::size_t i = 0; i + 1 < places; ++i) {
            if ((i & 255) == 0 && Clock::now() > deadline) break;
            improved = tryFromEnd(o, i) || tryFromStart(o, i) || improved;
        }
        if (Clock::now() > deadline) break;
    }
    std::vector<Stroke> ordered;
    ordered.reserve(strokes.size());
    for (std::size_t p = 1; p < places; ++p) {
        Stroke& s = strokes[o.at[p]];
        // A closed stroke ends where it starts: turning it round would change no travel.
        if (o.flipped[p] && !isClosed(s)) std::reverse(s.points.begin(), s.points.end());
        ordered.push_back(std::move(s));
    }
    return ordered;
}

double travelFrom(Point3 at, const std::vector<Stroke>& strokes)
{
    double travel = 0;
    for (const Stroke& stroke : strokes) {
        if (stroke.points.empty()) continue;
        travel += planeDistance(at, stroke.points.front());
        at = stroke.points.back();
    }
    return travel;
}

// The strokes of each color in turn, in the order the colors first appear.
std::vector<std::vector<Stroke>> colorGroups(Drawing& drawing)
{
    std::vector<int> colors;
    std::vector<std::vector<Stroke>> groups;
    for (Stroke& stroke : drawing.strokes) {
        if (stroke.points.empty()) continue;
        const auto c = std::find(colors.begin(), colors.end(), stroke.color);
        if (c == colors.end()) {
            colors.push_back(stroke.color);
            groups.emplace_back();
        }
        groups[static_cast<std::size_t>(std::find(colors.begin(), colors.end(), stroke.color) - colors.begin())]
            .push_back(std::move(stroke));
    }
    return groups;
}

}  // namespace

// A closed stroke may start at any of its points: the one nearest to where the tool is.
void startNearest(std::vector<Point3>& points, const Point3& at)
{
    std::size_t nearest = 0;
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        if (planeDistance(points[i], at) < planeDistance(points[nearest], at)) nearest = i;
    if (nearest == 0) return;
    points.pop_back();
    std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(nearest), points.end());
    points.push_back(points.front());
}

void joinContinuingStrokes(Drawing& drawing, double tolerance)
{
    std::vector<Stroke> joined;
    for (Stroke& stroke : drawing.strokes) {
        if (stroke.points.empty()) continue;
        if (!joined.empty() && joined.back().color == stroke.color &&
            distance(joined.back().points.back(), stroke.points.front()) <= tolerance) {
            std::vector<Point3>& run = joined.back().points;
            run.insert(run.end(), stroke.points.begin() + 1, stroke.points.end());
            continue;
        }
        joined.push_back(std::move(stroke));
    }
    drawing.strokes = std::move(joined);
}

double penUpTravel(const Drawing& drawing)
{
    return travelFrom(Point3{}, drawing.strokes);
}

void optimizeTravel(Drawing& drawing, const TravelOptions& options, const Point3& from)
{
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeLimitSeconds));
    std::vector<std::vector<Stroke>> groups = colorGroups(drawing);
    drawing.strokes.clear();
    Point3 at = from;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Point3 groupStart = at;
        std::vector<Stroke> strokes = mergeMeetingStrokes(groups[g], options.mergeTolerance);
        // Joining can cost a closed shape the freedom of where it starts: the plain order stays the
        // fallback if it is shorter.
        std::vector<Stroke> plain;
        if (strokes.size() < groups[g].size()) {
            Point3 plainEnd = groupStart;
            plain = nearestNext(std::move(groups[g]), plainEnd);
        }
        strokes = nearestNext(std::move(strokes), at);
        // The time left is shared out among the colors still to come.
        const Clock::time_point now = Clock::now();
        const Clock::time_point share = now < deadline ? now + (deadline - now) / static_cast<int>(groups.size() - g) : now;
        strokes = improveOrder(std::move(strokes), groupStart, share);
        if (!plain.empty() && travelFrom(groupStart, plain) < travelFrom(groupStart, strokes)) strokes = std::move(plain);
        for (Stroke& s : strokes) drawing.strokes.push_back(std::move(s));
        at = drawing.strokes.back().points.back();
    }
}

void orderNearestNextReversing(Drawing& drawing, const Point3& from)
{
    std::vector<std::vector<Stroke>> groups = colorGroups(drawing);
    drawing.strokes.clear();
    Point3 at = from;
    for (std::vector<Stroke>& group : groups)
        for (Stroke& s : nearestNext(std::move(group), at)) drawing.strokes.push_back(std::move(s));
}

void joinMeetingStrokes(Drawing& drawing, double tolerance)
{
    std::vector<std::vector<Stroke>> groups = colorGroups(drawing);
    drawing.strokes.clear();
    for (std::vector<Stroke>& group : groups)
        for (Stroke& s : mergeMeetingStrokes(std::move(group), tolerance)) drawing.strokes.push_back(std::move(s));
}

}  // namespace converter
