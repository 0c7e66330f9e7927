/*
 * Checks the layer between inches and motor steps: backlash take-up, moves of the tool axis, and
 * conversion in both directions. The tests set values in machineConfig, call deriveConfigValues
 * where a working value depends on them, and then make one move or conversion. Results are
 * compared on separate records, since the motor position, the program's own counters and the list
 * of delays can differ on purpose. Backlash, for example, moves the motor but not the count.
 */
#include "motion/positioning.h"

#include <gtest/gtest.h>

#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion_records.h"
#include "platform/platform.h"

namespace {

class PositioningTest : public ::testing::Test {
protected:
    void SetUp() override { startWithoutWaits(gravlinIdentity); }
};

// The move is steps per inch times backlash, rounded, with the sign of delta; the size of delta
// does not matter. For 2000 and 0.0014 that is 2.8, so 3 steps. Two negative settings multiply to
// a positive 10, so the direction still follows delta.
TEST_F(PositioningTest, TakeUpMovesTheBacklashInTheComingDirectionWithoutCounting)
{
    struct Case {
        double stepsPerInch, backlash;
        int32_t delta;
        int64_t motorMove;
    };
    // The setup menu gives backlash the sign of the axis's steps per inch.
    const Case cases[] = {
        {1000, 0.01, 500, 10}, {1000, 0.01, -500, -10}, {-1000, -0.01, 5, 10},
        {-1000, -0.01, -5, -10}, {1000, 0.0, 5, 0}, {1000, 0.01, 0, 0}, {2000, 0.0014, 1, 3},
    };
    plotJob.feedColor = 3;
    // 1000 us makes each feed delay one entry in the millisecond list, so counting the entries
    // counts the walk's iterations.
    machineConfig.feedDelayUs[3] = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepsPerInch << " " << c.backlash << " " << c.delta);
        machineConfig.stepsPerInchY = c.stepsPerInch;
        machineConfig.backlashY = c.backlash;
        deriveConfigValues();
        resetSimMachine();
        startRecording();
        takeUpBacklash(Axis::Y, c.delta);
        EXPECT_EQ(simMachine().position[simY], c.motorMove);
        EXPECT_EQ(positionCounters.y, 0);
        EXPECT_TRUE(positionCounters.counting);
        // A full line move: one feed delay per unit of its length.
        const uint64_t expectedDelays = c.delta == 0 ? 0 : (c.motorMove == 0 ? 1 : std::abs(c.motorMove));
        EXPECT_EQ(timingRecord().millisecondDelays.size(), expectedDelays);
    }
}

TEST_F(PositioningTest, ToolAxisMovesAtTheToolDelayOfItsDirection)
{
    struct Case {
        int32_t delta;
        uint32_t delayMs;
    };
    machineConfig.zToolDelayCwUs = 2000;
    machineConfig.zToolDelayCcwUs = 3000;
    // Color 9 is a marker: the move runs at its own delay, and the job's feed color must read 9
    // again afterwards.
    plotJob.feedColor = 9;
    positionCounters.lastSignX = positionCounters.lastSignY = 1;
    const Case cases[] = {{25, 2}, {-25, 3}, {-125, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // Z is not reset between cases, so the counts run 25, 0, -125 and each check is relative
        // to the value before the move.
        const int32_t zBefore = positionCounters.z;
        startRecording();
        moveToolAxis(c.delta);
        EXPECT_EQ(positionCounters.z, zBefore + c.delta);
        EXPECT_EQ(simMachine().position[simZ], positionCounters.z);
        EXPECT_EQ(timingRecord().millisecondDelays, std::vector<uint32_t>(std::abs(c.delta), c.delayMs));
        EXPECT_EQ(plotJob.feedColor, 9);
        // The tool delay is placed in feed slot 255, so a value configured there does not survive
        // a tool move.
        EXPECT_EQ(machineConfig.feedDelayUs[255], int32_t(c.delayMs * 1000));
    }
}

TEST_F(PositioningTest, ManualToolAxisOnlySwitchesTheZDirectionLine)
{
    struct Case {
        int32_t delta;
        uint8_t zLine;
        uint32_t delayMs;
    };
    machineConfig.manualZ = 1;
    machineConfig.zToolDelayCwUs = 2000;
    machineConfig.zToolDelayCcwUs = 3000;
    portLatch.directionLatch = 0x10;  // X line high stays high
    // A negative delta raises the Z direction line, bit 6; zero is treated as positive. The delay
    // comes once per move, not once per step as with a driven axis.
    const Case cases[] = {{-125, 0x40, 3}, {125, 0x00, 2}, {0, 0x00, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        startRecording();
        moveToolAxis(c.delta);
        // An empty list would let the loop below pass without checking a byte.
        ASSERT_FALSE(dataBytes().empty());
        for (uint8_t byte : dataBytes()) EXPECT_EQ(byte, 0x10 | c.zLine);
        EXPECT_EQ(timingRecord().millisecondDelays, (std::vector<uint32_t>{c.delayMs}));
        EXPECT_EQ(positionCounters.z, 0);
        EXPECT_EQ(simMachine().position[simZ], 0);
    }
}

TEST_F(PositioningTest, ToolAxisMoveDoesNothingAfterAnAbort)
{
    plotJob.abortRequested = true;
    for (uint8_t manual : {uint8_t{0}, uint8_t{1}}) {
        machineConfig.manualZ = manual;
        startRecording();
        moveToolAxis(50);
        // Both modes must return before touching the port, so not even the direction line changes.
        EXPECT_TRUE(portRecord().accesses.empty());
        EXPECT_EQ(positionCounters.z, 0);
    }
}

TEST_F(PositioningTest, InchesAndStepsConvertByTheWorkingStepsPerInch)
{
    machineConfig.stepsPerInchX = -1000;
    machineConfig.stepsPerInchZ = 333;
    deriveConfigValues();
    EXPECT_EQ(stepsFromInches(Axis::X, 2.0), -2000);
    EXPECT_DOUBLE_EQ(inchesFromSteps(Axis::X, -2000), 2.0);
    EXPECT_EQ(stepsFromInches(Axis::Y, 0.0005), 1);  // halves away from zero
    EXPECT_EQ(stepsFromInches(Axis::Y, -0.0005), -1);
    // 0.125 inch at 333 steps per inch is 41.625, which rounds to 42.
    EXPECT_EQ(stepsFromInches(Axis::Z, 0.125), 42);
    EXPECT_DOUBLE_EQ(inchesFromSteps(Axis::Z, 333), 1.0);
    // A setting changed without a derivation does not take effect yet.
    machineConfig.stepsPerInchY = 10;
    EXPECT_EQ(stepsFromInches(Axis::Y, 1.0), 1000);
}

TEST(PositionFromHome, EachAxisLessItsHomePointButGravlinsToolAxis)
{
    struct Case {
        const ProgramIdentity& identity;
        double zFromHome;
    };
    // GRAVLIN's Z only lifts the tool: its count is shown as it stands, whatever homePositionZ says.
    const Case cases[] = {{gravlinIdentity, 0.5}, {molvekIdentity, -0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity.name);
        startWithoutWaits(c.identity);
        machineConfig.stepsPerInchX = -1000;
        machineConfig.stepsPerInchY = 2000;
        machineConfig.stepsPerInchZ = 1000;
        machineConfig.homePositionX = 2;
        machineConfig.homePositionY = -1.5;
        machineConfig.homePositionZ = 1;
        deriveConfigValues();
        // After the derivation the counters stand at the home point rather than at zero: X at 2
        // times -1000, which is -2000 steps.
        EXPECT_DOUBLE_EQ(inchesFromHome(Axis::X, positionCounters.x), 0.0);
        EXPECT_DOUBLE_EQ(inchesFromHome(Axis::Y, positionCounters.y), 0.0);
        EXPECT_DOUBLE_EQ(inchesFromHome(Axis::X, -2500), 0.5);
        // 1000 steps at 2000 per inch are 0.5 inch, and 0.5 less -1.5 gives 2.0. For Z, 500 steps
        // are 0.5 inch, and subtracting the home position of 1 gives the -0.5 of the second
        // identity.
        EXPECT_DOUBLE_EQ(inchesFromHome(Axis::Y, 1000), 2.0);
        EXPECT_DOUBLE_EQ(inchesFromHome(Axis::Z, 500), c.zFromHome);
    }
}

}  // namespace
