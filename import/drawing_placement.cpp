/*
 * Measures the box around a drawing's points, derives one factor from the scale or the fit, and
 * rewrites X and Y in place. placeDrawing takes both the factor and the box before it moves a
 * point, since both are measured on the drawing as it was read.
 */
#include "import/drawing_placement.h"

#include <algorithm>
#include <limits>

namespace converter {

namespace {

// Starts inside out, so the first point sets all four sides and an empty drawing is known by left
// > right.
struct Box {
    double left = std::numeric_limits<double>::infinity(), bottom = left;
    double right = -left, top = -left;
};

Box boxOf(const Drawing& drawing)
{
    Box box;
    for (const Stroke& s : drawing.strokes)
        for (const Point3& p : s.points) {
            box.left = std::min(box.left, p.x);
            box.right = std::max(box.right, p.x);
            box.bottom = std::min(box.bottom, p.y);
            box.top = std::max(box.top, p.y);
        }
    return box;
}

}  // namespace

double placementFactor(const Drawing& drawing, const DrawingPlacement& placement)
{
    if (!placement.fit) return placement.scale;
    const Box box = boxOf(drawing);
    const double width = box.right - box.left, height = box.top - box.bottom;
    double factor = std::numeric_limits<double>::infinity();
    if (width > 0) factor = placement.fit->first / width;
    // The smaller factor wins: 4 by 2 inches fitted into 10 by 3 gives 2.5 and 1.5, so the drawing
    // becomes 6 by 3.
    if (height > 0) factor = std::min(factor, placement.fit->second / height);
    return factor == std::numeric_limits<double>::infinity() ? 1 : factor;  // a single point stays
}

void placeDrawing(Drawing& drawing, const DrawingPlacement& placement)
{
    const double factor = placementFactor(drawing, placement);
    const Box box = boxOf(drawing);
    if (box.left > box.right) return;  // nothing drawn
    // With a corner to place, the drawing grows from its corner, which then moves there.
    const double fromX = placement.origin ? box.left : 0, fromY = placement.origin ? box.bottom : 0;
    const double toX = placement.origin ? placement.origin->first : 0;
    const double toY = placement.origin ? placement.origin->second : 0;
    for (Stroke& s : drawing.strokes)
        for (Point3& p : s.points) {
            // With left 2, factor 3 and a target of 1, x = 4 goes to 1 + (4 - 2) * 3 = 7.
            p.x = toX + (p.x - fromX) * factor;
            p.y = toY + (p.y - fromY) * factor;
        }
}

}  // namespace converter
