// The jog screen on a real terminal: keys typed one by one and in bursts, and an adjust made at a
// plot's pause color.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

const std::string stepsRow = "Motor Steps per arrow key press =";

std::string positionRow(const char* axis, const char* jog, const char* fromHome, const char* absolute)
{
    const auto field = [](const char* value) { return e2e::rightAligned(value, 10); };
    return std::string(axis) + " axis motion, Jog: " + field(jog) + "   From home: " + field(fromHome) +
           "   Absolute: " + field(absolute);
}

void enterStepsPerKey(e2e::TerminalSession& session, const std::string& steps)
{
    session.type("M");
    ASSERT_TRUE(session.waitForText("Enter number of steps to move:"));
    session.type(steps);
    session.press("Enter");
    ASSERT_TRUE(session.waitForRow(24, stepsRow + e2e::rightAligned(steps, 12)));
}

TEST(JogE2e, ArrowsAndDigitsMoveAndTheColumnsShowInches)
{
    e2e::TerminalSession session(GRAVLIN_SIM, {"NUL", "3"});
    ASSERT_TRUE(session.waitForText(stepsRow));
    enterStepsPerKey(session, "250");
    session.press("Right");
    ASSERT_TRUE(session.waitForRow(17, positionRow("X", "0.25", "0.25", "0.25")));
    session.type("6");
    ASSERT_TRUE(session.waitForRow(17, positionRow("X", "0.5", "0.5", "0.5")));
    session.type("8");
    ASSERT_TRUE(session.waitForRow(18, positionRow("Y", "0.25", "0.25", "0.25")));
    session.press("Left");
    ASSERT_TRUE(session.waitForRow(17, positionRow("X", "0.25", "0.25", "0.25")));
    // A burst of one held key moves once.
    session.press("Down Down Down Down");
    ASSERT_TRUE(session.waitForRow(18, positionRow("Y", "0", "0", "0")));
    session.type("k");
    ASSERT_TRUE(session.waitForRow(24, stepsRow + "        1250"));
    session.press("Escape");
    ASSERT_EQ(session.waitForExit(), 0);

    const std::string record = compactedRecord(session.file("gravlin-sim.json"));
    EXPECT_EQ(axisSteps(record, "x"), (std::vector<long long>{500, 250})) << record;
    EXPECT_EQ(axisSteps(record, "y"), (std::vector<long long>{250, 250})) << record;
    EXPECT_EQ(objectField(record, "position"), "\"x\":250,\"y\":0,\"z\":0,\"c\":0");
}

// The screen says the number pad moves the motors; the terminal must not send its keys in
// application mode, where the program would read them as Escape and a letter.
TEST(JogE2e, TheNumberPadTypesDigitsThatMove)
{
    e2e::TerminalSession session(GRAVLIN_SIM, {"NUL", "3"});
    ASSERT_TRUE(session.waitForText(stepsRow));
    session.type("M");
    ASSERT_TRUE(session.waitForText("Enter number of steps to move:"));
    session.press("KP2 KP5 KP0 KPEnter");
    ASSERT_TRUE(session.waitForRow(24, stepsRow + e2e::rightAligned("250", 12)));
    session.press("KP6");
    ASSERT_TRUE(session.waitForRow(17, positionRow("X", "0.25", "0.25", "0.25")));
    session.press("KP8");
    ASSERT_TRUE(session.waitForRow(18, positionRow("Y", "0.25", "0.25", "0.25")));
    session.press("KP4");
    ASSERT_TRUE(session.waitForRow(17, positionRow("X", "0", "0", "0")));
    session.press("Escape");
    ASSERT_EQ(session.waitForExit(), 0);

    const std::string record = compactedRecord(session.file("gravlin-sim.json"));
    EXPECT_EQ(axisSteps(record, "x"), (std::vector<long long>{250, 250})) << record;
    EXPECT_EQ(axisSteps(record, "y"), (std::vector<long long>{250, 0})) << record;
}

// A one-inch line along X, then a line of the pause color (15) along Y.
const char* const pauseDrawing =
    "KARVELIN drawing\r\n"
    "0 0 0 1 0 0 1 0 0 0\r\n"
    "1 0 0 1 -1 0 15 0 0 0\r\n";

TEST(JogE2e, CtrlSpaceBeforeALetterMovesNothing)
{
    // The terminal sends Ctrl-Space as a 0 byte; a 0 byte taken as the start of an extended key
    // would make the M after it the scan code of Right, and X would move.
    e2e::TerminalSession session(GRAVLIN_SIM, {"NUL", "3"});
    ASSERT_TRUE(session.waitForText(stepsRow));
    ASSERT_TRUE(session.waitForKeyWait());
    session.press("C-Space");
    // The screen drops what was typed while it acted on the key; the M comes after that.
    ASSERT_TRUE(session.waitForKeyWait());
    session.type("M");
    ASSERT_TRUE(session.waitForText("Enter number of steps to move:")) << session.screen();
    session.press("Enter");  // keeps 1 step per key
    ASSERT_TRUE(session.waitForRow(24, stepsRow + e2e::rightAligned("1", 12)));
    EXPECT_EQ(session.row(17), positionRow("X", "0", "0", "0")) << session.screen();
    session.press("Escape");
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(axisSteps(compactedRecord(session.file("gravlin-sim.json")), "x"), (std::vector<long long>{0, 0}));
}

TEST(JogE2e, AdjustAtThePauseColorShiftsTheRestAndTheToolStillEndsAtHome)
{
    e2e::TerminalSession session(GRAVLIN_SIM, {"PAUSE.ASC"}, 80, 25, {{"PAUSE.ASC", pauseDrawing}});
    ASSERT_TRUE(session.waitForText("PAUSE color line segment found in file"));
    session.type("a");
    ASSERT_TRUE(session.waitForText("Press [Escape] to quit Adjust position"));
    enterStepsPerKey(session, "100");
    session.press("Right");
    ASSERT_TRUE(session.waitForRow(17, positionRow("X", "0.1", "1", "1")));
    // The answer A goes on with the segment as soon as the adjust ends.
    session.press("Escape");
    ASSERT_EQ(session.waitForExit(), 0);

    const std::string record = compactedRecord(session.file("gravlin-sim.json"));
    EXPECT_EQ(objectField(record, "position"), "\"x\":0,\"y\":0,\"z\":0,\"c\":0");
    // The pause-color line was drawn 100 steps further along X.
    const std::vector<std::array<long long, 3>> path = recordedPath(record);
    EXPECT_NE(std::find(path.begin(), path.end(), std::array<long long, 3>{1100, 1000, -125}), path.end()) << record;
}

}  // namespace
