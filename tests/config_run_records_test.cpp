// One reset for every shared run record, and the motion snapshot an adjust puts back.

#include <gtest/gtest.h>

#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "config/run_records.h"
#include "platform/platform.h"
#include "tests/support/test_platform.h"
#include "screen/screen.h"
#include "tests/support/system_fixture.h"

using RunRecords = GravlinTest;

// Each record is first filled with values unlike its reset state, so a field that resetRunRecords
// leaves alone shows up in the checks below.
TEST_F(RunRecords, TheResetLeavesNothingOfAnEarlierRun)
{
    // The list fills the members by position, so inserting or reordering members of the struct
    // shifts these values. The fourth, counting, is false here because the reset has to bring it
    // back to true.
    positionCounters = {5, 6, 7, false, 8, 9, 10, 1, -1, 1, 11, 12, 13};
    portLatch = {0x55, 0x88, false, {1, 1, 1, 1}, {1, 0, 1, 0}};
    plotJob.abortRequested = plotJob.plotRunning = plotJob.pausePending = plotJob.jogScreenActive = true;
    plotJob.adjustOffsetX = 2;
    plotJob.lineColor = plotJob.feedColor = 9;
    cAngle = 90;
    // One entry far inside the table is enough to show a reset that clears only its beginning.
    rampSlope[5000] = 123;
    writeAt(1, 1, "old screen");
    showStatus("saved over the old screen");

    // The reset comes before clearScreen and restoreScreen. With row 1 cleared, only a screen
    // saved before the reset could bring "old screen" back.
    resetRunRecords();
    clearScreen();
    restoreScreen();

    EXPECT_EQ(positionCounters.x, 0);
    EXPECT_EQ(positionCounters.lastTargetZ, 0);
    EXPECT_EQ(positionCounters.lastSignX, 0);
    EXPECT_EQ(positionCounters.uncountedZ, 0);
    // The reset state is not all zeros: counting and refreshPending come back true.
    EXPECT_TRUE(positionCounters.counting);
    EXPECT_TRUE(portLatch.refreshPending);
    EXPECT_EQ(portLatch.directionLatch, 0);
    EXPECT_EQ(portLatch.auxWanted[auxC], 0);
    EXPECT_FALSE(plotJob.abortRequested || plotJob.plotRunning || plotJob.pausePending || plotJob.jogScreenActive);
    EXPECT_EQ(plotJob.adjustOffsetX, 0);
    EXPECT_EQ(plotJob.feedColor, 0);
    EXPECT_EQ(cAngle, 0);
    EXPECT_EQ(rampSlope[5000], 0);
    EXPECT_EQ(screenRow(1).find("old screen"), std::string::npos) << "the saved screen is forgotten";
}

// The values differ from axis to axis, so a restore that swaps two axes fails as surely as one
// that forgets a field.
TEST_F(RunRecords, TheMotionSnapshotPutsBackEverythingAJogMoveChanges)
{
    positionCounters = {5, 6, 7, true, 8, 9, 10, 1, -1, 1, 0, 0, 0};
    machineConfig.pulseWidthFactorX = 11;
    machineConfig.pulseWidthFactorY = 12;
    machineConfig.pulseWidthFactorZ = 13;
    plotJob.feedColor = 3;
    plotJob.lineColor = 4;
    portLatch.directionLatch = 0x30;
    portLatch.auxDataBits = 0x08;
    portLatch.refreshPending = false;
    plotJob.toolIsDown = true;
    cAngle = 45;
    const MotionState saved = saveMotionState();

    // Everything checked below is overwritten between save and restore, signs and flags included.
    // Without this, a restoreMotionState that did nothing would pass.
    positionCounters = {-1, -2, -3, false, -4, -5, -6, -1, 1, -1, 0, 0, 0};
    machineConfig.pulseWidthFactorX = machineConfig.pulseWidthFactorY = machineConfig.pulseWidthFactorZ = 0;
    plotJob.feedColor = plotJob.lineColor = 0;
    portLatch.directionLatch = portLatch.auxDataBits = 0;
    portLatch.refreshPending = true;
    plotJob.toolIsDown = false;
    cAngle = 0;
    restoreMotionState(saved);

    const PositionCounters& p = positionCounters;
    // Comparing whole vectors prints all six counters when one of them is wrong.
    EXPECT_EQ((std::vector<int32_t>{p.x, p.y, p.z, p.lastTargetX, p.lastTargetY, p.lastTargetZ}),
              (std::vector<int32_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ((std::vector<int>{p.lastSignX, p.lastSignY, p.lastSignZ}), (std::vector<int>{1, -1, 1}));
    EXPECT_TRUE(p.counting);
    EXPECT_EQ(machineConfig.pulseWidthFactorX, 11);
    EXPECT_EQ(machineConfig.pulseWidthFactorY, 12);
    EXPECT_EQ(machineConfig.pulseWidthFactorZ, 13);
    EXPECT_EQ(plotJob.feedColor, 3);
    EXPECT_EQ(plotJob.lineColor, 4);
    EXPECT_EQ(portLatch.directionLatch, 0x30);
    EXPECT_EQ(portLatch.auxDataBits, 0x08);
    EXPECT_FALSE(portLatch.refreshPending);
    EXPECT_TRUE(plotJob.toolIsDown);
    EXPECT_EQ(cAngle, 45);
}
