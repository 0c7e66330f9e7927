#include "import/mill_path.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>

namespace converter {

namespace {

double roundToMillionths(double inches)
{
    return std::round(inches * 1e6) / 1e6;
}

double planeDistance(const Point3& p, const Point3& q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

Point3 at(const Point3& p, double z)
{
    return {p.x, p.y, z};
}

// The tool path as it grows: each piece starts where the last ended, so that the programs see
// one connected run.
struct PathBuilder {
    Drawing& path;
    const MillOptions& options;
    MillSummary& summary;
    Point3 tool;
    std::size_t segments = 0;

    void to(const Point3& p, int color)
    {
        if (p.x == tool.x && p.y == tool.y && p.z == tool.z) return;
        if (!path.strokes.empty() && path.strokes.back().color == color)
            path.strokes.back().points.push_back(p);
        else
            path.strokes.push_back({{tool, p}, color});
        if (color == options.travelColor && p.z == options.safeZ && tool.z == options.safeZ)
            summary.travel += planeDistance(tool, p);
        tool = p;
        ++segments;
    }
    bool full() const { return segments > options.segmentLimit; }
};

// Where a ramp along a path ended: on the segment from point `segment` to the next.
struct RampEnd {
    Point3 point;
    std::size_t segment = 0;
};

// Goes down from z0 to z1 along the path from its first point over the ramp's length: round and
// round a closed path, back and forth along an open one.
RampEnd rampAlong(PathBuilder& builder, const std::vector<Point3>& points, bool closed, double z0, double z1,
                  int color)
{
    const double length = builder.options.rampLength;
    const std::size_t last = points.size() - 1;
    std::size_t i = 0;
    bool forward = true;
    double walked = 0;
    while (!builder.full()) {
        if (!closed && (forward ? i == last : i == 0)) forward = !forward;
        const std::size_t j = forward ? i + 1 : i - 1;
        const double piece = planeDistance(points[i], points[j]);
        if (walked + piece >= length) {
            const double t = (length - walked) / piece;
            const Point3 end{points[i].x + (points[j].x - points[i].x) * t, points[i].y + (points[j].y - points[i].y) * t,
                             z1};
            builder.to(end, color);
            return {end, std::min(i, j)};
        }
        walked += piece;
        builder.to(at(points[j], z0 + (z1 - z0) * walked / length), color);
        i = closed && j == last ? 0 : j;
    }
    return {builder.tool, 0};
}

double pathLength(const std::vector<Point3>& points)
{
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i) length += planeDistance(points[i - 1], points[i]);
    return length;
}

// One path's passes, from the safe height above its start back up to it.
void cutPasses(PathBuilder& builder, const Stroke& stroke, const std::vector<double>& depths)
{
    const MillOptions& options = builder.options;
    std::vector<Point3> points;
    for (const Point3& p : stroke.points)
        if (points.empty() || planeDistance(points.back(), p) != 0) points.push_back({p.x, p.y, 0});
    const bool closed = points.size() > 2 && planeDistance(points.front(), points.back()) == 0;
    const bool ramped = options.rampLength > 0 && pathLength(points) > 0;
    builder.to(at(points.front(), options.safeZ), options.travelColor);
    ++builder.summary.plunges;
    for (const double depth : depths) {
        const double z = -depth;
        if (!ramped) {
            builder.to(at(builder.tool, z), options.plungeColor);
        } else {
            if (builder.tool.z > 0) builder.to(at(builder.tool, 0), options.plungeColor);
            const RampEnd end = rampAlong(builder, points, closed, builder.tool.z, z, options.plungeColor);
            const std::size_t s = end.segment, last = points.size() - 1;
            std::vector<Point3> from{end.point};
            if (closed) {
                // The pass goes once round from where the ramp ended, the ramp's stretch again at
                // the full depth; so do the next ramp and pass.
                for (std::size_t k = 1; k <= last; ++k) from.push_back(points[(s + k) % last]);
                from.push_back(end.point);
                points = std::move(from);
            } else {
                // Back to the start at the full depth, then the whole path.
                for (std::size_t k = s + 1; k-- > 0;) builder.to(at(points[k], z), stroke.color);
            }
        }
        for (std::size_t k = 1; k < points.size(); ++k) builder.to(at(points[k], z), stroke.color);
        // An open path comes back the other way in the next pass.
        if (!closed) std::reverse(points.begin(), points.end());
        if (builder.full()) return;
    }
    builder.to(at(builder.tool, 0), options.plungeColor);
    builder.to(at(builder.tool, options.safeZ), options.travelColor);
}

}  // namespace

Drawing orderToolCuts(std::vector<ToolCut> cuts, TravelOrder order, const TravelOptions& travel)
{
    // Pockets first, then the deepest level first; a group's paths in the order they came.
    std::map<std::pair<int, std::size_t>, std::vector<ToolCut>> groups;
    for (ToolCut& cut : cuts)
        groups[{cut.pocket ? 0 : 1, static_cast<std::size_t>(-1) - cut.level}].push_back(std::move(cut));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(travel.timeLimitSeconds));
    Drawing ordered;
    Point3 tool;
    std::size_t groupsLeft = groups.size();
    for (auto& [key, group] : groups) {
        // Joined already, before the shapes were found; the time is shared out among the levels.
        TravelOptions level = travel;
        level.mergeTolerance = 0;
        const Clock::duration left = std::max(Clock::duration::zero(), deadline - Clock::now());
        level.timeLimitSeconds = std::chrono::duration<double>(left).count() / static_cast<double>(groupsLeft);
        const auto orderAsAsked = [&](Drawing& part) {
            if (order == TravelOrder::nearestNext) orderNearestNextReversing(part, tool);
            if (order == TravelOrder::optimized) optimizeTravel(part, level, tool);
        };
        Drawing part;
        if (key.first == 0) {
            // Each pocket stands in the order as a dot where its first ring starts, with the
            // pocket's place in the group as its Z, which an order in the plane carries along.
            std::vector<std::vector<Stroke>> pockets;
            Drawing dots;
            for (std::size_t i = 0; i < group.size(); ++i) {
                if (i == 0 || group[i].pocketNumber != group[i - 1].pocketNumber) {
                    const Point3& start = group[i].stroke.points.front();
                    dots.strokes.push_back({{{start.x, start.y, static_cast<double>(pockets.size())}}, 1});
                    pockets.emplace_back();
                }
                pockets.back().push_back(std::move(group[i].stroke));
            }
            orderAsAsked(dots);
            for (const Stroke& dot : dots.strokes)
                for (Stroke& ring : pockets[static_cast<std::size_t>(dot.points.front().z)]) {
                    startNearest(ring.points, tool);
                    tool = ring.points.back();
                    part.strokes.push_back(std::move(ring));
                }
        } else {
            for (ToolCut& cut : group) part.strokes.push_back(std::move(cut.stroke));
            orderAsAsked(part);
        }
        --groupsLeft;
        for (Stroke& stroke : part.strokes) ordered.strokes.push_back(std::move(stroke));
        if (!ordered.strokes.empty()) tool = ordered.strokes.back().points.back();
    }
    return ordered;
}

std::vector<double> passDepths(double depth, double stepDown)
{
    depth = roundToMillionths(depth);
    if (stepDown <= 0 || stepDown >= depth) return {depth};
    // Equal steps, each a millionth of an inch; one more pass while a rounded step is too deep.
    for (auto n = static_cast<std::size_t>(std::max(1.0, std::ceil(depth / stepDown - 1e-9)));; ++n) {
        std::vector<double> depths;
        bool within = true;
        for (std::size_t k = 1; k <= n && within; ++k) {
            const double d = k == n ? depth : roundToMillionths(depth * static_cast<double>(k) / static_cast<double>(n));
            within = d - (depths.empty() ? 0.0 : depths.back()) <= stepDown;
            depths.push_back(d);
        }
        if (within) return depths;
    }
}

bool millToolPath(const Drawing& ordered, const MillOptions& options, Drawing& path, MillSummary& summary,
                  std::string& error)
{
    path = Drawing{};
    summary = MillSummary{};
    const std::vector<double> depths = passDepths(options.depth, options.stepDown);
    summary.passes = depths.size();
    PathBuilder builder{path, options, summary, {0, 0, options.safeZ}};
    for (const Stroke& stroke : ordered.strokes) {
        if (stroke.points.empty()) continue;
        cutPasses(builder, stroke, depths);
        ++summary.paths;
        if (builder.full()) break;
    }
    builder.to({0, 0, options.safeZ}, options.travelColor);
    if (builder.full()) {
        error = "the mill's tool path would hold more than " + std::to_string(options.segmentLimit) +
                " segments (--max-chords): fewer passes (a larger --step-down) or a shorter --ramp";
        return false;
    }
    return true;
}

}  // namespace converter
