#include "import/tool_offsets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include <polyclipping/clipper.hpp>

namespace converter {

namespace {

namespace cl = ClipperLib;

// Clipper works in whole numbers: millionths of an inch, the drawing file's own resolution.
constexpr double unitsPerInch = 1e6;

cl::IntPoint clipperPoint(const Point3& p)
{
    return cl::IntPoint(std::llround(p.x * unitsPerInch), std::llround(p.y * unitsPerInch));
}

Point3 drawingPoint(const cl::IntPoint& p)
{
    return {static_cast<double>(p.X) / unitsPerInch, static_cast<double>(p.Y) / unitsPerInch, 0};
}

// A closed stroke's corners without the closing one, repeated points left out.
cl::Path loopPath(const Stroke& stroke)
{
    cl::Path path;
    for (std::size_t i = 0; i + 1 < stroke.points.size(); ++i) {
        const cl::IntPoint p = clipperPoint(stroke.points[i]);
        if (path.empty() || p != path.back()) path.push_back(p);
    }
    while (path.size() > 1 && path.back() == path.front()) path.pop_back();
    return path;
}

// A loop as a closed stroke: back to its first corner at the end.
Stroke loopStroke(const cl::Path& path, int color)
{
    Stroke stroke{{}, color};
    for (const cl::IntPoint& p : path) stroke.points.push_back(drawingPoint(p));
    stroke.points.push_back(stroke.points.front());
    return stroke;
}

struct Box {
    cl::cInt left = 0, bottom = 0, right = 0, top = 0;
};

Box boxAround(const cl::Path& path)
{
    Box box{path[0].X, path[0].Y, path[0].X, path[0].Y};
    for (const cl::IntPoint& p : path) {
        box.left = std::min(box.left, p.X);
        box.right = std::max(box.right, p.X);
        box.bottom = std::min(box.bottom, p.Y);
        box.top = std::max(box.top, p.Y);
    }
    return box;
}

bool boxHolds(const Box& outer, const Box& inner)
{
    return outer.left <= inner.left && outer.right >= inner.right && outer.bottom <= inner.bottom &&
           outer.top >= inner.top;
}

struct Shape {
    std::size_t stroke = 0;  // its stroke in the drawing
    std::size_t number = 0;  // counted from 1 among the closed shapes, for the messages
    cl::Path path;
    double area = 0;         // unsigned, in square units
    Box box;
    long parent = -1;        // the smallest shape around it
    std::size_t level = 0;
    bool pocket = false;
    bool insideIsWaste = false;
};

// Whether the point lies inside the shape: 1 inside, 0 outside, -1 on its line.
int pointInShape(const cl::IntPoint& p, const Shape& shape)
{
    if (p.X < shape.box.left || p.X > shape.box.right || p.Y < shape.box.bottom || p.Y > shape.box.top) return 0;
    return cl::PointInPolygon(p, shape.path);
}

// Whether the points lie within the shape, decided by the first one not on its line.
bool pointsWithin(const std::vector<Point3>& points, const Shape& shape)
{
    for (const Point3& point : points) {
        const int inside = pointInShape(clipperPoint(point), shape);
        if (inside >= 0) return inside == 1;
    }
    return false;
}

bool shapeWithin(const Shape& inner, const Shape& outer)
{
    if (outer.area <= inner.area || !boxHolds(outer.box, inner.box)) return false;
    for (const cl::IntPoint& p : inner.path) {
        const int inside = cl::PointInPolygon(p, outer.path);
        if (inside >= 0) return inside == 1;
    }
    return false;
}

// The closed shapes with their nesting, largest first, so that a parent comes before its
// children.
std::vector<Shape> nestedShapes(const Drawing& drawing, const OffsetOptions& options)
{
    std::vector<Shape> shapes;
    for (std::size_t i = 0; i < drawing.strokes.size(); ++i) {
        const Stroke& stroke = drawing.strokes[i];
        if (!isClosedShape(stroke)) continue;
        Shape shape;
        shape.stroke = i;
        shape.number = shapes.size() + 1;
        shape.path = loopPath(stroke);
        shape.area = std::fabs(cl::Area(shape.path));
        shape.box = boxAround(shape.path);
        shapes.push_back(std::move(shape));
    }
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.area > b.area; });
    const auto marked = [&](const Shape& shape) {
        return options.pocketAll || std::find(options.pocketColors.begin(), options.pocketColors.end(),
                                              drawing.strokes[shape.stroke].color) != options.pocketColors.end();
    };
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        Shape& shape = shapes[i];
        // The smallest shape around it is the last one found, the list being largest first.
        for (std::size_t j = 0; j < i; ++j)
            if (shapeWithin(shape, shapes[j])) shape.parent = static_cast<long>(j);
        const Shape* parent = shape.parent >= 0 ? &shapes[static_cast<std::size_t>(shape.parent)] : nullptr;
        shape.level = parent ? parent->level + 1 : 0;
        // A marked shape directly inside a pocket is one of its islands.
        shape.pocket = marked(shape) && !(parent && parent->pocket);
        shape.insideIsWaste = shape.pocket || (parent ? !parent->insideIsWaste : options.side == ProfileSide::inside);
    }
    return shapes;
}

// "shape 3 (0.100 x 0.100 in, lower left corner at 1.000, 2.000 in, line color 1)"
std::string shapeName(const Shape& shape, int color)
{
    char text[200];
    std::snprintf(text, sizeof text, "shape %zu (%.3f x %.3f in, lower left corner at %.3f, %.3f in, line color %d)",
                  shape.number, static_cast<double>(shape.box.right - shape.box.left) / unitsPerInch,
                  static_cast<double>(shape.box.top - shape.box.bottom) / unitsPerInch,
                  static_cast<double>(shape.box.left) / unitsPerInch,
                  static_cast<double>(shape.box.bottom) / unitsPerInch, color);
    return text;
}

std::string toolName(double diameter)
{
    char text[64];
    std::snprintf(text, sizeof text, "the %.4g in tool", diameter);
    return text;
}

cl::ClipperOffset offsetOf(const cl::Paths& paths, const OffsetOptions& options)
{
    // Clipper's last chord of an arc may span up to one and a half of its steps, which puts it
    // 2.25 times as far from the arc.
    cl::ClipperOffset offset(2.0, options.tolerance / 2.25 * unitsPerInch);
    offset.AddPaths(paths, cl::jtRound, cl::etClosedPolygon);
    return offset;
}

// The rings of a pocket, from the middle out: its area less its islands, shrunk by the tool's
// radius and then by a step more each time until nothing is left.
cl::Paths pocketRings(const Shape& pocket, const cl::Paths& islands, const OffsetOptions& options,
                      std::size_t pointsLeft, bool& tooMany)
{
    cl::Clipper clipper;
    clipper.AddPath(pocket.path, cl::ptSubject, true);
    clipper.AddPaths(islands, cl::ptClip, true);
    cl::Paths area;
    clipper.Execute(cl::ctDifference, area, cl::pftNonZero, cl::pftNonZero);
    cl::ClipperOffset offset = offsetOf(area, options);
    const double radius = options.toolDiameter / 2 * unitsPerInch;
    const double step = options.toolDiameter * options.stepOver * unitsPerInch;
    std::vector<cl::Paths> rings;
    std::size_t points = 0;
    for (std::size_t k = 0;; ++k) {
        cl::Paths ring;
        offset.Execute(ring, -(radius + step * static_cast<double>(k)));
        if (ring.empty()) break;
        for (const cl::Path& path : ring) points += path.size() + 1;
        if (points > pointsLeft) {
            tooMany = true;
            return {};
        }
        rings.push_back(std::move(ring));
    }
    cl::Paths ordered;
    for (auto ring = rings.rbegin(); ring != rings.rend(); ++ring) ordered.insert(ordered.end(), ring->begin(), ring->end());
    return ordered;
}

}  // namespace

bool isClosedShape(const Stroke& stroke)
{
    if (stroke.points.size() < 4) return false;
    const Point3& first = stroke.points.front();
    const Point3& last = stroke.points.back();
    if (first.x != last.x || first.y != last.y) return false;
    const cl::Path path = loopPath(stroke);
    return path.size() >= 3 && cl::Area(path) != 0;
}

bool planToolCuts(const Drawing& drawing, const OffsetOptions& options, std::vector<ToolCut>& cuts,
                  std::vector<std::string>& skipped, std::string& error)
{
    cuts.clear();
    skipped.clear();
    const std::vector<Shape> shapes = nestedShapes(drawing, options);
    std::vector<long> shapeOfStroke(drawing.strokes.size(), -1);
    for (std::size_t i = 0; i < shapes.size(); ++i) shapeOfStroke[shapes[i].stroke] = static_cast<long>(i);
    const bool besideTheLine = options.side != ProfileSide::on;
    const double radius = options.toolDiameter / 2 * unitsPerInch;
    std::size_t points = 0, pockets = 0;
    const auto add = [&](ToolCut cut) {
        points += cut.stroke.points.size();
        cuts.push_back(std::move(cut));
        return points <= options.pointLimit;
    };
    bool fits = true;
    for (std::size_t i = 0; i < drawing.strokes.size() && fits; ++i) {
        const Stroke& stroke = drawing.strokes[i];
        if (stroke.points.empty()) continue;
        if (shapeOfStroke[i] < 0) {
            // An open stroke or a dot: on its line, after the shapes within which it lies.
            std::size_t level = 0;
            for (const Shape& shape : shapes)
                if (shape.level + 1 > level && pointsWithin(stroke.points, shape)) level = shape.level + 1;
            fits = add({stroke, false, level, 0});
            continue;
        }
        const Shape& shape = shapes[static_cast<std::size_t>(shapeOfStroke[i])];
        const Shape* parent = shape.parent >= 0 ? &shapes[static_cast<std::size_t>(shape.parent)] : nullptr;
        if (parent && parent->pocket) continue;  // an island: the pocket's rings go round it
        if (shape.pocket) {
            cl::Paths islands;
            for (const Shape& other : shapes)
                if (other.parent >= 0 && &shapes[static_cast<std::size_t>(other.parent)] == &shape)
                    islands.push_back(other.path);
            bool tooMany = false;
            const cl::Paths rings = pocketRings(shape, islands, options, options.pointLimit - points, tooMany);
            if (tooMany) {
                fits = false;
                break;
            }
            if (rings.empty()) {
                skipped.push_back(shapeName(shape, stroke.color) + ": " + toolName(options.toolDiameter) +
                                  " does not fit in the pocket; not cut");
                continue;
            }
            ++pockets;
            for (const cl::Path& ring : rings) fits = fits && add({loopStroke(ring, stroke.color), true, shape.level, pockets});
            continue;
        }
        if (!besideTheLine) {
            fits = add({stroke, false, shape.level, 0});
            continue;
        }
        // Beside the line, on the waste side: out from a part, in from an opening.
        const bool outward = !shape.insideIsWaste;
        cl::Paths loops;
        offsetOf({shape.path}, options).Execute(loops, outward ? radius : -radius);
        if (loops.empty()) {
            skipped.push_back(shapeName(shape, stroke.color) + ": " + toolName(options.toolDiameter) +
                              " does not fit within it; not cut");
            continue;
        }
        // Clipper gives outlines counterclockwise: the material within. Round a part, the part is
        // to be on the right.
        if (outward) cl::ReversePaths(loops);
        for (const cl::Path& loop : loops) fits = fits && add({loopStroke(loop, stroke.color), false, shape.level, 0});
    }
    if (!fits) {
        error = "the tool's paths would hold more than " + std::to_string(options.pointLimit) +
                " points (--max-chords): a coarser --tolerance or a larger --step-over";
        return false;
    }
    return true;
}

}  // namespace converter
