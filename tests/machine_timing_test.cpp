/*
 * Checks how delayMicroseconds divides a wait between millisecond delays and busy loops, and how
 * the CPU speed factor that scales those loops is measured. The recorded calls in timingRecord
 * show the division, and the screen rows show the figure during a measurement. Measuring follows
 * the seconds of the virtual clock, so the tests first advance it to a chosen point within a
 * second.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cstdio>

#include "machine/timing.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tests/support/system_fixture.h"

using Timing = GravlinTest;

TEST_F(Timing, DelayIterationCountsAndMillisecondWaits)
{
    // Short waits lose 20 us first: 999 leaves n 979, and a count c runs c + 1 iterations, here
    // 980. At the higher factors the loop call itself repeats c + 1 times with k iterations each.
    // From the millisecond range on, the wait is rounded to whole milliseconds and only a
    // remainder left after rounding down is spent in a busy loop, without the 20 us taken off.
    const struct {
        int32_t us;
        uint16_t factor;
        std::vector<uint32_t> busyLoops;
        std::vector<uint32_t> milliseconds;
    } cases[] = {
        {19, 200, {}, {}},
        {20, 200, {1}, {}},                                   // c = 0: one iteration
        {-5, 200, {}, {}},
        {520, 160, {251}, {}},                                // n 500, m 2, c 250
        {999, 200, {980}, {}},                                // n 979, m 1
        {320, 800, std::vector<uint32_t>(21, 20), {}},        // n 300, k 20, c 20
        {10000, 200, {}, {10}},
        {1600, 200, {}, {2}},                                 // 1.6 ms rounds to 2
        {1500, 200, {}, {2}},                                 // halves away from zero
        {1400, 200, {401}, {1}},                              // then 400 us busy
        {1400, 321, std::vector<uint32_t>(27, 8), {1}},       // k 8, c 26
        {2147483499, 200, {500}, {2147483}},                  // then 499 us busy
        {2147483500, 200, {}, {2147484}},                     // 1000 x ms passes 32 bits
        {2147483647, 200, {}, {2147484}},
    };
    for (const auto& c : cases) {
        startSystem(gravlinIdentity);
        machineConfig.cpuSpeedFactor = c.factor;
        timingRecord().recordCalls = true;
        delayMicroseconds(c.us);
        EXPECT_EQ(timingRecord().busyLoops, c.busyLoops) << c.us << " us at F " << c.factor;
        EXPECT_EQ(timingRecord().millisecondDelays, c.milliseconds) << c.us << " us at F " << c.factor;
    }
}

TEST_F(Timing, MeasuredFactorOnTheSimulatedMachineIsAbout200)
{
    advanceVirtualClock(300000);  // start inside a second
    measureCpuSpeed();
    EXPECT_GE(machineConfig.cpuSpeedFactor, 195);
    EXPECT_LE(machineConfig.cpuSpeedFactor, 205);
}

TEST_F(Timing, MeasurementShowsTheFigureGrowingBesideItsMessageAndThenRestores)
{
    setCursor(1, 14);
    writeAtCursor("under the box");
    const std::string before = screenText();

    machineConfig.cpuSpeedFactor = 0;
    advanceVirtualClock(700000);  // only 0.3 s left in this second
    showStatus("Finding CPU speed in PC's:    ");
    countLoopsPerClockTick();
    const uint16_t partial = machineConfig.cpuSpeedFactor;
    // The 30 characters of the message start at index 24, so the figure begins at 24 + 30 = 54.
    EXPECT_EQ(screenRow(14).substr(24, 30), "Finding CPU speed in PC's:    ");
    char figure[16];
    std::snprintf(figure, sizeof figure, "%2.1f", partial / 10.0);
    EXPECT_EQ(screenRow(14).substr(54, std::string(figure).size()), figure);

    countLoopsPerClockTick();
    EXPECT_GT(machineConfig.cpuSpeedFactor, partial);
    // A whole second gives a factor of 200, shown divided by ten.
    EXPECT_EQ(screenRow(14).substr(54, 4), "20.0");
    restoreScreen();
    EXPECT_EQ(screenText(), before);

    measureCpuSpeed();
    EXPECT_EQ(screenText(), before);
}
