// The real clock: a busy-loop iteration is one microsecond spun out on the monotonic clock, the
// millisecond delay sleeps, and the time of day is the local time. Under real-time scheduling the
// spinning keeps to a share of the processor that the kernel's throttling never reaches, unless
// the throttling is off; on a machine with an isolated processor the program keeps to it.
#include <linux/capability.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/linux/prepared_machine.h"
#include "platform/linux/real_time.h"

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
// machine to several hundred on a busy one, and still a few hundred under real-time scheduling
// on a virtual machine; the step timing of slow feeds goes through these delays, so the last
// millisecond is spun out on the clock instead of slept.
constexpr int64_t spinTailNanoseconds = 1'000'000;

// The kernel lets real-time processes run 950 ms of every second and stalls them for the rest,
// 50 ms at a time: long enough to lose steps. Running real-time at most 0.8 ms of every
// millisecond keeps any second under 801 ms; the rest of the millisecond the process runs, and
// spins, as a normal one. Short windows matter: the normal processes kept waiting meanwhile run
// first when it gives real-time up, and 80 ms windows made them hold it off for 10 to 20 ms.
constexpr int64_t windowNanoseconds = 1'000'000;
constexpr int64_t budgetNanoseconds = 800'000;
// Below the interrupt threads of a threaded kernel (50), so that the keyboard still comes in.
constexpr int wantedPriority = 20;

struct RealTime {
    bool memoryLocked = false;
    bool granted = false;       // real-time scheduling was given
    bool running = false;       // and is in force now (not given up for this window)
    bool unthrottled = false;   // the kernel throttles no real-time process: no budget needed
    int processor = -1;         // the isolated processor the program keeps to, -1 none
    int priority = 0;
    int64_t windowStart = 0;
    int64_t busySince = 0;      // running since the last wake-up
    int64_t busyInWindow = 0;   // running time of the window before that
    long givenUp = 0;
    // keepRealTimeBudget reads the clock only every `callsBetweenChecks` calls, a count that keeps
    // the checks some 10 to 40 us apart however fast the calls come.
    int callsBeforeCheck = 0;
    int callsBetweenChecks = 1;
    int64_t lastCheck = 0;
};

RealTime realTime;

bool setPolicy(bool firstInFirstOut, int priority)
{
    sched_param parameter{};
    parameter.sched_priority = firstInFirstOut ? priority : 0;
    return sched_setscheduler(0, (firstInFirstOut ? SCHED_FIFO : SCHED_OTHER) | SCHED_RESET_ON_FORK,
                              &parameter) == 0;
}

void startWindow(int64_t now)
{
    realTime.windowStart = now;
    realTime.busySince = now;
    realTime.busyInWindow = 0;
}

// Called while spinning: a new window gives real-time back, a spent budget gives it up.
void keepWithinBudget(int64_t now)
{
    if (now - realTime.windowStart >= windowNanoseconds) {
        startWindow(now);
        if (!realTime.running) {
            realTime.running = setPolicy(true, realTime.priority);
            realTime.granted = realTime.running;
        }
    } else if (realTime.running && realTime.busyInWindow + (now - realTime.busySince) >= budgetNanoseconds) {
        realTime.running = !setPolicy(false, 0);
        ++realTime.givenUp;
    }
}

void spinUntil(int64_t deadline)
{
    const bool budgeted = realTime.granted && !realTime.unthrottled;
    int64_t now = monotonicNanoseconds();
    while (now < deadline) {
        if (budgeted) {
            keepWithinBudget(now);
        }
        now = monotonicNanoseconds();
    }
}

constexpr int64_t checkSpacingLow = 10'000, checkSpacingHigh = 40'000;
constexpr int mostCallsBetweenChecks = 4096;

}  // namespace

void keepRealTimeBudget()
{
    if (!realTime.granted || realTime.unthrottled || --realTime.callsBeforeCheck > 0) {
        return;
    }
    const int64_t now = monotonicNanoseconds();
    const int64_t spacing = now - realTime.lastCheck;
    if (spacing < checkSpacingLow) {
        realTime.callsBetweenChecks = std::min(2 * realTime.callsBetweenChecks, mostCallsBetweenChecks);
    } else if (spacing > checkSpacingHigh) {
        realTime.callsBetweenChecks = std::max(realTime.callsBetweenChecks / 2, 1);
    }
    realTime.callsBeforeCheck = realTime.callsBetweenChecks;
    realTime.lastCheck = now;
    keepWithinBudget(now);
}

namespace {

bool hasCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    return (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

// Pages that are never paged out: a page fault in a move is a late step. Memory taken later is
// locked too only where no limit can make taking it fail.
void lockMemory()
{
    rlimit limit{};
    const bool unlimited = getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
    const int flags = unlimited || hasCapability(CAP_IPC_LOCK) ? MCL_CURRENT | MCL_FUTURE : MCL_CURRENT;
    realTime.memoryLocked = mlockall(flags) == 0;
}

// The priority allowed: the wanted one, or what the real-time limit of an unprivileged user gives.
// A limit on real-time running without a sleep would end a long move with a signal: none then.
int allowedPriority()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return 0;
    }
    if (setPolicy(true, wantedPriority)) {
        return wantedPriority;
    }
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= 1) {
        const int priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, wantedPriority));
        if (setPolicy(true, priority)) {
            return priority;
        }
    }
    return 0;
}

std::string firstLineOf(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The processor the program keeps to, when the machine has one isolated; -1 otherwise.
int keepToIsolatedProcessor()
{
    const int processor =
        isolatedProcessorIn(firstLineOf("/sys/devices/system/cpu/isolated"), firstLineOf("/proc/cmdline"));
    if (processor < 0 || processor >= CPU_SETSIZE) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? processor : -1;
}

}  // namespace

bool realTimeThrottlingOff() { return throttlingOffIn(firstLineOf("/proc/sys/kernel/sched_rt_runtime_us")); }

void startRealTime()
{
    if (!realTime.memoryLocked) {
        lockMemory();
    }
    realTime.priority = allowedPriority();
    realTime.granted = realTime.running = realTime.priority > 0;
    // On a prepared machine the budget buys nothing: with the throttling off it is not needed, and
    // on an isolated processor giving real-time up lets no other process in.
    realTime.unthrottled = realTime.granted && realTimeThrottlingOff();
    if (realTime.processor < 0) realTime.processor = keepToIsolatedProcessor();
    realTime.callsBeforeCheck = 0;
    realTime.callsBetweenChecks = 1;
    startWindow(monotonicNanoseconds());
    realTime.lastCheck = realTime.windowStart;
}

void stopRealTime()
{
    if (realTime.granted) {
        setPolicy(false, 0);
    }
    realTime.granted = realTime.running = realTime.unthrottled = false;
}

RealTimeStatus realTimeStatus()
{
    return {realTime.memoryLocked, realTime.granted, realTime.priority, realTime.givenUp, realTime.unthrottled,
            realTime.processor};
}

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
        realTime.busyInWindow += monotonicNanoseconds() - realTime.busySince;
        const timespec until{static_cast<time_t>(wakeUp / nanosecondsPerSecond),
                             static_cast<long>(wakeUp % nanosecondsPerSecond)};
        // A signal ends the sleep early; the refresh serves a termination request.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            consoleRefresh();
        }
        realTime.busySince = monotonicNanoseconds();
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
