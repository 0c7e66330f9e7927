// The real clock: a busy-loop iteration is one microsecond spun out on the monotonic clock, the
// millisecond delay sleeps, and the time of day is the local time.
#include <cerrno>
#include <ctime>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * nanosecondsPerSecond + now.tv_nsec;
}

const int64_t programStartNanoseconds = monotonicNanoseconds();

// A sleep wakes up late by the kernel's timer slack and by scheduling, from 50 us on an idle
// machine to several hundred on a busy one; the step timing of slow feeds goes through these
// delays, so the last millisecond is spun out on the clock instead of slept.
constexpr int64_t spinTailNanoseconds = 1'000'000;

void spinUntil(int64_t deadline)
{
    while (monotonicNanoseconds() < deadline) {
    }
}

}  // namespace

void busyLoop(uint32_t iterations)
{
    spinUntil(monotonicNanoseconds() + int64_t{iterations} * 1000);
}

void delayMilliseconds(uint32_t milliseconds)
{
    const int64_t deadline = monotonicNanoseconds() + int64_t{milliseconds} * 1'000'000;
    // A wait this long is a pause the operator watches: show the screen as it stands.
    if (milliseconds >= 10) {
        consoleRefresh();
    }
    const int64_t wakeUp = deadline - spinTailNanoseconds;
    if (wakeUp > monotonicNanoseconds()) {
        const timespec until{static_cast<time_t>(wakeUp / nanosecondsPerSecond),
                             static_cast<long>(wakeUp % nanosecondsPerSecond)};
        // A signal ends the sleep early; the refresh serves a termination request.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            consoleRefresh();
        }
    }
    spinUntil(deadline);
}

TimeOfDay timeOfDay()
{
    // The CPU speed measurement reads the clock between its counting passes for seconds on end;
    // the refresh keeps its figure moving on the screen (and costs nothing when nothing changed).
    consoleRefresh();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

uint64_t clockMicroseconds()
{
    return static_cast<uint64_t>((monotonicNanoseconds() - programStartNanoseconds) / 1000);
}
