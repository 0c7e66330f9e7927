// A new user's first MOLVEK run: the simulator cuts the example pocket from the command line,
// ends at the power-on position and leaves a picture shaded by depth.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

namespace {

using Point = std::array<double, 3>;

// The corners of a tool path in motor steps at the default settings: 1000 steps per inch on
// every axis, file Y up and machine Y down, home at the drawing's origin.
std::vector<Point> toolPathCorners(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string header;
    std::getline(file, header);
    std::vector<Point> corners;
    double f[10];
    while (file >> f[0] >> f[1] >> f[2] >> f[3] >> f[4] >> f[5] >> f[6] >> f[7] >> f[8] >> f[9]) {
        corners.push_back({f[0] * 1000, -f[1] * 1000, f[2] * 1000});
        corners.push_back({f[3] * 1000, -f[4] * 1000, f[5] * 1000});
    }
    return corners;
}

// The whole numbers between the brackets that follow "key" in a JSON text.
std::vector<long long> numbersAfter(const std::string& json, const std::string& key, char close)
{
    std::vector<long long> numbers;
    const std::size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return numbers;
    std::istringstream in(json.substr(at + key.size() + 2, json.find(close, at) - at - key.size() - 2));
    while (in) {
        const int next = in.peek();
        long long value = 0;
        if ((next == '-' || (next >= '0' && next <= '9')) && in >> value) numbers.push_back(value);
        else in.get();
    }
    return numbers;
}

// How close the three-dimensional path comes to a point, in steps.
double distanceToPath(const std::vector<long long>& flat, const Point& p)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 3; i + 2 < flat.size(); i += 3) {
        Point a{}, d{};
        double length2 = 0, along = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            a[k] = static_cast<double>(flat[i - 3 + k]);
            d[k] = static_cast<double>(flat[i + k]) - a[k];
            length2 += d[k] * d[k];
            along += (p[k] - a[k]) * d[k];
        }
        const double t = length2 > 0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
        double distance2 = 0;
        for (std::size_t k = 0; k < 3; ++k) distance2 += std::pow(a[k] + t * d[k] - p[k], 2);
        best = std::min(best, std::sqrt(distance2));
    }
    return best;
}

TEST(ToolPathE2e, ExamplePocketIsCutFromTheCommandLine)
{
    const std::string toolPath = std::string(EXAMPLES_DIR) + "/pocket.asc";
    e2e::TerminalSession session(MOLVEK_SIM, {toolPath});
    ASSERT_EQ(session.waitForExit(), 0);

    const std::string json = session.file("molvek-sim.json");
    EXPECT_EQ(numbersAfter(json, "position", '}'), (std::vector<long long>{0, 0, 0}));
    EXPECT_EQ(json.find("\"c\""), std::string::npos) << "a mill has no C axis";
    const std::vector<long long> path = numbersAfter(json, "path", '\n');
    ASSERT_GE(path.size(), 9u);
    for (const Point& corner : toolPathCorners(toolPath))
        EXPECT_LE(distanceToPath(path, corner), 2.0) << corner[0] << ", " << corner[1] << ", " << corner[2];
    // The output A relay is switched on by the first segment's color and off by the last one's.
    EXPECT_EQ(numbersAfter(json, "A", ']').size(), 2u);

    const std::string svg = session.file("molvek-sim.svg");
    for (const char* label : {">depth, Z in steps<", ">Z 250<", ">Z 0<", ">Z -50<", ">Z -100<"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
}

TEST(ToolPathE2e, RunScreenAndTheSafePathMessageAfterCtrlX)
{
    // One cut of a million inches, which runs for minutes even on the simulated machine.
    const std::string longCut = "long cut\r\n0 0 0 1000000 0 -1000 1 0 0 0\r\n";
    e2e::TerminalSession session(MOLVEK_SIM, {"long.asc"}, 80, 25, {{"long.asc", longCut}});
    ASSERT_TRUE(session.waitForText("Now 3D-CAM Plotting KARVELIN ASCII file: long.asc."));
    EXPECT_EQ(session.row(13), "Now 3D-CAM Plotting KARVELIN ASCII file: long.asc.");
    EXPECT_EQ(session.row(23), "Press [P] to pause, [Any-Key] to restart.  Press [A] to adjust tool position.");
    session.type("\x18");
    ASSERT_TRUE(session.waitForText("No safe path to HOME, use mode 3 & 9 from main menu, press [Any-Key]."));
    session.type("k");
    ASSERT_EQ(session.waitForExit(), 0);
    const std::vector<long long> position = numbersAfter(session.file("molvek-sim.json"), "position", '}');
    ASSERT_EQ(position.size(), 3u);
    EXPECT_GT(position[0], 0) << "the cutter stays where the abort stopped it";
    EXPECT_LT(position[0], 1'000'000'000);
    EXPECT_LE(std::abs(static_cast<double>(position[2]) + static_cast<double>(position[0]) / 1000), 1.0)
        << "on the line it was cutting";
}

}  // namespace
