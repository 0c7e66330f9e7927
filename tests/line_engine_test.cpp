/*
 * Runs straight lines through the line engine on the simulated machine and checks what comes out:
 * step calls, delays, port data bytes, position counters and motor positions. Configuration,
 * counters, output latch and recording are shared global state, so the fixture sets up a fresh
 * machine for each test, and within a test one move leaves the start conditions of the next.
 * Recording is started before the move whose output is checked. The expected figures rest on one
 * scheme: a line of length L is walked in ceil(L) iterations, at least one, the first of which
 * steps nothing, and a landing call then makes up what is left.
 */
#include "motion/line_engine.h"

#include <gtest/gtest.h>

#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "platform/platform.h"
#include "tests/support/motion_records.h"
#include "tests/support/motors_at_counters.h"
#include "tests/support/system_fixture.h"

namespace {

// Bits of one step call; XY steps both axes at once. Direction is not part of them, so 3-4 and
// -3-4 expect the same calls.
constexpr int X = 1, Y = 2, XY = 3;

// Outputs idle, no waits, and X, Y, Z last moved in plus, so plus moves take up no backlash.
void freshMachine()
{
    startWithoutWaits(gravlinIdentity);
    positionCounters.lastSignX = positionCounters.lastSignY = positionCounters.lastSignZ = 1;
}

class LineEngineTest : public ::testing::Test {
protected:
    void SetUp() override { freshMachine(); }

    // Starting at the counters chains successive moves and leaves the landing step no older
    // difference to make up.
    static void moveFromCounters(int32_t dx, int32_t dy, int32_t dz = 0)
    {
        const PositionCounters& c = positionCounters;
        moveLine(c.x, c.y, c.z, c.x + dx, c.y + dy, c.z + dz);
    }
};

TEST_F(LineEngineTest, StepPatternsOfTheWalkAndTheLandingStep)
{
    struct Case {
        const char* name;
        int32_t dx, dy;
        std::vector<int> calls;  // step bits of each step call, the landing call last
    };
    // Positions round to the nearest step. The 3-4 line has length 5: at t = 1 to 4, X is at 0.6,
    // 1.2, 1.8, 2.4, rounded to 1, 1, 2, 2, and Y at 0.8, 1.6, 2.4, 3.2, rounded to 1, 2, 2, 3.
    // The landing call adds the last step of both. A line without length still makes the call of t
    // = 0 and the landing call.
    const Case cases[] = {
        {"start equals end", 0, 0, {0, 0}},
        {"3-4", 3, 4, {0, XY, Y, X, Y, XY}},
        {"-3-4", -3, -4, {0, XY, Y, X, Y, XY}},
        {"single X", 1, 0, {0, X}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshMachine();
        EXPECT_EQ(stepCallsOfLineFromOrigin(c.dx, c.dy, 0), c.calls);
    }
}

TEST_F(LineEngineTest, PureXMoveStepsInTheWalkAndLandsTheLastStep)
{
    positionCounters.x = positionCounters.lastTargetX = 0;
    startRecording();
    moveLine(0, 0, 0, 100, 0, 0);
    const std::vector<int> calls = stepCalls();
    // The iterations t = 0 to 99 and the landing call; t = 0 steps nothing, which leaves the
    // hundredth step to the landing.
    ASSERT_EQ(calls.size(), 101u);
    EXPECT_EQ(calls[0], 0);
    for (std::size_t t = 1; t < 100; ++t) EXPECT_EQ(calls[t], X) << t;
    EXPECT_EQ(calls[100], X);
    EXPECT_EQ(positionCounters.x, 100);
    expectMotorsAtCounters();
}

TEST_F(LineEngineTest, DiagonalRunsCeilOfLengthIterationsWithTheFeedDelayEach)
{
    plotJob.feedColor = 7;
    machineConfig.feedDelayUs[7] = 1000;
    startRecording();
    moveLine(0, 0, 0, 100, 100, 0);
    const std::vector<int> calls = stepCalls();
    ASSERT_EQ(calls.size(), 143u);  // 142 iterations and the landing call
    int both = 0, none = 0;
    for (std::size_t i = 0; i < 142; ++i) {
        if (calls[i] == XY) ++both;
        if (calls[i] == 0) ++none;
    }
    EXPECT_EQ(both, 100);
    EXPECT_EQ(none, 42);
    // The length is 141.42, so the last iteration, t = 141, is at 99.7 on both axes, which already
    // rounds to 100.
    EXPECT_EQ(calls[142], 0);
    // One feed delay per iteration, none after the landing call.
    EXPECT_EQ(timingRecord().millisecondDelays, std::vector<uint32_t>(142, 1));
    expectMotorsAtCounters();
}

TEST_F(LineEngineTest, FeedColorWithoutTableEntryMovesWithoutDelay)
{
    // Every entry holds a delay, so a color wrongly looked up in the table would show as a wait.
    for (int32_t& delay : machineConfig.feedDelayUs) delay = 5000;
    for (int16_t color : {int16_t{-1}, int16_t{256}, int16_t{1000}}) {
        plotJob.feedColor = color;
        startRecording();
        moveFromCounters(10, 0);
        EXPECT_EQ(timingRecord().delayedMilliseconds + timingRecord().busyLoopIterations, 0u) << color;
    }
    EXPECT_EQ(positionCounters.x, 30);
}

TEST_F(LineEngineTest, DirectionLinesAndAuxOutputsAtTheSegmentStart)
{
    machineConfig.directionChangePauseUs = 10000;
    portLatch.auxWanted[auxA] = 1;
    machineConfig.auxLines[auxA].delayAfterHighUs = 3000;
    startRecording();
    // X last moved in minus, so this minus move is no reversal for the backlash.
    positionCounters.lastSignX = -1;
    moveFromCounters(-5, 5);
    // Aux delay and pause once, at the first step call.
    EXPECT_EQ(timingRecord().millisecondDelays, (std::vector<uint32_t>{3, 10}));
    for (uint8_t byte : dataBytes()) EXPECT_EQ(byte & 0xF8, 0x18) << int(byte);

    // An axis that does not move keeps its direction line.
    startRecording();
    // X keeps its minus line and the aux output is already switched, so neither wait comes again.
    moveFromCounters(0, 4);
    for (uint8_t byte : dataBytes()) EXPECT_EQ(byte & 0xF8, 0x18) << int(byte);
    EXPECT_EQ(timingRecord().millisecondDelays, (std::vector<uint32_t>{}));
    expectMotorsAtCounters();
}

TEST_F(LineEngineTest, BacklashTakenUpOnTheFirstMoveAndOnReversals)
{
    struct Move {
        int32_t dx;
        int32_t x;       // counter afterwards
        int64_t motorX;  // motor afterwards: the take-ups on top
    };
    machineConfig.backlashX = 0.01;  // 10 steps at 1000 steps per inch
    resetPositionToHome();
    // The first move has no last direction and takes up 10 steps: 500 + 10 = 510. The second goes
    // on the same way to 810. The reversal runs 10 + 200 back to 600, so in minus the motor agrees
    // with the counter, and the last move adds 10 + 50 to 500.
    const Move moves[] = {{500, 500, 510}, {300, 800, 810}, {-200, 600, 600}, {-100, 500, 500}, {50, 550, 560}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.dx);
        moveFromCounters(m.dx, 0);
        EXPECT_EQ(positionCounters.x, m.x);
        EXPECT_EQ(positionCounters.lastTargetX, m.x);
        EXPECT_EQ(simMachine().position[simX], m.motorX);
        EXPECT_EQ(positionCounters.lastSignX, m.dx > 0 ? 1 : -1);
        // Take-up steps are not counted; if counting stayed off after them, later segments would
        // neither count nor take up backlash.
        EXPECT_TRUE(positionCounters.counting);
    }
}

TEST_F(LineEngineTest, TakeUpRunsBeforeTheSegmentWithThePauseAtItsStart)
{
    machineConfig.backlashY = 0.003;  // 3 steps
    machineConfig.directionChangePauseUs = 10000;
    resetPositionToHome();
    startRecording();
    moveFromCounters(0, -4);
    // The take-up is a line of its own: a call without a step, then 3 steps. The segment follows
    // with its own empty call and 4 steps, so the motor ends at -7 with the counter at -4.
    EXPECT_EQ(stepCalls(), (std::vector<int>{0, Y, Y, Y, 0, Y, Y, Y, Y}));
    // Take-up reverses Y: one pause; the segment runs on in the same direction.
    EXPECT_EQ(timingRecord().millisecondDelays, (std::vector<uint32_t>{10}));
    EXPECT_EQ(positionCounters.y, -4);
    EXPECT_EQ(simMachine().position[simY], -7);
}

TEST_F(LineEngineTest, CountingOffMovesTheMotorsWithoutCountingOrTakingUp)
{
    machineConfig.backlashX = 0.01;
    resetPositionToHome();
    positionCounters.counting = false;
    moveLine(0, 0, 0, 100, 0, 0);
    EXPECT_EQ(positionCounters.x, 0);
    EXPECT_EQ(positionCounters.lastSignX, 0);
    EXPECT_EQ(simMachine().position[simX], 100);
}

TEST_F(LineEngineTest, RampDelaysFollowTheSlopeFromBothEnds)
{
    struct Case {
        int32_t length;
        uint16_t shortStartIndex;
        int32_t downFrom, downTo;   // entries while speeding up
        int32_t hold, holdCount;    // entry while cruising (0 = no delay)
        int32_t upFrom, upTo;       // entries while slowing down
    };
    // Entry i waits i milliseconds, so the delays name the entries used.
    for (int i = 0; i < rampSlopeEntries; ++i) rampSlope[i] = 1000 * i;
    machineConfig.rampMode = 1;
    machineConfig.shortSegmentSteps = 100;
    // There is one wait per iteration. For 1000 steps that is 500 entries down, 2 held and 498 up.
    // In 30000 steps the ramps take 19997, and the rest cruise at entry 0, which waits nothing and
    // leaves no record. The 50 steps are below shortSegmentSteps, so that ramp starts 15 entries
    // further in, at 9984.
    const Case cases[] = {
        {30000, 0, 9999, 1, 0, 0, 1, 9998},
        {1000, 0, 9999, 9500, 9500, 2, 9501, 9998},
        {50, 15, 9984, 9960, 9960, 2, 9961, 9983},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        machineConfig.shortSegmentStartIndex = c.shortStartIndex;
        std::vector<uint32_t> expected;
        for (int32_t entry = c.downFrom; entry >= c.downTo; --entry) expected.push_back(entry);
        expected.insert(expected.end(), c.holdCount, c.hold);
        for (int32_t entry = c.upFrom; entry <= c.upTo; ++entry) expected.push_back(entry);
        startRecording();
        moveFromCounters(c.length, 0);
        EXPECT_EQ(timingRecord().millisecondDelays, expected);
        expectMotorsAtCounters();
    }
}

TEST_F(LineEngineTest, ZeroLengthMoveWaitsOnceAtTheFirstEntry)
{
    for (int i = 0; i < rampSlopeEntries; ++i) rampSlope[i] = 1000 * i;
    machineConfig.rampMode = 1;
    plotJob.feedColor = 1;
    machineConfig.feedDelayUs[1] = 2000;
    positionCounters.lastTargetX = 99;
    startRecording();
    moveLine(0, 0, 0, 0, 0, 0);
    // The feed delay of 2 ms comes first, then the single ramp wait.
    EXPECT_EQ(timingRecord().millisecondDelays, (std::vector<uint32_t>{2, 10000}));
    EXPECT_EQ(stepCalls(), (std::vector<int>{0, 0}));
    EXPECT_EQ(positionCounters.lastTargetX, 0);
}

TEST_F(LineEngineTest, AbortMidWalkStopsAfterThatIterationWithExactCounters)
{
    plotJob.feedColor = 1;
    machineConfig.feedDelayUs[1] = 1000;
    positionCounters.lastTargetX = 7;
    // Each iteration waits 1 ms after its step call, so t = 50 steps at 50 ms and the key at 50.5
    // ms is met at t = 51, before that step is made. That gives 50 steps, 51 step calls counting
    // the empty one of t = 0, and 52 delays.
    pressKey(keyCtrlX, virtualMicroseconds() + 50500);  // seen at the step call of t = 51
    startRecording();
    moveLine(0, 0, 0, 100, 0, 0);
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_EQ(positionCounters.x, 50);
    // The end was not reached, so the last target stays as it was.
    EXPECT_EQ(positionCounters.lastTargetX, 7);
    EXPECT_EQ(stepCalls().size(), 51u);
    // The aborted iteration still waits its feed delay.
    EXPECT_EQ(timingRecord().millisecondDelays.size(), 52u);
    expectMotorsAtCounters();

    // A pending abort stops every further move before it starts.
    startRecording();
    moveFromCounters(10, 0);
    EXPECT_TRUE(portRecord().accesses.empty());
}

TEST_F(LineEngineTest, AbortDuringTheTakeUpKeepsTheNewDirectionAndCountsAgain)
{
    machineConfig.backlashX = 0.05;  // 50 steps
    resetPositionToHome();
    plotJob.feedColor = 1;
    machineConfig.feedDelayUs[1] = 1000;
    positionCounters.lastTargetX = 7;
    // The feed delay applies to the take-up too, so 20 of its 50 steps are made before the key is
    // seen.
    pressKey(keyCtrlX, virtualMicroseconds() + 20500);  // seen at the take-up's step call of t = 21
    moveLine(0, 0, 0, 100, 0, 0);
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_EQ(simMachine().position[simX], 20);
    EXPECT_EQ(positionCounters.x, 0);
    EXPECT_TRUE(positionCounters.counting);
    // The motor has already turned to plus, so the new sign stays although the take-up is
    // incomplete.
    EXPECT_EQ(positionCounters.lastSignX, 1);
    EXPECT_EQ(positionCounters.lastTargetX, 7);
}

TEST_F(LineEngineTest, LandingStepCopesWithCountersFarFromTheEnd)
{
    // The difference between end and counters does not fit 32 bits; one landing step still goes
    // toward the end.
    const int32_t low = -2147483647 - 1, high = 2147483647;
    positionCounters.x = low;
    startRecording();
    moveLine(high - 3, 0, 0, high, 4, 0);
    // The walk leaves X at low + 2, and from there the end is 4294967293 steps away, which in 32
    // bits would wrap to -3 and point the landing step the wrong way.
    EXPECT_EQ(stepCalls(), (std::vector<int>{0, XY, Y, X, Y, XY}));
    EXPECT_EQ(positionCounters.x, low + 3);
    EXPECT_EQ(positionCounters.y, 4);
}

}  // namespace
