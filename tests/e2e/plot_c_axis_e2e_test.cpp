// A new user's runs of GRAVLIN's mode 2 and of the tangential knife: the simulator plots the
// example plotter file from the command line, and, with the C axis turned on in the settings
// file, cuts the knife example and turns the holder back to where it began.
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal_session.h"

namespace {

// The whole numbers of the record between two of its keys.
std::vector<long long> numbersBetween(const std::string& json, const std::string& from, const std::string& to)
{
    std::vector<long long> numbers;
    const std::size_t at = json.find("\"" + from + "\"");
    const std::size_t end = json.find("\"" + to + "\"", at);
    if (at == std::string::npos || end == std::string::npos) return numbers;
    std::istringstream in(json.substr(at + from.size() + 2, end - at - from.size() - 2));
    while (in) {
        const int next = in.peek();
        long long value = 0;
        if ((next == '-' || (next >= '0' && next <= '9')) && in >> value) {
            numbers.push_back(value);
        } else {
            in.clear();
            in.get();
        }
    }
    return numbers;
}

using Point = std::pair<long long, long long>;

// The XY points of the recorded path where the tool stands at the given Z.
std::set<Point> pathPointsAtZ(const std::string& json, long long z)
{
    const std::vector<long long> path = numbersBetween(json, "path", "aux");
    std::set<Point> points;
    for (std::size_t i = 0; i + 2 < path.size(); i += 3)
        if (path[i + 2] == z) points.insert({path[i], path[i + 1]});
    return points;
}

std::vector<std::string> crLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The settings file a first start writes.
std::string defaultSettings()
{
    e2e::TerminalSession first(GRAVLIN_SIM, {});
    if (!first.waitForText(e2e::menuPrompt)) return "";
    first.type("0");
    if (first.waitForExit() != 0) return "";
    return first.file("GRAVLIN.CFG");
}

TEST(PlotCAxisE2e, PlotterFileIsPlottedInModeTwo)
{
    e2e::TerminalSession session(GRAVLIN_SIM, {std::string(EXAMPLES_DIR) + "/frame_dotted.out", "2"});
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    const std::string json = session.file("gravlin-sim.json");
    EXPECT_EQ(numbersBetween(json, "position", "path"), (std::vector<long long>{0, 0, 0, 0}));

    // Stroke ends at ten file units to a step, Y as in the file, with the tool down.
    const std::set<Point> down = pathPointsAtZ(json, -125);
    for (const Point& p : {Point{500, 500}, {2500, 500}, {2500, 1500}, {500, 1500}, {500, 1000}, {550, 1000},
                          {2400, 1000}, {2450, 1000}})
        EXPECT_EQ(down.count(p), 1u) << p.first << ", " << p.second;
    // The frame, the twenty dots of the dotted line and the diagonal: 22 lowerings.
    EXPECT_EQ(numbersBetween(json, "z", "c"), (std::vector<long long>{22 * 125, 22 * 125}));
}

TEST(PlotCAxisE2e, KnifeFollowsTheCutsAndLiftsOnlyAtSharpCorners)
{
    std::vector<std::string> settings = crLfLines(defaultSettings());
    ASSERT_EQ(settings.size(), 338u);
    settings[305 - 1] = "20";  // degrees of tolerance before a lift
    settings[307 - 1] = "1";   // C axis in use
    std::string changed;
    for (const std::string& line : settings) changed += line + "\r\n";

    e2e::TerminalSession session(GRAVLIN_SIM, {std::string(EXAMPLES_DIR) + "/knife.asc"}, 80, 25,
                                 {{"GRAVLIN.CFG", changed}});
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    const std::string json = session.file("gravlin-sim.json");
    EXPECT_EQ(numbersBetween(json, "position", "path"), (std::vector<long long>{0, 0, 0, 0}));
    // 1.8 degrees a step: up 140 steps to 252 degrees, down 80 in the notch, up 90 to 270, and
    // 150 down to unwind.
    EXPECT_EQ(numbersBetween(json, "c", "position"), (std::vector<long long>{230, 230}));

    // Where the tool is up: home, the start of the cut and the five sharp corners, never on the
    // rounded corner.
    EXPECT_EQ(pathPointsAtZ(json, 0), (std::set<Point>{{0, 0}, {1000, -1000}, {3500, -3000}, {2500, -3000},
                                                        {2250, -2250}, {2000, -3000}, {1000, -3000}}));
}

}  // namespace
