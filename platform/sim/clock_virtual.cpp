// The virtual clock: time passes only when the program waits. One busy-loop iteration is one
// microsecond, a millisecond delay advances by its milliseconds, a time query costs nothing.
#include <algorithm>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sim/virtual_clock.h"

namespace {

uint64_t now = 0;
TimingRecord timing;
// The wall clock set by a test: from timeSetAt on the time of day is timeSetBy microseconds on.
uint64_t timeSetAt = 0;
int64_t timeSetBy = 0;

}  // namespace

void resetVirtualClock()
{
    now = 0;
    timing = TimingRecord{};
    timeSetAt = 0;
    timeSetBy = 0;
}

void busyLoop(uint32_t iterations)
{
    now += iterations;
    timing.busyLoopIterations += iterations;
    if (timing.recordCalls) timing.busyLoops.push_back(iterations);
}

void delayMilliseconds(uint32_t milliseconds)
{
    now += uint64_t{milliseconds} * 1000;
    timing.delayedMilliseconds += milliseconds;
    if (timing.recordCalls) timing.millisecondDelays.push_back(milliseconds);
    // Long waits are where the terminal catches up with the screen.
    if (milliseconds >= 10) consoleRefresh();
}

TimeOfDay timeOfDay()
{
    constexpr int64_t day = 86'400'000'000;
    const uint64_t wallClock =
        now >= timeSetAt ? static_cast<uint64_t>(((static_cast<int64_t>(now) + timeSetBy) % day + day) % day) : now;
    const uint64_t hundredths = wallClock / 10000;
    return TimeOfDay{static_cast<int>(hundredths / 360000 % 24), static_cast<int>(hundredths / 6000 % 60),
                     static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

uint64_t clockMicroseconds() { return now; }

uint64_t virtualMicroseconds() { return now; }

void advanceVirtualClock(uint64_t microseconds) { now += microseconds; }

void setTimeOfDayAt(uint64_t atMicroseconds, int64_t seconds)
{
    timeSetAt = atMicroseconds;
    timeSetBy = seconds * 1'000'000;
}

void clockRunTo(uint64_t microseconds) { now = std::max(now, microseconds); }

TimingRecord& timingRecord() { return timing; }
