// Puts the strokes of a drawing in the order the tool should follow them.
#pragma once

#include "import/drawing.h"

namespace converter {

// Joins each stroke to the one before it when it starts where that one ended, in the same color.
void joinContinuingStrokes(Drawing& drawing, double tolerance);

// Inches the tool travels lifted in X and Y: from the origin to the first stroke and from each
// stroke's end to the next one's start.
double penUpTravel(const Drawing& drawing);

struct TravelOptions {
    double mergeTolerance = 0.002;  // inches: strokes whose ends meet this closely become one
    double timeLimitSeconds = 1.0;  // the improvement stops this long after the optimization began
};

// Shortens the travel with the tool up. Colors stay together, in the order they first appear.
// Within a color: strokes whose ends meet within the tolerance (either way round) are joined,
// then the strokes are taken nearest-next from the origin, each drawn from whichever end is
// nearer, and the order is improved by reversing runs of it (2-opt) while that shortens the travel
// and the time lasts (joining and nearest-next always run to the end). Which shape comes first is
// then a matter of distance only: an inner shape may be cut after the outer one.
// A closed stroke keeps the direction it is drawn in. The tool starts at from.
void optimizeTravel(Drawing& drawing, const TravelOptions& options, const Point3& from = {});

// The nearest-next order alone (each stroke from its nearer end, from where the tool starts),
// color by color: the order the improvement starts from.
void orderNearestNextReversing(Drawing& drawing, const Point3& from = {});

// Joins the strokes of each color whose ends meet within the tolerance, as the optimization does,
// without ordering them otherwise: the colors come one after the other.
void joinMeetingStrokes(Drawing& drawing, double tolerance);

// Starts a closed stroke at its point nearest to where the tool is.
void startNearest(std::vector<Point3>& points, const Point3& at);

}  // namespace converter
