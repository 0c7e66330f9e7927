// Segments one at a time: connection, lift / travel / lower / draw, line color actions, the pause
// color and the manual z axis prompt.
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion/homing.h"
#include "motion/line_colors.h"
#include "motion/tool_moves.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "plot/segment_moves.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"

namespace {

// Drives plotSegment directly, without a file. The tests read the result from the simulated
// motors, the port record and the shared plotJob and positionCounters records.
class SegmentMovesTest : public PlotScenario {
protected:
    void SetUp() override
    {
        PlotScenario::SetUp();
        deriveConfigValues();  // the start of a job: home at 0, 0, tool up
    }

    static void segment(int16_t color, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        // plotSegment is given only coordinates; the color reaches it through plotJob, so it has
        // to be set before the call.
        plotJob.lineColor = color;
        plotSegment(x0, y0, x1, y1);
    }
};

TEST_F(SegmentMovesTest, FirstSegmentAtTheHomePointIsLoweredThereWithoutTravel)
{
    segment(1, 0, 0, 2000, 0);
    EXPECT_EQ(strokes(toolDownZ), (std::vector<Stroke>{{0, 0, 2000, 0}}));
    EXPECT_TRUE(plotJob.toolIsDown);
    // The last target is what the next segment's start is compared with to decide whether the tool
    // stays down.
    EXPECT_EQ(positionCounters.lastTargetX, 2000);
}

// A single step of difference in either axis forces a lift. With the C axis enabled, an exact
// match is not enough either: a tolerance of 0 degrees lifts here, while 15 degrees lets this turn
// pass.
TEST_F(SegmentMovesTest, OnlyASegmentStartingExactlyAtTheLastTargetStaysDown)
{
    struct Case {
        const char* name;
        int32_t startX, startY;
        int16_t cAxisEnabled;
        double toleranceDeg;
        bool lifts;
    };
    const Case cases[] = {
        {"continues", 2000, 0, 0, 0, false},
        {"one step off in X", 2001, 0, 0, 0, true},
        {"one step off in Y", 2000, 1, 0, 0, true},
        {"C axis with tolerance", 2000, 0, 1, 15, false},
        {"C axis without tolerance", 2000, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPlotScenario();
        machineConfig.cAxisEnabled = c.cAxisEnabled;
        machineConfig.cAxisToleranceDeg = c.toleranceDeg;
        deriveConfigValues();
        segment(1, 0, 0, 2000, 0);
        segment(1, c.startX, c.startY, 3000, 500);

        // Lowering takes 125 steps in the minus direction. A connected pair lowers once; a lift
        // between the segments adds 125 steps up and another 125 down, which makes 250 minus and
        // 125 plus.
        EXPECT_EQ(simMachine().stepsPlus[simZ], c.lifts ? 125 : 0);
        EXPECT_EQ(simMachine().stepsMinus[simZ], c.lifts ? 250 : 125);
        const std::vector<Stroke> drawn = strokes(toolDownZ);
        ASSERT_EQ(drawn.size(), c.lifts ? 2u : 1u);
        // Without a lift the two segments read back as one stroke from the first start to the last
        // end; the corner at 2000, 0 does not show.
        const Stroke last = c.lifts ? Stroke{c.startX, c.startY, 3000, 500} : Stroke{0, 0, 3000, 500};
        EXPECT_EQ(drawn.back(), last);
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{3000, 500, toolDownZ}));
    }
}

// Color 3 switches the output on, color 4 switches it off, and color 5 is neither, so it must keep
// the level. With default level 0 the line reads 1, 1, 0, 0; default level 1 inverts all four.
TEST_F(SegmentMovesTest, AuxOutputFollowsItsOnAndOffColors)
{
    struct Case {
        uint8_t defaultLevel;
        uint8_t levels[4];  // after segments of colors 3, 5, 4, 5
    };
    for (const Case c : {Case{0, {1, 1, 0, 0}}, Case{1, {0, 0, 1, 1}}}) {
        SCOPED_TRACE(static_cast<int>(c.defaultLevel));
        startPlotScenario();
        machineConfig.auxLines[auxA] = {c.defaultLevel, 3, 4, 0, 0};
        deriveConfigValues();
        const int16_t colors[4] = {3, 5, 4, 5};
        for (int i = 0; i < 4; ++i) {
            segment(colors[i], i * 1000, 0, (i + 1) * 1000, 0);
            EXPECT_EQ(portLatch.auxWanted[auxA], c.levels[i]) << "segment " << i;
            // Bit 3 of the data register is the aux A line. Checking it beside auxWanted shows
            // that the wanted level also reached the port.
            EXPECT_EQ((simMachine().dataRegister >> 3) & 1, c.levels[i]) << "segment " << i;
        }
    }
}

TEST_F(SegmentMovesTest, OutputsCAndDFollowColorsOnlyWhenEnabled)
{
    // Defaults: C goes on with color 4, D with color 5.
    for (const int enabled : {0, 1, 2}) {
        SCOPED_TRACE(enabled);
        startPlotScenario();
        machineConfig.auxCDEnabled = static_cast<uint8_t>(enabled);
        deriveConfigValues();
        segment(4, 0, 0, 1000, 0);
        segment(5, 1000, 0, 2000, 0);
        const uint8_t expected = enabled == 1 ? uint8_t{1} : uint8_t{0};
        EXPECT_EQ(portLatch.auxWanted[auxC], expected);
        EXPECT_EQ(portLatch.auxWanted[auxD], expected);
        // C's pin goes high, as it stood at power-on; D's goes low at color 4 and high at 5.
        EXPECT_EQ(simMachine().aux[auxD].size(), enabled == 1 ? 2u : 0u);
    }
}

TEST_F(SegmentMovesTest, PauseColorWaitsBeforeTheAuxActionsAndAnyMotion)
{
    // The pause color is also made the switch-on color, so one segment shows the order of the
    // prompt and the aux action.
    machineConfig.auxLines[auxA].onColor = machineConfig.pauseColor;
    constexpr uint64_t answeredAt = 3'000'000;
    pressKey(keyReturn, answeredAt);
    segment(static_cast<int16_t>(machineConfig.pauseColor), 1000, 0, 2000, 0);

    // Reads are passed over. A write before the answer would mean that an output or a motor
    // changed while the operator was still being asked.
    for (const PortAccess& a : portRecord().accesses) {
        if (!a.isRead) {
            EXPECT_GE(a.microseconds, answeredAt);
        }
    }
    ASSERT_FALSE(simMachine().aux[auxA].empty());
    EXPECT_GE(simMachine().aux[auxA].back().microseconds, answeredAt);
    EXPECT_EQ(simMachine().aux[auxA].back().level, 1);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{2000, 0, toolDownZ}));
}

TEST_F(SegmentMovesTest, PauseColorPromptTakesOnlyReturnOrA)
{
    const int16_t pause = static_cast<int16_t>(machineConfig.pauseColor);
    EXPECT_TRUE(stopsAtKeyWait([&] { segment(pause, 0, 0, 1000, 0); }));
    EXPECT_TRUE(rowHas(14, "PAUSE color line segment found in file,  Press [Return] to continue,"));
    EXPECT_TRUE(rowHas(15, "Or press the [A] key to adjust the tool position while in pause."));

    struct Case {
        const char* keys;
        bool answered;
    };
    // Return answers at once. A in either case opens the tool adjustment, which Escape leaves, so
    // those cases need two keys. Other keys are swallowed: in "xP \r" only the last one answers,
    // and "xp" leaves the prompt waiting.
    for (const Case c : {Case{"\r", true}, Case{"a\x1b", true}, Case{"A\x1b", true}, Case{"xP \r", true},
                         Case{"xp", false}}) {
        SCOPED_TRACE(c.keys);
        startPlotScenario();
        deriveConfigValues();
        pressKeysLater(c.keys);
        EXPECT_EQ(stopsAtKeyWait([&] { segment(pause, 0, 0, 1000, 0); }), !c.answered);
        EXPECT_EQ(keysLeft(), 0u);
        if (c.answered) {
            // The P typed at this prompt must not survive as a request for another pause.
            EXPECT_FALSE(plotJob.pausePending);
            EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{1000, 0, toolDownZ}));
        }
    }
}

// Runs with the operator moving the tool by hand. Z keeps reading 0 even while lines are drawn, so
// these tests look at X, Y and the screen instead of strokes().
class ManualZTest : public SegmentMovesTest {
protected:
    void SetUp() override
    {
        SegmentMovesTest::SetUp();
        machineConfig.manualZ = 1;
    }
    // One unconnected segment, then the return home: a DOWN prompt, then an UP prompt.
    static void job()
    {
        // The segment starts away from home, so the machine must travel to 1000, 0 before it asks
        // for the tool to be lowered.
        segment(1, 1000, 0, 2000, 0);
        returnToHome();
    }
};

TEST_F(ManualZTest, EachToolMoveAsksWithItsBanner)
{
    struct Case {
        const char* name;
        const char* keys;  // the answers before the prompt looked at
        const char* request;
        const char* banner[4];
        std::array<int64_t, 3> motors;
    };
    const Case cases[] = {
        {"down",
         "",
         "+ << Manually MOVE THE TOOL or pen DOWN NOW. Press [Any-Key] when done. >> +",
         {"█▀▄    █   █   █  █  █", "█  █  █ █  █ █ █  ██ █", "█  █  █ █  █ █ █  █ ██", "█▄▀    █    █ █   █  █"},
         {1000, 0, 0}},  // travelled, tool left to the operator
        {"up",
         "x",
         "- << Manually MOVE THE TOOL or pen UP NOW.   Press [Any-Key] when done. >> -",
         {"█    █  █▀▀▀▄         ", "█    █  █   █         ", "█    █  █▀▀▀          ", " ▀▄▄▀   █             "},
         {2000, 0, 0}},  // drawn after the answer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling SetUp again gives each case a fresh system with manualZ set, so no position or
        // screen text carries over.
        SetUp();
        // The number of keys picks the prompt under test: none stops the job at DOWN, and one
        // answers DOWN so that it stops at UP.
        pressKeysLater(c.keys);
        EXPECT_TRUE(stopsAtKeyWait(job));
        EXPECT_TRUE(rowHas(4, "Manual z axis movement mode was selected from set up config menu."));
        EXPECT_TRUE(rowHas(5, "Select 4. from the GRAVLIN main menu then 7. to set z axis movement mode."));
        EXPECT_TRUE(rowHas(6, c.request));
        // The banner fills rows 8 to 11. Its text is converted to CP437, where each block
        // character is one byte, so 22 bytes match 22 columns.
        for (int line = 0; line < 4; ++line)
            EXPECT_EQ(screenRow(8 + line).substr(0, 22), cp437FromUtf8(c.banner[line])) << "row " << 8 + line;
        EXPECT_EQ(motorXYZ(), c.motors);
    }
}

TEST_F(ManualZTest, AnsweredPromptsClearTheRequestAndTheZMotorNeverSteps)
{
    pressKeysLater("xy");
    job();
    EXPECT_EQ(screenRow(6), std::string(80, ' '));
    // Both counters only grow, so a sum of 0 means that Z stepped in neither direction.
    EXPECT_EQ(simMachine().stepsPlus[simZ] + simMachine().stepsMinus[simZ], 0);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(keysLeft(), 0u);
}

// The key does two things: it answers the DOWN prompt, and it is remembered as a pause request
// that takes effect before the first drawn step.
TEST_F(ManualZTest, PAsTheAnswerPausesAtTheNextStep)
{
    pressKeysLater("P");
    EXPECT_TRUE(stopsAtKeyWait(job));
    EXPECT_TRUE(rowHas(14, "[P] key was pressed, now in PAUSE.  Press [Any-Key] to continue."));
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{1000, 0, 0}));  // paused before drawing
}

}  // namespace
