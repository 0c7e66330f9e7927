#include "import/stroke_order.h"

#include <cmath>
#include <limits>
#include <utility>

namespace converter {

namespace {

double distance(const Point3& p, const Point3& q)
{
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

}  // namespace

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

void orderNearestNext(Drawing& drawing)
{
    std::vector<Stroke> left;
    for (Stroke& stroke : drawing.strokes)
        if (!stroke.points.empty()) left.push_back(std::move(stroke));
    std::vector<Stroke> ordered;
    std::vector<bool> taken(left.size(), false);
    for (std::size_t n = 0; n < left.size(); ++n) {
        std::size_t next = 0;
        if (!ordered.empty()) {
            const Point3 at = ordered.back().points.back();
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < left.size(); ++i) {
                const double d = taken[i] ? nearest : distance(at, left[i].points.front());
                if (!taken[i] && d < nearest) {
                    nearest = d;
                    next = i;
                }
            }
        }
        taken[next] = true;
        ordered.push_back(std::move(left[next]));
    }
    drawing.strokes = std::move(ordered);
}

}  // namespace converter
