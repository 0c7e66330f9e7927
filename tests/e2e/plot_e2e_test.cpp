// A new user's first run: the simulator plots an example drawing from the command line and exits,
// leaving its record and picture behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/terminal_session.h"

namespace {

using Point = std::array<double, 2>;

// The corners of a drawing in motor steps at the default scale: 1000 steps per inch, file Y up
// and machine Y down, home at the drawing's origin.
std::vector<Point> drawingCorners(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string header;
    std::getline(file, header);
    std::vector<Point> corners;
    double f[10];
    while (file >> f[0] >> f[1] >> f[2] >> f[3] >> f[4] >> f[5] >> f[6] >> f[7] >> f[8] >> f[9]) {
        corners.push_back({f[0] * 1000, -f[1] * 1000});
        corners.push_back({f[3] * 1000, -f[4] * 1000});
    }
    return corners;
}

std::string objectAfter(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\"");
    return at == std::string::npos ? "" : json.substr(at);
}

// The whole numbers of a JSON text, in order.
std::vector<long long> numbersIn(const std::string& text)
{
    std::vector<long long> numbers;
    std::istringstream in(text);
    while (in) {
        const int next = in.peek();
        if (next == '-' || (next >= '0' && next <= '9')) {
            long long value = 0;
            if (in >> value) numbers.push_back(value);
        } else {
            in.get();
        }
    }
    return numbers;
}

std::vector<std::array<long long, 3>> recordedPath(const std::string& json)
{
    std::string path = objectAfter(json, "path");
    path = path.substr(0, path.find("]]") + 2);
    const std::vector<long long> numbers = numbersIn(path);
    std::vector<std::array<long long, 3>> vertices;
    for (std::size_t i = 0; i + 2 < numbers.size(); i += 3)
        vertices.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
    return vertices;
}

long long recordedPosition(const std::string& json, const std::string& axis)
{
    const std::string position = objectAfter(json, "position");
    const std::size_t at = position.find("\"" + axis + "\"");
    if (at == std::string::npos) return std::numeric_limits<long long>::min();
    const std::vector<long long> numbers = numbersIn(position.substr(at, position.find_first_of(",}", at) - at));
    return numbers.empty() ? std::numeric_limits<long long>::min() : numbers.front();
}

// How close the XY path comes to a point, in steps.
double distanceToPath(const std::vector<std::array<long long, 3>>& path, const Point& p)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double ax = static_cast<double>(path[i - 1][0]), ay = static_cast<double>(path[i - 1][1]);
        const double dx = static_cast<double>(path[i][0]) - ax, dy = static_cast<double>(path[i][1]) - ay;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 > 0 ? std::clamp(((p[0] - ax) * dx + (p[1] - ay) * dy) / length2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(ax + t * dx - p[0], ay + t * dy - p[1]));
    }
    return best;
}

TEST(PlotE2e, ExampleDrawingsArePlottedFromTheCommandLine)
{
    for (const char* example : {"square.asc", "star.asc", "strokes.asc"}) {
        SCOPED_TRACE(example);
        const std::string drawing = std::string(EXAMPLES_DIR) + "/" + example;
        e2e::TerminalSession session(GRAVLIN_SIM, {drawing});
        ASSERT_EQ(session.waitForExit(), 0);

        const std::string json = e2e::fileText(session.directory() / "gravlin-sim.json");
        for (const char* axis : {"x", "y", "z", "c"}) EXPECT_EQ(recordedPosition(json, axis), 0) << axis;
        const std::vector<std::array<long long, 3>> path = recordedPath(json);
        ASSERT_GE(path.size(), 3u);
        EXPECT_EQ(path.front(), (std::array<long long, 3>{0, 0, 0}));
        const std::vector<Point> corners = drawingCorners(drawing);
        ASSERT_FALSE(corners.empty());
        for (const Point& corner : corners)
            EXPECT_LE(distanceToPath(path, corner), 2.0) << corner[0] << ", " << corner[1];

        const std::string svg = e2e::fileText(session.directory() / "gravlin-sim.svg");
        EXPECT_NE(svg.find("<polyline"), std::string::npos);
    }
}

// All the motor steps the record counts.
long long recordedSteps(const std::string& json)
{
    std::string steps = objectAfter(json, "steps");
    steps = steps.substr(0, steps.find('}'));
    long long total = 0;
    for (long long count : numbersIn(steps)) total += count;
    return total;
}

TEST(PlotE2e, ANameOutsideAsciiPlotsFromThePromptAndFromEqualsAfterARestart)
{
    const std::string drawing = e2e::fileText(std::string(EXAMPLES_DIR) + "/square.asc");
    std::string settings;
    {
        e2e::TerminalSession first(GRAVLIN_SIM, {}, 80, 25, {{"café.asc", drawing}});
        ASSERT_TRUE(first.waitForText(e2e::menuPrompt));
        first.type("1");
        ASSERT_TRUE(first.waitForText("Enter filename to plot:"));
        first.type("café.asc");
        ASSERT_TRUE(first.waitForRow(13, "Enter filename to plot: café.asc"));
        first.press("Enter");
        ASSERT_TRUE(first.waitForText(e2e::menuPrompt));
        first.type("0");
        ASSERT_EQ(first.waitForExit(), 0);
        EXPECT_GT(recordedSteps(first.file("gravlin-sim.json")), 0) << first.file("gravlin-sim.json");
        settings = first.file("GRAVLIN.CFG");
        EXPECT_NE(settings.find("\r\ncafé.asc\r\n"), std::string::npos) << "saved as typed";
    }
    e2e::TerminalSession second(GRAVLIN_SIM, {}, 80, 25, {{"café.asc", drawing}, {"GRAVLIN.CFG", settings}});
    ASSERT_TRUE(second.waitForText(e2e::menuPrompt));
    second.type("1");
    ASSERT_TRUE(second.waitForRow(17, "The last filename used is: café.asc."));
    second.type("=");
    second.press("Enter");
    ASSERT_TRUE(second.waitForText(e2e::menuPrompt));
    second.type("0");
    ASSERT_EQ(second.waitForExit(), 0);
    EXPECT_GT(recordedSteps(second.file("gravlin-sim.json")), 0) << second.file("gravlin-sim.json");
}

}  // namespace
