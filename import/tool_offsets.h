// The paths a round tool of a given diameter follows to cut a drawing's closed shapes to size: a
// profile beside the line, or a pocket cleared in rings; which shape lies inside which, so that
// inner shapes are cut first. The offsets are made by the Clipper library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/drawing.h"

namespace converter {

// Where a closed shape's profile runs: on its line, or beside it on the waste side. Outside, the
// shapes are parts: the tool runs outside an outline and within a hole inside it, an island in the
// hole is a part again. Inside, the shapes are openings: the tool runs within them and outside an
// island inside one.
enum class ProfileSide { on, outside, inside };

struct OffsetOptions {
    ProfileSide side = ProfileSide::on;
    double toolDiameter = 0;            // inches; needed beside the line and for pockets
    bool pocketAll = false;             // every closed shape not within a pocket is a pocket
    std::vector<int> pocketColors;      // or the closed shapes of these line colors
    double stepOver = 0.4;              // a pocket's rings lie this share of the tool diameter apart
    double tolerance = 0.001;           // inches: the largest distance of a rounded corner's chord
    std::size_t pointLimit = 5000000;   // the most points all the paths may hold
};

// One path of the tool, with its place in a safe order: pockets before everything else, and a
// path enclosed by more shapes before one enclosed by fewer.
struct ToolCut {
    Stroke stroke;
    bool pocket = false;
    std::size_t level = 0;  // how many closed shapes enclose the shape the path was made from
    // A pocket's rings keep their order, from the middle out to the wall: the pocket's number,
    // counted from 1 (0 for any other path).
    std::size_t pocketNumber = 0;
};

// The tool's paths for the drawing: open strokes and dots as they are, each closed shape on its
// line, beside it or cleared as a pocket (its islands, the shapes directly inside it, kept and not
// cut on their own). A shape whose path vanishes because the tool does not fit is left out, with
// a message for it in skipped. Loops beside a line and rings run with the kept material on their
// right (conventional milling with a clockwise spindle). False with a message when the paths
// would hold more than the point limit.
bool planToolCuts(const Drawing& drawing, const OffsetOptions& options, std::vector<ToolCut>& cuts,
                  std::vector<std::string>& skipped, std::string& error);

// Whether a stroke is a closed shape: it ends where it starts and encloses an area.
bool isClosedShape(const Stroke& stroke);

}  // namespace converter
