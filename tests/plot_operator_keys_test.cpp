// The operator's keys: one call of the key handler, and keys given in the middle of a running job.
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/homing.h"
#include "motion/line_colors.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "plot/drawing_file.h"
#include "plot/segment_moves.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "ui/operator_keys.h"

namespace {

const char* const abortMessage = "Working: Doing Abort, going to home point.";

class OperatorKeysTest : public PlotScenario {};

TEST_F(OperatorKeysTest, OneCallHandlesTheWaitingKeyAndDropsTheRest)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;
        bool plotRunning, jogScreenActive, alreadyAborted;
        bool result, abortAfter, abortMessageShown;
    };
    const Case cases[] = {
        {"Ctrl-X while plotting", {keyCtrlX, 'q'}, true, false, false, true, true, true},
        {"Ctrl-X with no plot running", {keyCtrlX}, false, false, false, true, true, false},
        {"Ctrl-X on the jog screen", {keyCtrlX}, true, true, false, true, true, false},
        {"any key after an abort", {keyCtrlX, 'p'}, true, false, true, false, true, false},
        {"P on the jog screen", {'p'}, true, true, false, false, false, false},
        {"arrow key", {0, scanDown}, true, false, false, false, false, false},
        {"other key", {'z', 'p'}, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPlotScenario();
        plotJob.plotRunning = c.plotRunning;
        plotJob.jogScreenActive = c.jogScreenActive;
        plotJob.abortRequested = c.alreadyAborted;
        plotJob.lineColor = plotJob.feedColor = 7;
        for (const uint8_t key : c.keys) pressKey(key);

        EXPECT_EQ(checkOperatorKeys(), c.result);
        EXPECT_EQ(plotJob.abortRequested, c.abortAfter);
        EXPECT_EQ(rowHas(14, abortMessage), c.abortMessageShown);
        EXPECT_EQ(keysLeft(), 0u);
        EXPECT_EQ(plotJob.lineColor, c.result ? 0 : 7);
        EXPECT_EQ(plotJob.feedColor, c.result ? 0 : 7);
    }
}

TEST_F(OperatorKeysTest, LowerCasePPausesUntilAnyKey)
{
    pressKey('p');
    EXPECT_TRUE(stopsAtKeyWait([] { checkOperatorKeys(); }));
    EXPECT_TRUE(rowHas(14, "[P] key was pressed, now in PAUSE.  Press [Any-Key] to continue."));

    startPlotScenario();
    const std::string before = screenText();
    pressKey('p');
    pressKeysLater("k");
    EXPECT_FALSE(checkOperatorKeys());
    EXPECT_EQ(screenText(), before);
    EXPECT_EQ(keysLeft(), 0u);
}

TEST(MolvekOperatorKeysTest, AbortKeepsTheLineColors)
{
    startPlotScenario(molvekIdentity);
    plotJob.lineColor = plotJob.feedColor = 7;
    pressKey(keyCtrlX);
    EXPECT_TRUE(checkOperatorKeys());
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_EQ(plotJob.lineColor, 7);
    EXPECT_EQ(plotJob.feedColor, 7);
}

// long_line.asc draws 10 inches along X from the home point, then 1 inch along Y; a key at 5 s
// of virtual time falls in the first line.
class KeysDuringAJobTest : public PlotScenario {
protected:
    static constexpr uint64_t midFirstLine = 5'000'000;
    static void plotLongLine() { plotDrawingFile(plotFixture("long_line.asc")); }
    static std::vector<Stroke> drawn() { return strokes(toolDownZ); }
};

TEST_F(KeysDuringAJobTest, ArrowKeyIsDroppedWholeAndThePlotGoesOn)
{
    // Down arrow: its scan code is the letter P.
    pressExtendedKey(scanDown, midFirstLine);
    plotLongLine();
    EXPECT_EQ(drawn(), (std::vector<Stroke>{{0, 0, 10000, 1000}}));
    EXPECT_EQ(keysLeft(), 0u);
}

TEST_F(KeysDuringAJobTest, PauseHoldsTheMotorsUntilAKey)
{
    constexpr uint64_t resumeAt = midFirstLine + 60'000'000;
    pressKey('p', midFirstLine);
    pressKey(' ', resumeAt);
    plotLongLine();
    const std::vector<PortAccess> pulses = stepPulseWrites();
    for (const PortAccess& p : pulses)
        EXPECT_FALSE(p.microseconds > midFirstLine && p.microseconds < resumeAt) << p.microseconds;
    EXPECT_EQ(drawn(), (std::vector<Stroke>{{0, 0, 10000, 1000}}));
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
}

TEST_F(KeysDuringAJobTest, CtrlXStopsTheLineAndGoesHomeWithTheToolUp)
{
    pressKey(keyCtrlX, midFirstLine);
    plotLongLine();
    const std::vector<Stroke> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_GT(d[0].x1, 0);
    EXPECT_LT(d[0].x1, 10000);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
    EXPECT_TRUE(rowHas(14, abortMessage));  // left standing under the going-home box
    EXPECT_FALSE(plotJob.abortRequested);
    EXPECT_FALSE(plotJob.toolIsDown);
}

TEST_F(KeysDuringAJobTest, SecondCtrlXStopsTheReturnHomeToo)
{
    pressKey(keyCtrlX, midFirstLine);
    pressKey(keyCtrlX, midFirstLine + 2'000'000);
    plotLongLine();
    EXPECT_TRUE(plotJob.abortRequested);
    const std::array<int64_t, 3> at = motorXYZ();
    EXPECT_GT(at[0], 0);
    EXPECT_EQ(at[2], 0);  // lifted before the return
    EXPECT_EQ(positionCounters.x, at[0]);
}

// A Z step of the defaults lasts about 4 ms (two pulse width loops of 2000), so a Ctrl-X 50 ms
// into a tool move lands after about ten of its 125 steps.
TEST_F(OperatorKeysTest, CtrlXInTheMiddleOfAToolMoveNeverLeavesTheToolHalfDown)
{
    constexpr uint64_t intoTheMove = 50'000;

    // Cut into the lift: the tool still goes all the way up, and the abort stays for the caller.
    toolDown();
    ASSERT_EQ(positionCounters.z, machineConfig.zToolSteps);
    pressKey(keyCtrlX, virtualMicroseconds() + intoTheMove);
    toolUp();
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(positionCounters.z, 0);
    EXPECT_EQ(simMachine().position[simZ], 0);

    // Cut into the lowering: the return home lifts back exactly what was lowered.
    plotJob.abortRequested = false;
    pressKey(keyCtrlX, virtualMicroseconds() + intoTheMove);
    toolDown();
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_TRUE(plotJob.toolIsDown);
    EXPECT_LT(positionCounters.z, 0);
    EXPECT_GT(positionCounters.z, machineConfig.zToolSteps);
    returnToHome();
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(positionCounters.z, 0);
    EXPECT_EQ(simMachine().position[simZ], 0);
}

}  // namespace
