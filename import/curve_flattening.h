// Curves become chords whose ends lie on the curve and whose middles stay within a tolerance of it.
#pragma once

#include <cstddef>
#include <vector>

#include "import/drawing.h"

namespace converter {

// A 2-D affine map: x' = a x + c y + e, y' = b x + d y + f (the SVG matrix order).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

Affine multiply(const Affine& outer, const Affine& inner);
Point3 apply(const Affine& m, const Point3& p);
// The largest factor by which the map stretches a length.
double largestStretch(const Affine& m);

// How many chords the curves of one drawing may still make, so that a small file cannot fill the
// memory. Once a curve would pass the limit it is drawn as a single chord and exceeded stays set,
// for the reader to refuse the drawing.
struct ChordBudget {
    std::size_t remaining = 0;
    bool exceeded = false;
};

// Appends the points after p0 of the cubic Bezier p0 p1 p2 p3 (z from p0 to p3 linearly).
void flattenCubic(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, double tolerance,
                  ChordBudget& budget, std::vector<Point3>& out);

// Appends the points after the start of the arc of the ellipse centre + axes * (cos t, sin t), t from
// startAngle through sweep radians (negative sweeps run clockwise); z runs linearly from startZ to endZ.
void flattenEllipticalArc(const Point3& centre, const Affine& axes, double startAngle, double sweep, double startZ,
                          double endZ, double tolerance, ChordBudget& budget, std::vector<Point3>& out);

// The number of equal chords that keep an arc of this radius and sweep within the tolerance (a real,
// since a huge arc at a fine tolerance needs more than any integer holds; infinity for a
// non-finite input).
double chordCount(double radius, double sweep, double tolerance);

// Takes chords from the budget: false, with exceeded set, when fewer remain.
bool takeChords(ChordBudget& budget, double chords);

// An angle's sweep from start to end brought into (0, 2 pi], the way arcs that run counterclockwise
// give it: equal angles make a full turn. In constant time, whatever the angles' size.
double counterclockwiseSweep(double startAngle, double endAngle);

}  // namespace converter
