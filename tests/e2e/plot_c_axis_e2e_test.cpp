// A new user's runs of GRAVLIN's mode 2 and of the tangential knife: the simulator plots the
// example plotter file from the command line, and, with the C axis turned on in the settings
// file, cuts the knife example and turns the holder back to where it began.
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

using Point = std::pair<long long, long long>;

// The XY points of the recorded path where the tool stands at the given Z.
std::set<Point> pathPointsAtZ(const std::string& compact, long long z)
{
    std::set<Point> points;
    for (const std::array<long long, 3>& vertex : recordedPath(compact))
        if (vertex[2] == z) points.insert({vertex[0], vertex[1]});
    return points;
}

// The settings file a first start writes.
std::string defaultSettings()
{
    e2e::TerminalSession first(GRAVLIN_SIM, {});
    if (e2e::exitFromMainMenu(first) != 0) return "";
    return first.file("GRAVLIN.CFG");
}

TEST(PlotCAxisE2e, PlotterFileIsPlottedInModeTwo)
{
    e2e::TerminalSession session(GRAVLIN_SIM, {std::string(EXAMPLES_DIR) + "/frame_dotted.out", "2"});
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    const std::string record = compactedRecord(session.file("gravlin-sim.json"));
    EXPECT_EQ(wholeNumbersIn(objectField(record, "position")), (std::vector<long long>{0, 0, 0, 0}));

    // Stroke ends at ten file units to a step, Y as in the file, with the tool down.
    const std::set<Point> down = pathPointsAtZ(record, -125);
    for (const Point& p : {Point{500, 500}, {2500, 500}, {2500, 1500}, {500, 1500}, {500, 1000}, {550, 1000},
                          {2400, 1000}, {2450, 1000}})
        EXPECT_EQ(down.count(p), 1u) << p.first << ", " << p.second;
    // The frame, the twenty dots of the dotted line and the diagonal: 22 lowerings.
    EXPECT_EQ(axisSteps(record, "z"), (std::vector<long long>{22 * 125, 22 * 125}));
}

TEST(PlotCAxisE2e, KnifeFollowsTheCutsAndLiftsOnlyAtSharpCorners)
{
    std::vector<std::string> settings = crLfLines(defaultSettings());
    ASSERT_EQ(settings.size(), 338u);
    settings[305 - 1] = "20";  // degrees of tolerance before a lift
    settings[307 - 1] = "1";   // C axis in use

    e2e::TerminalSession session(GRAVLIN_SIM, {std::string(EXAMPLES_DIR) + "/knife.asc"}, 80, 25,
                                 {{"GRAVLIN.CFG", crLfText(settings)}});
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    const std::string record = compactedRecord(session.file("gravlin-sim.json"));
    EXPECT_EQ(wholeNumbersIn(objectField(record, "position")), (std::vector<long long>{0, 0, 0, 0}));
    // 1.8 degrees a step: up 140 steps to 252 degrees, down 80 in the notch, up 90 to 270, and
    // 150 down to unwind.
    EXPECT_EQ(axisSteps(record, "c"), (std::vector<long long>{230, 230}));

    // Where the tool is up: home, the start of the cut and the five sharp corners, never on the
    // rounded corner.
    EXPECT_EQ(pathPointsAtZ(record, 0), (std::set<Point>{{0, 0}, {1000, -1000}, {3500, -3000}, {2500, -3000},
                                                        {2250, -2250}, {2000, -3000}, {1000, -3000}}));
}

}  // namespace
