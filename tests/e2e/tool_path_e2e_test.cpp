// A new user's first MOLVEK run: the simulator cuts the example pocket from the command line,
// ends at the power-on position and leaves a picture shaded by depth.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/drawing_records.h"
#include "tests/support/path_distance.h"
#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

TEST(ToolPathE2e, ExamplePocketIsCutFromTheCommandLine)
{
    const std::string toolPath = std::string(EXAMPLES_DIR) + "/pocket.asc";
    e2e::TerminalSession session(MOLVEK_SIM, {toolPath});
    ASSERT_EQ(session.waitForExit(), 0);

    const std::string record = compactedRecord(session.file("molvek-sim.json"));
    EXPECT_EQ(wholeNumbersIn(objectField(record, "position")), (std::vector<long long>{0, 0, 0}));
    EXPECT_EQ(record.find("\"c\""), std::string::npos) << "a mill has no C axis";
    const std::vector<std::array<long long, 3>> path = recordedPath(record);
    ASSERT_GE(path.size(), 3u);
    const std::vector<std::array<double, 3>> corners = drawingCorners(toolPath);
    ASSERT_FALSE(corners.empty());
    for (const std::array<double, 3>& corner : corners)
        EXPECT_LE(distanceToPath(path, corner), 2.0) << corner[0] << ", " << corner[1] << ", " << corner[2];
    // The output A relay is switched on by the first segment's color and off by the last one's.
    const std::vector<std::array<long long, 2>> relay = auxChanges(record, "A");
    ASSERT_EQ(relay.size(), 2u);
    EXPECT_EQ(relay[0][1], 1);
    EXPECT_EQ(relay[1][1], 0);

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
    const std::vector<long long> position =
        wholeNumbersIn(objectField(compactedRecord(session.file("molvek-sim.json")), "position"));
    ASSERT_EQ(position.size(), 3u);
    EXPECT_GT(position[0], 0) << "the cutter stays where the abort stopped it";
    EXPECT_LT(position[0], 1'000'000'000);
    EXPECT_LE(std::abs(static_cast<double>(position[2]) + static_cast<double>(position[0]) / 1000), 1.0)
        << "on the line it was cutting";
}

}  // namespace
