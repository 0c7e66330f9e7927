/*
 * Checks stepAxes and stepCAxis against what they write to the simulated ports, how long they wait
 * and how the simulated motors move. A test sets machineConfig and portLatch, starts a recording,
 * makes one call and compares the data bytes, busy loops and delays recorded since. Three records
 * of motion are kept apart: positionCounters and cAngle are the program's own count, simMachine()
 * is what the pulses did. The direction latch carries over from call to call, so the order of
 * calls within a test matters.
 */
#include "machine/step_generator.h"

#include <gtest/gtest.h>

#include "config/run_records.h"
#include "machine/port_signals.h"
#include "platform/platform.h"
#include "tests/support/motion_records.h"
#include "tests/support/system_fixture.h"

namespace {

class StepAxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startWithoutWaits(gravlinIdentity);
        // Start with no refresh waiting, so that aux levels and their delays enter a test only
        // when it asks for them.
        portLatch.refreshPending = false;
    }
};

TEST_F(StepAxesTest, EveryStepCallHoldsTheWidthOfTheSlowestSteppingAxis)
{
    struct Case {
        uint8_t stepX, stepY, stepZ;
        uint32_t width;
    };
    machineConfig.pulseWidthFactorX = 500;
    machineConfig.pulseWidthFactorY = 800;
    machineConfig.pulseWidthFactorZ = 300;
    // The width is the largest factor among the axes that step, not among all three: Z alone holds
    // 300 although Y is set to 800, and X with Z holds 500.
    const Case cases[] = {{1, 1, 0, 800}, {1, 0, 0, 500}, {0, 0, 1, 300}, {1, 0, 1, 500}, {1, 1, 1, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stepX) << int(c.stepY) << int(c.stepZ));
        startRecording();
        stepAxes(0, 0, 0, c.stepX, c.stepY, c.stepZ);
        // Direction setup, then the pulse itself, each W iterations.
        EXPECT_EQ(timingRecord().busyLoops, (std::vector<uint32_t>{c.width, c.width}));
        const std::vector<PortAccess> data = writesTo(simDataPort);
        ASSERT_EQ(data.size(), 3u);
        // The three writes are directions, step lines raised and step lines lowered, so the gap
        // between the last two is the pulse. The simulated clock counts one microsecond for each
        // loop iteration.
        EXPECT_EQ(data[2].microseconds - data[1].microseconds, c.width);
    }
    startRecording();
    stepAxes(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(timingRecord().busyLoops.empty());
}

TEST_F(StepAxesTest, StepByteCarriesDirectionsAuxLevelsAndCountsFollowDirections)
{
    portLatch.auxWanted[auxA] = 1;
    portLatch.auxWanted[auxB] = 1;
    portLatch.refreshPending = true;
    startRecording();
    stepAxes(1, 0, 1, 1, 1, 1);
    // Direction X and Z high, aux A and B high: lines 0xD8, then every step line raised.
    EXPECT_EQ(dataBytes(), (std::vector<uint8_t>{0xD8, 0xDF, 0xD8}));
    // Direction 1 counts down and 0 counts up, in the counters and in the simulated motors alike.
    EXPECT_EQ(positionCounters.x, -1);
    EXPECT_EQ(positionCounters.y, 1);
    EXPECT_EQ(positionCounters.z, -1);
    EXPECT_EQ(simMachine().position[simX], -1);
    EXPECT_EQ(simMachine().position[simY], 1);
    EXPECT_EQ(simMachine().position[simZ], -1);

    // Without a refresh the aux levels of the last refresh stay merged into every write.
    startRecording();
    // The two aux outputs make up 0x88 and the Y step line is 0x02, hence 0x8A during the pulse.
    stepAxes(0, 0, 0, 0, 1, 0);
    EXPECT_EQ(dataBytes(), (std::vector<uint8_t>{0x88, 0x8A, 0x88}));
}

TEST_F(StepAxesTest, RefreshServesEachChangedAuxOutputsDelay)
{
    struct Case {
        const char* name;
        uint8_t auxCDEnabled;
        uint8_t appliedBefore[4];
        uint8_t wanted[4];
        uint64_t waitedUs;
        uint8_t controlByte;
    };
    // On-delays 1000, 2000, 3000, 4000 ms-sized; off-delays ten times more, so sums tell them apart.
    const Case cases[] = {
        {"A on", 0, {0, 0, 0, 0}, {1, 0, 0, 0}, 1000, 12},
        {"A off", 0, {1, 0, 0, 0}, {0, 0, 0, 0}, 10000, 12},
        {"B on, A off", 0, {1, 0, 0, 0}, {0, 1, 0, 0}, 12000, 12},
        {"no change", 0, {1, 1, 0, 0}, {1, 1, 0, 0}, 0, 12},
        {"C, D ignored", 0, {0, 0, 0, 0}, {0, 0, 1, 1}, 0, 12},
        {"C on, D on", 1, {0, 0, 0, 0}, {0, 0, 1, 1}, 7000, 12},
        {"C off, D on", 1, {0, 0, 1, 0}, {0, 0, 0, 1}, 34000, 13},
        {"C on, D off", 1, {0, 0, 0, 1}, {0, 0, 1, 0}, 43000, 8},
    };
    // Delays of several changed outputs add up. With C going off and D on, the wait is 30000 +
    // 4000 = 34000 us; with C on and D off it is 3000 + 40000 = 43000 us. In the control byte, C
    // off raises bit 0 (12 becomes 13) and D off clears bit 2 (12 becomes 8).
    for (int line = 0; line < 4; ++line) {
        machineConfig.auxLines[line].delayAfterHighUs = 1000 * (line + 1);
        machineConfig.auxLines[line].delayAfterLowUs = 10000 * (line + 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machineConfig.auxCDEnabled = c.auxCDEnabled;
        for (int line = 0; line < 4; ++line) {
            // Applied and wanted levels are both set by hand, because only a difference between
            // them costs a delay.
            portLatch.auxApplied[line] = c.appliedBefore[line];
            portLatch.auxWanted[line] = c.wanted[line];
        }
        portLatch.refreshPending = true;
        startRecording();
        const uint64_t before = virtualMicroseconds();
        stepAxes(0, 0, 0, 0, 0, 0);
        EXPECT_EQ(virtualMicroseconds() - before, c.waitedUs);
        const std::vector<PortAccess> control = writesTo(simControlPort);
        ASSERT_EQ(control.size(), 1u);
        EXPECT_EQ(control[0].value, c.controlByte);
        EXPECT_FALSE(portLatch.refreshPending);
        // A and B always follow; C and D only when they are driven.
        for (int line = 0; line < (c.auxCDEnabled ? 4 : 2); ++line) EXPECT_EQ(portLatch.auxApplied[line], c.wanted[line]);
        if (!c.auxCDEnabled) {
            EXPECT_EQ(portLatch.auxApplied[auxC], c.appliedBefore[auxC]);
        }
        // A second call without a refresh writes no control byte and waits nothing.
        startRecording();
        stepAxes(0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(writesTo(simControlPort).empty());
    }
}

TEST_F(StepAxesTest, DirectionChangePauseOnlyWhenTheWholeLatchByteDiffers)
{
    struct Case {
        const char* name;
        uint8_t zDirDefaultLevel, auxADefault, auxBDefault;
        uint8_t dirZ;
        bool paused;
    };
    // The idle byte includes the aux default levels, but the byte it is compared with holds
    // direction bits alone. An aux output that idles high therefore causes a pause even though no
    // axis reverses.
    const Case cases[] = {
        {"idle all low, same directions", 0, 0, 0, 0, false},
        {"idle all low, Z reverses", 0, 0, 0, 1, true},
        {"idle Z high, Z high again", 1, 0, 0, 1, false},
        {"idle Z high, Z low", 1, 0, 0, 0, true},
        {"idle aux A high", 0, 1, 0, 0, true},
        {"idle aux B high", 0, 0, 1, 0, true},
    };
    machineConfig.directionChangePauseUs = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machineConfig.zDirDefaultLevel = c.zDirDefaultLevel;
        machineConfig.auxLines[auxA].defaultLevel = c.auxADefault;
        machineConfig.auxLines[auxB].defaultLevel = c.auxBDefault;
        resetOutputs();
        startRecording();
        stepAxes(0, 0, c.dirZ, 0, 0, 0);
        EXPECT_EQ(timingRecord().delayedMilliseconds, c.paused ? 10u : 0u);
        // The latch now holds only the directions, with Z as 0x40, so an aux level can't cause the
        // same pause twice.
        EXPECT_EQ(portLatch.directionLatch, c.dirZ ? 0x40 : 0x00);
        // The next refresh with the same directions pauses no more.
        portLatch.refreshPending = true;
        startRecording();
        stepAxes(0, 0, c.dirZ, 0, 0, 0);
        EXPECT_EQ(timingRecord().delayedMilliseconds, 0u);
    }
}

TEST_F(StepAxesTest, PulsesPerStepRepeatsThePulseBackToBackButCountsOnce)
{
    struct Case {
        int16_t pulsesPerStep;
        std::vector<uint8_t> bytes;
    };
    // The first 0x00 sets the directions, then each pulse is a 0x01 and a 0x00. A setting of 0
    // still gives one pulse.
    const Case cases[] = {
        {3, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00}},
        {1, {0x00, 0x01, 0x00}},
        {0, {0x00, 0x01, 0x00}},
    };
    machineConfig.pulseWidthFactorX = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulsesPerStep);
        machineConfig.pulsesPerStep = c.pulsesPerStep;
        positionCounters.x = 0;
        // The motor's step total is compared below, so pulses from the case before must not remain
        // in it.
        resetSimMachine();
        startRecording();
        stepAxes(0, 0, 0, 1, 0, 0);
        EXPECT_EQ(dataBytes(), c.bytes);
        EXPECT_EQ(positionCounters.x, 1);
        // Only the first pulse is held for the width.
        EXPECT_EQ(timingRecord().busyLoops, (std::vector<uint32_t>{700, 700}));
        // The motor sees three pulses where the counter moved by one: the counters hold program
        // steps, not pulses.
        EXPECT_EQ(simMachine().stepsPlus[simX], std::max<int16_t>(c.pulsesPerStep, 1));
    }
}

TEST_F(StepAxesTest, CountingOffLeavesTheCountersButStillSteps)
{
    positionCounters.counting = false;
    stepAxes(0, 1, 0, 1, 1, 1);
    EXPECT_EQ(positionCounters.x, 0);
    EXPECT_EQ(positionCounters.y, 0);
    EXPECT_EQ(positionCounters.z, 0);
    EXPECT_EQ(simMachine().position[simX], 1);
    EXPECT_EQ(simMachine().position[simY], -1);
}

TEST_F(StepAxesTest, AbortKeyAbandonsTheStepAndUndoesTheCount)
{
    // Distinct starting values with mixed directions show a count left standing on any axis: it
    // would read 4, -6 or 8 instead.
    positionCounters.x = 5;
    positionCounters.y = -7;
    positionCounters.z = 9;
    pressKey(keyCtrlX);
    startRecording();
    stepAxes(1, 0, 1, 1, 1, 1);
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_EQ(positionCounters.x, 5);
    EXPECT_EQ(positionCounters.y, -7);
    EXPECT_EQ(positionCounters.z, 9);
    // The low three bits are the X, Y and Z step lines. Direction bytes may still go out, but no
    // pulse.
    for (uint8_t byte : dataBytes()) EXPECT_EQ(byte & 7, 0) << int(byte);
    EXPECT_EQ(simMachine().stepsPlus[simX] + simMachine().stepsMinus[simX], 0);
    EXPECT_EQ(keysLeft(), 0u);

    // Once the abort is set, a waiting key no longer stops a step.
    pressKey('q');
    stepAxes(0, 0, 0, 1, 0, 0);
    EXPECT_EQ(positionCounters.x, 6);
}

TEST_F(StepAxesTest, KeyThatDoesNotAbortLetsTheStepGoOn)
{
    pressKey('q');
    stepAxes(0, 0, 0, 1, 0, 0);
    EXPECT_FALSE(plotJob.abortRequested);
    EXPECT_EQ(positionCounters.x, 1);
    EXPECT_EQ(simMachine().position[simX], 1);
}

TEST_F(StepAxesTest, DirectionCodeKeepsTheRememberedLineForNoMotion)
{
    // A distance above 0 gives code 0 and one below 0 gives 1. For 0 the code repeats the
    // remembered line, 1 for X and 0 for Y here, so an axis at rest doesn't look like a reversal
    // and bring on a pause.
    portLatch.directionLatch = 0x50;  // X and Z lines high
    EXPECT_EQ(rememberedDirection(Axis::X), 1);
    EXPECT_EQ(rememberedDirection(Axis::Y), 0);
    EXPECT_EQ(rememberedDirection(Axis::Z), 1);
    EXPECT_EQ(directionCode(Axis::X, 5), 0);
    EXPECT_EQ(directionCode(Axis::Y, -1), 1);
    EXPECT_EQ(directionCode(Axis::X, 0), 1);
    EXPECT_EQ(directionCode(Axis::Y, 0), 0);
}

class StepCAxisTest : public StepAxesTest {
protected:
    void SetUp() override
    {
        StepAxesTest::SetUp();
        machineConfig.cAxisEnabled = 1;
        machineConfig.cAxisPulseWidthFactor = 0;
        machineConfig.cAxisStepsPerRev = 240;
        // Has to follow the steps per turn, from which the angle of one step is derived: 360 / 240
        // = 1.5.
        deriveConfigValues();  // 1.5 degrees per step, exact in binary
        cAngle = 0;
    }
};

TEST_F(StepCAxisTest, CDirectionOneForcesAPauseAtTheNextRefreshOfTheAxes)
{
    machineConfig.directionChangePauseUs = 10000;
    startRecording();
    stepCAxis(1);
    EXPECT_EQ(timingRecord().delayedMilliseconds, 10u);
    EXPECT_EQ(portLatch.directionLatch, 0x80);
    // C direction is bit 7 and C step is 0x08, the same two data lines that carry aux A and B in
    // the X, Y, Z tests. Unlike those axes, C counts up on direction 1.
    EXPECT_EQ(dataBytes(), (std::vector<uint8_t>{0x80, 0x88, 0x80}));
    EXPECT_EQ(simMachine().position[simC], 1);

    // X, Y, Z keep their directions, but bit 7 of the latch differs.
    portLatch.refreshPending = true;
    startRecording();
    stepAxes(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(timingRecord().delayedMilliseconds, 10u);
    EXPECT_EQ(portLatch.directionLatch, 0x00);

    // The axes' refresh has just cleared bit 7, so C pauses again. Switching between C with
    // direction 1 and refreshes of the other axes costs a pause each way.
    startRecording();
    stepCAxis(1);
    EXPECT_EQ(timingRecord().delayedMilliseconds, 10u);
    // The same direction again needs no pause.
    startRecording();
    stepCAxis(1);
    EXPECT_EQ(timingRecord().delayedMilliseconds, 0u);
}

TEST_F(StepCAxisTest, PulsesPerStepAndWidth)
{
    struct Case {
        int16_t pulsesPerStep;
        int16_t widthFactor;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> busyLoops;
    };
    // A factor of 40 holds 41 iterations and a negative one holds none. The first hold follows the
    // direction byte, so it occurs even without a pulse; the second is there only for exactly one
    // pulse per step. Unlike stepAxes, a setting of 0 or less sends no pulse.
    const Case cases[] = {
        {1, 40, {0x00, 0x08, 0x00}, {41, 41}},
        {1, -5, {0x00, 0x08, 0x00}, {}},
        {2, 40, {0x00, 0x08, 0x00, 0x08, 0x00}, {41}},
        {0, 40, {0x00}, {41}},
        {-3, 40, {0x00}, {41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pulsesPerStep << " " << c.widthFactor);
        machineConfig.pulsesPerStep = c.pulsesPerStep;
        machineConfig.cAxisPulseWidthFactor = c.widthFactor;
        startRecording();
        stepCAxis(0);
        EXPECT_EQ(dataBytes(), c.bytes);
        EXPECT_EQ(timingRecord().busyLoops, c.busyLoops);
    }
}

TEST_F(StepCAxisTest, AngleWrapsIntoZeroToBelow360)
{
    struct Case {
        double before;
        uint8_t direction;
        double after;
    };
    // Direction 0 turns back: 0 - 1.5 wraps to 358.5. In the other direction 359 + 1.5 = 360.5
    // becomes 0.5. Starting a hair below 1.5 would leave a tiny negative angle and wrap to almost
    // 360, so it is taken as 0.
    const Case cases[] = {
        {0.0, 0, 358.5}, {0.0, 1, 1.5}, {359.0, 1, 0.5}, {90.0, 0, 88.5}, {1.5, 0, 0.0},
        // A full turn, or a hair short of it after rounding, is the home direction 0.
        {358.5, 1, 0.0}, {1.5 - 1e-12, 0, 0.0}, {357.0, 1, 358.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " dir " << int(c.direction));
        cAngle = c.before;
        stepCAxis(c.direction);
        EXPECT_DOUBLE_EQ(cAngle, c.after);
    }
}

TEST_F(StepCAxisTest, DisabledOrAbortedCStepMovesNothing)
{
    machineConfig.cAxisEnabled = 0;
    startRecording();
    stepCAxis(1);
    EXPECT_TRUE(portRecord().accesses.empty());
    EXPECT_EQ(cAngle, 0.0);

    machineConfig.cAxisEnabled = 1;
    pressKey(keyCtrlX);
    startRecording();
    stepCAxis(1);
    EXPECT_TRUE(plotJob.abortRequested);
    // The direction byte goes out twice without the 0x08 of a step, so neither the angle nor the
    // motor moves.
    EXPECT_EQ(dataBytes(), (std::vector<uint8_t>{0x80, 0x80}));
    EXPECT_EQ(cAngle, 0.0);
    EXPECT_EQ(simMachine().position[simC], 0);
}

}  // namespace
