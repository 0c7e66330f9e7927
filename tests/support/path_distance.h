// How close a polyline comes to a point: the check that a recorded path passes where the tool
// had to go. Standard library only, so that the end-to-end tests can use it too.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

// The shortest distance from the point to any segment of the path (to its one vertex when it has
// only one); infinity for an empty path.
template <typename PathNumber, typename PointNumber>
double distanceToPath(const std::vector<std::array<PathNumber, 3>>& path, const std::array<PointNumber, 3>& q)
{
    const auto at = [&](std::size_t i, int k) { return static_cast<double>(path[i][static_cast<std::size_t>(k)]); };
    const std::array<double, 3> point{static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])};
    double best = std::numeric_limits<double>::infinity();
    if (path.size() == 1) return std::hypot(point[0] - at(0, 0), point[1] - at(0, 1), point[2] - at(0, 2));
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        double d[3], w[3], dd = 0, dw = 0;
        for (int k = 0; k < 3; ++k) {
            d[k] = at(i + 1, k) - at(i, k);
            w[k] = point[static_cast<std::size_t>(k)] - at(i, k);
            dd += d[k] * d[k];
            dw += d[k] * w[k];
        }
        const double t = dd > 0 ? std::clamp(dw / dd, 0.0, 1.0) : 0.0;
        double s = 0;
        for (int k = 0; k < 3; ++k) s += (w[k] - t * d[k]) * (w[k] - t * d[k]);
        best = std::min(best, std::sqrt(s));
    }
    return best;
}
