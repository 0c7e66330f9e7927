// A two-dimensional drawing as a mill's tool path: the tool's paths in an order safe for a mill,
// each cut in passes down to the depth, and between them the way up to a safe height, across and
// down again, every piece an explicit segment connected to the last, so that MOLVEK never makes
// its straight travel of its own through the work. Z 0 is the surface of the work.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/drawing.h"
#include "import/stroke_order.h"
#include "import/tool_offsets.h"

namespace converter {

// How the paths are ordered within the safe order: as they come, nearest-next, or optimized.
enum class TravelOrder { asGiven, nearestNext, optimized };

// The paths in the order a mill cuts them: pockets first, then the rest; within each, a path
// enclosed by more shapes before one enclosed by fewer, and within a level the order asked for
// (from where the last path ended), a pocket taking its place as a whole: its rings stay together,
// from the middle out.
Drawing orderToolCuts(std::vector<ToolCut> cuts, TravelOrder order, const TravelOptions& travel);

struct MillOptions {
    double depth = 0;       // inches below the surface; 0: no mill path
    double stepDown = 0;    // the deepest one pass may go; 0: the whole depth at once
    double safeZ = 0.2;     // inches above the surface, for all travel
    double rampLength = 0;  // inches along the path over which a pass goes down; 0: straight down
    int travelColor = 10;
    int plungeColor = 11;
    std::size_t segmentLimit = 5000000;
};

// The depths of the passes, below the surface (positive), each a millionth of an inch: equal
// steps of at most stepDown, the last exactly depth.
std::vector<double> passDepths(double depth, double stepDown);

struct MillSummary {
    std::size_t paths = 0;    // the tool's paths cut
    std::size_t passes = 0;   // passes of each
    std::size_t plunges = 0;  // times the tool goes down from the safe height
    double travel = 0;        // inches across at the safe height
};

// The mill's tool path for the ordered paths: from the drawing's origin at the safe height, each
// path's passes, the tool going down in the plunge color (straight, or along the first stretch of
// the path) and out of the cut again, travel in the travel color, and back to the origin at the
// safe height. A closed path goes round in each pass, an open one back and forth. False with a
// message when it would hold more segments than the limit.
bool millToolPath(const Drawing& ordered, const MillOptions& options, Drawing& path, MillSummary& summary,
                  std::string& error);

}  // namespace converter
