// The converter's picture of a drawing: connected runs of points in inches, each with a line color.
#pragma once

#include <string>
#include <vector>

// The converter links into the test binary beside the controllers: its names stay in a namespace of
// their own.
namespace converter {

struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// One connected run: the tool goes from point to point without a gap. A run of one point is a dot
// (a drill hole, a punch).
struct Stroke {
    std::vector<Point3> points;
    int color = 1;
};

struct Drawing {
    std::vector<Stroke> strokes;
};

// Line colors of the drawing file that select a feed delay: 1 to 255.
constexpr int lowestLineColor = 1;
constexpr int highestLineColor = 255;

}  // namespace converter
