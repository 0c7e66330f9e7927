#include "import/curve_flattening.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace converter {

Affine multiply(const Affine& o, const Affine& i)
{
    return {o.a * i.a + o.c * i.b, o.b * i.a + o.d * i.b, o.a * i.c + o.c * i.d,
            o.b * i.c + o.d * i.d, o.a * i.e + o.c * i.f + o.e, o.b * i.e + o.d * i.f + o.f};
}

Point3 apply(const Affine& m, const Point3& p)
{
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f, p.z};
}

double largestStretch(const Affine& m)
{
    // The largest singular value of the 2 x 2 part.
    const double s = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
    const double det = m.a * m.d - m.b * m.c;
    return std::sqrt((s + std::sqrt(std::max(0.0, s * s - 4 * det * det))) / 2);
}

bool takeChords(ChordBudget& budget, double chords)
{
    if (budget.exceeded || !(chords <= static_cast<double>(budget.remaining))) {
        budget.exceeded = true;
        return false;
    }
    budget.remaining -= static_cast<std::size_t>(chords);
    return true;
}

namespace {

double distanceToChord(const Point3& p, const Point3& from, const Point3& to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - from.x) * dx + (p.y - from.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (from.x + t * dx), p.y - (from.y + t * dy));
}

Point3 midpoint(const Point3& p, const Point3& q)
{
    return {(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2};
}

void subdivideCubic(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, double tolerance,
                    int depth, ChordBudget& budget, std::vector<Point3>& out)
{
    // The curve lies in the hull of its control points, so near control points mean a near chord.
    // A distance that is no number (a control point at infinity) counts as flat: the reader refuses
    // such numbers before they come here.
    const double off = std::max(distanceToChord(p1, p0, p3), distanceToChord(p2, p0, p3));
    if (!(off > tolerance) || depth >= 24 || budget.exceeded) {
        if (takeChords(budget, 1)) out.push_back(p3);
        return;
    }
    const Point3 p01 = midpoint(p0, p1), p12 = midpoint(p1, p2), p23 = midpoint(p2, p3);
    const Point3 p012 = midpoint(p01, p12), p123 = midpoint(p12, p23);
    const Point3 mid = midpoint(p012, p123);
    subdivideCubic(p0, p01, p012, mid, tolerance, depth + 1, budget, out);
    subdivideCubic(mid, p123, p23, p3, tolerance, depth + 1, budget, out);
}

}  // namespace

void flattenCubic(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, double tolerance,
                  ChordBudget& budget, std::vector<Point3>& out)
{
    subdivideCubic(p0, p1, p2, p3, tolerance, 0, budget, out);
    if (budget.exceeded) out.push_back(p3);  // the curve's end, so that what follows starts right
}

double chordCount(double radius, double sweep, double tolerance)
{
    const double turn = std::fabs(sweep);
    if (!std::isfinite(radius) || !std::isfinite(turn)) return INFINITY;
    if (radius <= tolerance || turn == 0) return 1;
    // A chord spanning the angle h strays radius * (1 - cos(h / 2)) = 2 radius sin^2(h / 4) from its
    // arc; solved through the sine, which stays exact where 1 - tolerance / radius rounds to 1.
    const double widest = 4 * std::asin(std::sqrt(tolerance / radius / 2));
    return std::max(1.0, std::ceil(turn / widest));
}

double counterclockwiseSweep(double startAngle, double endAngle)
{
    const double turn = 2 * std::numbers::pi;
    double sweep = std::fmod(endAngle - startAngle, turn);
    if (!std::isfinite(sweep)) return turn;
    if (sweep <= 0) sweep += turn;
    return sweep;
}

void flattenEllipticalArc(const Point3& centre, const Affine& axes, double startAngle, double sweep, double startZ,
                          double endZ, double tolerance, ChordBudget& budget, std::vector<Point3>& out)
{
    // An ellipse is a circle of its largest stretch squeezed, which only shortens the chord's error.
    const double count = chordCount(largestStretch(axes), sweep, tolerance);
    const auto at = [&](double fraction) {
        const double t = startAngle + sweep * fraction;
        const double u = std::cos(t), v = std::sin(t);
        return Point3{centre.x + axes.a * u + axes.c * v, centre.y + axes.b * u + axes.d * v,
                      startZ + (endZ - startZ) * fraction};
    };
    if (!takeChords(budget, count)) {
        out.push_back(at(1));
        return;
    }
    const auto chords = static_cast<std::size_t>(count);
    out.reserve(out.size() + chords);
    for (std::size_t i = 1; i <= chords; ++i) out.push_back(at(static_cast<double>(i) / static_cast<double>(chords)));
}

}  // namespace converter
