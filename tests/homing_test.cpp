// Homing to the switches of the simulated machine, and the return to the home point. Its home
// switches close 500 steps or more away from where each motor stood at power-on.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/step_generator.h"
#include "motion/homing.h"
#include "motion/line_colors.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "plot/segment_moves.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"

namespace {

const char* const cannotHome = "Cannot HOME, x y z home switches set to mode 2=NONE, Press [Any-Key].";

class HomingTest : public PlotScenario {
protected:
    void SetUp() override
    {
        PlotScenario::SetUp();
        timingRecord().recordCalls = true;
    }
};

TEST_F(HomingTest, WithoutSwitchesOnlyTheMessageIsShown)
{
    positionCounters.x = 1234;
    EXPECT_TRUE(stopsAtKeyWait(homeAxes));
    EXPECT_TRUE(rowHas(14, cannotHome));

    // The C switch alone is not homed while the C axis is not in use.
    startPlotScenario();
    machineConfig.cAxisHomeSwitch = 1;
    positionCounters.x = 1234;
    pressKeysLater("k");
    homeAxes();
    EXPECT_FALSE(rowHas(14, cannotHome));
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(positionCounters.x, 1234);
    EXPECT_TRUE(stepPulseWrites().empty());
    EXPECT_EQ(simMachine().stepsPlus, (std::array<int64_t, 4>{}));
    EXPECT_EQ(simMachine().stepsMinus, (std::array<int64_t, 4>{}));
}

TEST_F(HomingTest, ClosedXSwitchRunsTheFourPhasesWithTheirDirectionCodes)
{
    machineConfig.homeRotationX = 1;  // toward decreasing counts, the switch side
    simPlaceMotor(simX, -600);
    positionCounters.x = 777;
    homeAxes();

    // Each X step with its X, Y, Z direction lines (data bits 4, 5, 6).
    struct Phase {
        int steps;
        uint8_t directionBits;
    };
    const Phase phases[] = {
        {101, 0x20},  // back off: X code 0, Y code 1
        {1, 0x10},    // approach: X code 1, Y code 0
        {1, 0x20},    // back off
        {1, 0x10},    // slow approach
    };
    std::vector<uint8_t> expected;
    for (const Phase& p : phases) expected.insert(expected.end(), p.steps, p.directionBits);
    std::vector<uint8_t> seen;
    for (const PortAccess& a : stepPulseWrites()) {
        EXPECT_EQ(a.value & 0x07, 0x01) << "only X steps";
        seen.push_back(a.value & 0x70);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(simMachine().position[simX], -500);
    // 50 ms between the phases, and before each pass of the slow approach (one step, one empty).
    const std::vector<uint32_t>& waits = timingRecord().millisecondDelays;
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 50u), 5);
    const std::vector<PortAccess> pulses = stepPulseWrites();
    ASSERT_EQ(pulses.size(), 104u);
    EXPECT_GE(pulses[103].microseconds - pulses[102].microseconds, 100'000u);
    EXPECT_LT(pulses[102].microseconds - pulses[101].microseconds, 100'000u);
    EXPECT_EQ(positionCounters.x, 0);  // the switch point is the new home point
    EXPECT_EQ(positionCounters.lastSignX, 0);
    EXPECT_EQ(positionCounters.lastSignY, 0);
}

TEST_F(HomingTest, XAndZStepTogetherUntilEachSwitchCloses)
{
    machineConfig.homeRotationX = 1;
    machineConfig.homeRotationZ = 0;  // toward increasing counts
    simPlaceMotor(simZ, 200);
    homeAxes();

    int together = 0, xAlone = 0, zAlone = 0;
    for (const PortAccess& a : stepPulseWrites()) {
        const int axes = a.value & 0x07;
        together += axes == 0x05;
        xAlone += axes == 0x01;
        zAlone += axes == 0x04;
    }
    // Approach: 300 passes move both, then X alone for 200; back off and slow approach: one
    // pass of both each.
    EXPECT_EQ(together, 302);
    EXPECT_EQ(xAlone, 200);
    EXPECT_EQ(zAlone, 0);
    EXPECT_EQ(simMachine().position[simX], -500);
    EXPECT_EQ(simMachine().position[simZ], 500);
}

TEST_F(HomingTest, CtrlXStopsHomingWithoutANewHomePoint)
{
    machineConfig.homeRotationX = 1;
    positionCounters.x = 777;
    pressKey(keyCtrlX, 1'000'000);
    homeAxes();
    EXPECT_TRUE(plotJob.abortRequested);
    const int64_t moved = simMachine().position[simX];
    EXPECT_LT(moved, 0);
    EXPECT_GT(moved, -500);
    EXPECT_EQ(positionCounters.x, 777 + moved);
}

TEST_F(HomingTest, CAxisIsHomedFirstWhenInUse)
{
    machineConfig.cAxisEnabled = 1;
    machineConfig.cAxisHomeSwitch = 1;
    cAngle = 123;
    homeAxes();
    EXPECT_EQ(simMachine().position[simC], -500);  // code 0 turns toward its switch
    EXPECT_EQ(cAngle, 0);
    EXPECT_FALSE(rowHas(14, cannotHome));
    EXPECT_TRUE(stepPulseWrites().empty());
}

class ReturnToHomeTest : public PlotScenario {};

TEST_F(ReturnToHomeTest, LiftsTheToolAndAimsAtHomeLessTheAdjustOffsets)
{
    machineConfig.homePositionX = 10;
    deriveConfigValues();
    toolDown();
    plotJob.adjustOffsetX = 0.5;
    plotJob.abortRequested = true;  // an abort does not keep the tool from going home
    returnToHome();
    EXPECT_EQ(positionCounters.x, 9500);
    EXPECT_EQ(positionCounters.z, 0);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{-500, 0, 0}));
}

TEST_F(ReturnToHomeTest, AnAdjustDuringTheLiftStillEndsAtTheTrueHomePoint)
{
    toolDown();
    pressKey('a');                     // seen at the first step of the lift
    pressKeysLater("M250\r66\x1b");    // on the jog screen: +X twice by 250 steps, and back
    returnToHome();
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_DOUBLE_EQ(plotJob.adjustOffsetX, 0.5);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
}

// The jog screen's tool keys inside an adjust opened by the lift: the lift follows the counters,
// so the tool lifted and lowered again there still ends up, at its up position.
TEST_F(ReturnToHomeTest, ToolKeysInAnAdjustDuringTheLiftStillLeaveTheToolUp)
{
    toolDown();
    pressKey('a');               // seen at the first step of the lift
    pressKeysLater("-+-\x1b");  // up, down, up again; leaving puts it back down as it was
    returnToHome();
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(plotJob.toolLoweredSteps, 0);
    EXPECT_EQ(positionCounters.z, 0);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
    // The keys moved the tool: the lowering and the lift, and twice 125 each way on the jog screen.
    EXPECT_EQ(simMachine().stepsPlus[simZ], 375);
    EXPECT_EQ(simMachine().stepsMinus[simZ], 375);
}

TEST_F(ReturnToHomeTest, CAxisUnwindsTheDecreasingWay)
{
    machineConfig.cAxisEnabled = 1;
    machineConfig.cAxisStepsPerRev = 360;
    deriveConfigValues();
    cAngle = 350;
    returnToHome();
    EXPECT_EQ(simMachine().stepsMinus[simC], 350);
    EXPECT_EQ(simMachine().stepsPlus[simC], 0);
    EXPECT_EQ(cAngle, 0);
}

TEST_F(ReturnToHomeTest, WithoutStepsPerTurnTheCAxisIsLeftWhereItIs)
{
    machineConfig.cAxisEnabled = 1;
    machineConfig.cAxisStepsPerRev = 0;  // entered after the job turned the holder
    deriveConfigValues();
    cAngle = 90;
    returnToHome();
    EXPECT_EQ(simMachine().stepsMinus[simC] + simMachine().stepsPlus[simC], 0);
    EXPECT_EQ(cAngle, 90);
    EXPECT_EQ(positionCounters.x, 0);
}

TEST_F(ReturnToHomeTest, CtrlXDuringTheUnwindKeepsTheCountedAngle)
{
    machineConfig.cAxisEnabled = 1;
    machineConfig.cAxisStepsPerRev = 360;
    deriveConfigValues();
    cAngle = 350;
    pressKey(keyCtrlX, 200'000);
    returnToHome();
    EXPECT_TRUE(plotJob.abortRequested);
    const int64_t turned = simMachine().stepsMinus[simC];
    EXPECT_GT(turned, 0);
    EXPECT_LT(turned, 350);
    EXPECT_NEAR(cAngle, 350.0 - static_cast<double>(turned), 1e-9);
}

}  // namespace
