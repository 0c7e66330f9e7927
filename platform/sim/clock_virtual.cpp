// The virtual clock: time passes only when the program waits. One busy-loop iteration is one
// microsecond, a millisecond delay advances by its milliseconds, a time query costs nothing.
#include <algorithm>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sim/virtual_clock.h"

namespace {

uint64_t now = 0;
TimingRecord timing;

}  // namespace

void resetVirtualClock()
{
    now = 0;
    timing = TimingRecord{};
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
    const uint64_t hundredths = now / 10000;
    return TimeOfDay{static_cast<int>(hundredths / 360000 % 24), static_cast<int>(hundredths / 6000 % 60),
                     static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

uint64_t clockMicroseconds() { return now; }

uint64_t virtualMicroseconds() { return now; }

void advanceVirtualClock(uint64_t microseconds) { now += microseconds; }

void clockRunTo(uint64_t microseconds) { now = std::max(now, microseconds); }

TimingRecord& timingRecord() { return timing; }
