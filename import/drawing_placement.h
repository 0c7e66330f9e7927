// Sizes and places a drawing that has been read: a scale, a fit into an area keeping the aspect,
// and the lower-left corner moved to a point. X and Y only: a tool path's depths stay as they are.
#pragma once

#include <optional>
#include <string>

#include "import/drawing.h"

namespace converter {

struct DrawingPlacement {
    double scale = 1;
    std::optional<std::pair<double, double>> fit;     // width, height in inches
    std::optional<std::pair<double, double>> origin;  // the lower-left corner, in inches
};

// The factor by which X and Y are enlarged: the scale, or what fits the drawing into the area.
double placementFactor(const Drawing& drawing, const DrawingPlacement& placement);

// Scales X and Y about the drawing's origin (or about the corner placed), then moves the corner.
void placeDrawing(Drawing& drawing, const DrawingPlacement& placement);

}  // namespace converter
