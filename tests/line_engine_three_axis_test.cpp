/*
 * Runs moveLine on the simulated machine and checks the order of its step pulses and the backlash
 * steps it inserts. Tests put backlash and last direction signs into the shared machineConfig and
 * positionCounters, then move and compare two results. positionCounters holds the commanded
 * position, while simMachine() counts the motor steps, so the two differ by the take-up. Recording
 * starts just before the move under test, which keeps set-up moves out of stepCalls().
 */
#include <gtest/gtest.h>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/line_engine.h"
#include "platform/platform.h"
#include "tests/support/motion_records.h"
#include "tests/support/motors_at_counters.h"

namespace {

constexpr int X = 1, Y = 2, Z = 4, XYZ = 7;

class ThreeAxisEngineTest : public ::testing::Test {
protected:
    void SetUp() override { startWithoutWaits(molvekIdentity); }
};

TEST_F(ThreeAxisEngineTest, ThreeAxesInterpolateAlongTheirCommonLength)
{
    struct Case {
        int32_t dx, dy, dz;
    };
    // Signs do not change the pattern.
    const Case cases[] = {{2, 3, 6}, {-2, 3, -6}, {-2, -3, -6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.dz);
        startWithoutWaits(molvekIdentity);
        // Counted by bit, the list has 2 X, 3 Y and 6 Z steps. The lone Y falls between two Z
        // steps, so the line needs seven stepping calls after the opening one without step bits.
        EXPECT_EQ(stepCallsOfLineFromOrigin(c.dx, c.dy, c.dz), (std::vector<int>{0, Z, XYZ, Z, Y, Z, XYZ, Z}));
    }
}

TEST_F(ThreeAxisEngineTest, FirstMoveAfterAResetTakesUpXThenYThenZ)
{
    machineConfig.backlashX = 0.002;  // 2 steps at 1000 steps per inch
    machineConfig.backlashY = 0.003;
    machineConfig.backlashZ = 0.001;
    resetPositionToHome();
    startRecording();
    moveLine(0, 0, 0, 2, 3, 6);
    // Each take-up opens with a call without step bits, then pulses its own axis alone.
    const std::vector<int> takeUps{0, X, X, 0, Y, Y, Y, 0, Z};
    const std::vector<int> segment{0, Z, XYZ, Z, Y, Z, XYZ, Z};
    std::vector<int> expected = takeUps;
    expected.insert(expected.end(), segment.begin(), segment.end());
    EXPECT_EQ(stepCalls(), expected);
    EXPECT_EQ(positionCounters.x, 2);
    EXPECT_EQ(positionCounters.y, 3);
    EXPECT_EQ(positionCounters.z, 6);
    // Motor steps are the move plus the take-up: 2 + 2, 3 + 3 and 6 + 1.
    EXPECT_EQ(simMachine().position[simX], 4);
    EXPECT_EQ(simMachine().position[simY], 6);
    EXPECT_EQ(simMachine().position[simZ], 7);
    EXPECT_EQ(positionCounters.lastSignZ, 1);
}

TEST_F(ThreeAxisEngineTest, ZReversalInsertsItsTakeUpBeforeTheSegment)
{
    machineConfig.backlashZ = 0.002;
    machineConfig.stepsPerInchZ = 2000;
    deriveConfigValues();
    positionCounters.lastSignX = positionCounters.lastSignY = 1;
    // The last sign already matches an upward move, so the first 50 steps need no take-up.
    positionCounters.lastSignZ = 1;
    moveLine(0, 0, 0, 0, 0, 50);
    EXPECT_EQ(simMachine().position[simZ], 50);
    startRecording();
    moveLine(0, 0, 50, 0, 0, 20);
    EXPECT_EQ(positionCounters.z, 20);
    // Down 30 steps plus 4 of take-up (0.002 inch at 2000 steps per inch): 50 - 34 = 16.
    EXPECT_EQ(simMachine().position[simZ], 16);
    EXPECT_EQ(simMachine().stepsMinus[simZ], 34);
    const std::vector<int> calls = stepCalls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ((std::vector<int>(calls.begin(), calls.begin() + 5)), (std::vector<int>{0, Z, Z, Z, Z}));
}

TEST_F(ThreeAxisEngineTest, MoveWithoutZKeepsTheZLineAndItsBacklashSide)
{
    machineConfig.backlashZ = 0.005;
    positionCounters.lastSignX = 1;
    positionCounters.lastSignY = 1;
    positionCounters.lastSignZ = -1;
    moveLine(0, 0, 0, 0, 0, -10);  // Z line high now
    // Clears the step counts of the set-up move, so the sum below covers the second move alone.
    resetSimMachine();
    startRecording();
    moveLine(0, 0, -10, 30, 40, -10);
    for (uint8_t byte : dataBytes()) EXPECT_EQ(byte & 0x40, 0x40) << int(byte);
    EXPECT_EQ(positionCounters.lastSignZ, -1);
    EXPECT_EQ(simMachine().stepsPlus[simZ] + simMachine().stepsMinus[simZ], 0);
    EXPECT_EQ(positionCounters.x, 30);
    EXPECT_EQ(positionCounters.y, 40);
}

TEST_F(ThreeAxisEngineTest, GravlinTakesUpNoZBacklash)
{
    startWithoutWaits(gravlinIdentity);
    machineConfig.backlashZ = 0.005;
    positionCounters.lastSignX = positionCounters.lastSignY = 1;
    positionCounters.lastSignZ = 0;
    moveLine(0, 0, 0, 0, 0, 10);
    // A take-up would have pushed the motor beyond 10.
    EXPECT_EQ(simMachine().position[simZ], 10);
    EXPECT_EQ(positionCounters.lastSignZ, 0);
}

}  // namespace
