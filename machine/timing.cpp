#include "machine/timing.h"

#include <algorithm>
#include <cstdio>

#include "config/machine_config.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

// Busy-waits n microseconds by the measured factor F. Below 320 passes a second one iteration is
// worth several microseconds; above it, passes of F / 40 iterations are worth 15 microseconds.
void busyWaitMicroseconds(int32_t n)
{
    const uint32_t f = machineConfig.cpuSpeedFactor;
    const uint32_t us = static_cast<uint32_t>(n);
    if (f <= 320) {
        const uint32_t m = 320 / f;
        busyLoop(us / m + 1);
    } else {
        const uint32_t k = f / 40;
        const uint32_t passes = us / 15 + 1;
        for (uint32_t pass = 0; pass < passes; ++pass) {
            busyLoop(k);
        }
    }
}

// What busyWaitMicroseconds(n) spends, in busy-loop iterations.
uint64_t busyWaitIterations(int32_t n)
{
    const uint32_t f = machineConfig.cpuSpeedFactor;
    const uint32_t us = static_cast<uint32_t>(n);
    if (f == 0) return us;  // not measured yet: taken as one iteration a microsecond
    if (f <= 320) return us / (320 / f) + 1;
    return uint64_t{f / 40} * (us / 15 + 1);
}

}  // namespace

uint64_t delayMicrosecondsCost(int32_t us)
{
    if (us < 20) return 0;
    if (us < 1000) return busyWaitIterations(us - 20);
    const int32_t ms = us / 1000 + (us % 1000 >= 500 ? 1 : 0);
    const int64_t rest = int64_t{us} - 1000 * int64_t{ms};
    return 1000 * uint64_t(ms) + (rest > 0 ? busyWaitIterations(static_cast<int32_t>(rest)) : 0);
}

void delayMicroseconds(int32_t us)
{
    if (us < 20) {
        return;
    }
    if (us < 1000) {
        busyWaitMicroseconds(us - 20);  // the 20 us cover the call itself
        return;
    }
    const int32_t ms = us / 1000 + (us % 1000 >= 500 ? 1 : 0);
    delayMilliseconds(static_cast<uint32_t>(ms));
    // 1000 x ms passes the 32 bits for waits from 2147483500 us on.
    const int64_t rest = int64_t{us} - 1000 * int64_t{ms};
    if (rest > 0) {
        busyWaitMicroseconds(static_cast<int32_t>(rest));
    }
}

void measureCpuSpeed()
{
    machineConfig.cpuSpeedFactor = 0;
    showStatus("Finding CPU speed in PC's:    ");
    // The first cycle starts somewhere inside a second; the others span whole seconds.
    for (int cycle = 0; cycle < 6; ++cycle) {
        countLoopsPerClockTick();
    }
    restoreScreen();
}

void countLoopsPerClockTick()
{
    uint32_t count = 0;
    const int start = timeOfDay().seconds;
    int current = start;
    while (current == start) {
        current = timeOfDay().seconds;
        busyLoop(5000);
        ++count;
    }
    if (machineConfig.cpuSpeedFactor < count) {
        machineConfig.cpuSpeedFactor = static_cast<uint16_t>(std::min<uint32_t>(count, 65535));
    }

    char figure[16];
    std::snprintf(figure, sizeof figure, "%2.1f", machineConfig.cpuSpeedFactor / 10.0);
    setCursor(55, 14);
    consoleWrite(figure);
}
