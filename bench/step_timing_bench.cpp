// Step timing on the real clock: the program's own line engine drives a long constant-speed X move
// into a port that time-stamps every rising X step edge, and the intervals between the edges are
// compared with their median (the steady interval of the move). With and without real-time
// scheduling, each beside the machine's own wake-up latency measured under the same load; with the
// kernel's real-time throttling turned off for a moment, where the programs keep real-time without
// a budget; and, for comparison, a bare busy wait under real-time scheduling that ignores the
// kernel's throttling. Last, the cost of one register read through ppdev and through direct I/O
// where a parallel port is there, and the bare cost of an ioctl the kernel refuses.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "motion/line_engine.h"
#include "platform/linux/parallel_port.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "platform/linux/real_time.h"
#include "platform/linux/step_stamps.h"
#include "ui/operator_keys.h"

namespace {

constexpr int64_t moveNanoseconds = 3'000'000'000;  // long enough for the throttling to show

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000 + now.tv_nsec;
}

// Median interval and the distribution of every interval's distance from it, in microseconds.
void reportIntervals(benchmark::State& state, const std::vector<int64_t>& stamps)
{
    std::vector<int64_t> intervals;
    for (std::size_t i = 1; i < stamps.size(); ++i) intervals.push_back(stamps[i] - stamps[i - 1]);
    if (intervals.empty()) {
        state.SkipWithError("no step edges recorded");
        return;
    }
    std::vector<int64_t> sorted = intervals;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int64_t median = sorted[sorted.size() / 2];
    std::vector<int64_t> deviations;
    long stalls = 0;
    for (int64_t interval : intervals) {
        deviations.push_back(interval > median ? interval - median : median - interval);
        if (interval - median > 1'000'000) ++stalls;
    }
    std::sort(deviations.begin(), deviations.end());
    const auto quantile = [&](double q) {
        return static_cast<double>(deviations[static_cast<std::size_t>(q * double(deviations.size() - 1))]) / 1000;
    };
    state.counters["steps"] = static_cast<double>(stamps.size());
    state.counters["median_us"] = static_cast<double>(median) / 1000;
    state.counters["dev_p50_us"] = quantile(0.5);
    state.counters["dev_p99_us"] = quantile(0.99);
    state.counters["dev_p999_us"] = quantile(0.999);
    state.counters["dev_max_us"] = static_cast<double>(deviations.back()) / 1000;
    state.counters["stalls_over_1ms"] = static_cast<double>(stalls);
}

void prepareMove(int32_t feedDelayUs, uint16_t pulseWidthFactor)
{
    program = &gravlinIdentity;
    operatorKeyCheck = checkOperatorKeys;
    setConfigDefaults();
    MachineConfig& config = machineConfig;
    config.cpuSpeedFactor = 200;  // what the real clock measures: one iteration per microsecond
    config.pulseWidthFactorX = config.pulseWidthFactorY = config.pulseWidthFactorZ = pulseWidthFactor;
    config.directionChangePauseUs = 0;
    for (AuxLineSettings& line : config.auxLines) line.delayAfterHighUs = line.delayAfterLowUs = 0;
    for (int32_t& delay : config.feedDelayUs) delay = feedDelayUs;
    config.rampMode = 0;
    findParallelPort(1);
    deriveConfigValues();
    resetOutputs();
}

// One X move of the given length from the home point, its step edges stamped.
const std::vector<int64_t>& stampedMove(int32_t steps)
{
    positionCounters.lastSignX = 1;
    startStepStamps(static_cast<std::size_t>(steps));
    moveLine(0, 0, 0, steps, 0, 0);
    return xStepStamps();
}

// The machine's own wake-up latency, measured the way cyclictest does: a loop that sleeps until
// the next of evenly spaced moments on the monotonic clock and notes how late it woke, normal or
// under the same real-time scheduling as the programs. Its p99 and worst, and the ratio of the
// steps' deviations to them.
constexpr int64_t latencyIntervalNs = 250'000;

void reportMachineLatency(benchmark::State& state, bool realTimeScheduled)
{
    sched_param parameter{};
    parameter.sched_priority = realTimeScheduled ? 20 : 0;
    sched_setscheduler(0, realTimeScheduled ? SCHED_FIFO : SCHED_OTHER, &parameter);
    std::vector<int64_t> late;
    late.reserve(static_cast<std::size_t>(moveNanoseconds / latencyIntervalNs) + 1);
    int64_t next = monotonicNanoseconds() + latencyIntervalNs;
    const int64_t end = next + moveNanoseconds;
    while (next < end) {
        const timespec until{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        const int64_t woke = monotonicNanoseconds();
        late.push_back(woke - next);
        next += latencyIntervalNs;
        // Like cyclictest, a wake-up later than the next moment skips the moments it missed.
        while (next < woke) next += latencyIntervalNs;
    }
    parameter.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER, &parameter);
    std::sort(late.begin(), late.end());
    const double p99 = static_cast<double>(late[static_cast<std::size_t>(0.99 * double(late.size() - 1))]) / 1000;
    const double worst = static_cast<double>(late.back()) / 1000;
    const long overOneMs = static_cast<long>(late.end() - std::upper_bound(late.begin(), late.end(), 1'000'000));
    state.counters["machine_p99_us"] = p99;
    state.counters["machine_max_us"] = worst;
    state.counters["machine_over_1ms"] = static_cast<double>(overOneMs);
    state.counters["ratio_p99"] = state.counters["dev_p99_us"].value / std::max(p99, 0.001);
    state.counters["ratio_max"] = state.counters["dev_max_us"].value / std::max(worst, 0.001);
}

// The moves of one case, then the machine's own latency under the same scheduling.
void measureSteps(benchmark::State& state, bool realTimeScheduled)
{
    const long givenUpBefore = realTimeStatus().givenUp;
    for (auto _ : state) {
        // A short move finds the interval, and so the length of a move of about three seconds.
        const std::vector<int64_t>& trial = stampedMove(2000);
        const int64_t interval = std::max<int64_t>(1, (trial.back() - trial.front()) / int64_t(trial.size() - 1));
        const auto steps = static_cast<int32_t>(std::clamp<int64_t>(moveNanoseconds / interval, 20000, 20'000'000));
        reportIntervals(state, stampedMove(steps));
    }
    state.counters["windows_given_up"] = static_cast<double>(realTimeStatus().givenUp - givenUpBefore);
    stopRealTime();
    reportMachineLatency(state, realTimeScheduled);
}

// args: feed delay (us), pulse width factor, real-time scheduling (0 or 1).
void stepInterval(benchmark::State& state)
{
    const auto feedDelay = static_cast<int32_t>(state.range(0));
    prepareMove(feedDelay, static_cast<uint16_t>(state.range(1)));
    if (state.range(2) != 0) {
        startRealTime();
        if (!realTimeStatus().scheduled) {
            state.SkipWithError("real-time scheduling is not allowed here");
            return;
        }
        if (realTimeStatus().unthrottled) {
            stopRealTime();
            state.SkipWithError("real-time throttling is off on this machine: the budget is not used");
            return;
        }
    }
    measureSteps(state, state.range(2) != 0);
}

// The real-time throttling turned off for the life of the object, and put back as it was, also
// when the benchmark is ended by a signal.
char throttlingBefore[32] = {};
std::size_t throttlingBeforeLength = 0;
constexpr const char* throttlingFile = "/proc/sys/kernel/sched_rt_runtime_us";

void putThrottlingBack()
{
    if (throttlingBeforeLength == 0) return;
    const int descriptor = open(throttlingFile, O_WRONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        if (write(descriptor, throttlingBefore, throttlingBeforeLength) < 0) {
            // Nothing more can be done here; the figure stays as the kernel has it.
        }
        close(descriptor);
    }
    throttlingBeforeLength = 0;
}

void onEndingSignal(int signalNumber)
{
    putThrottlingBack();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

bool turnThrottlingOff()
{
    const int descriptor = open(throttlingFile, O_RDWR | O_CLOEXEC);
    if (descriptor < 0) return false;
    const ssize_t length = read(descriptor, throttlingBefore, sizeof throttlingBefore - 1);
    if (length <= 0) {
        close(descriptor);
        return false;
    }
    throttlingBeforeLength = static_cast<std::size_t>(length);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(signalNumber, onEndingSignal);
    const bool off = pwrite(descriptor, "-1\n", 3, 0) == 3;
    close(descriptor);
    if (!off) putThrottlingBack();
    return off;
}

// A prepared machine: the real-time throttling turned off for this case alone, so the programs'
// real-time running keeps real-time throughout, with no budget; the setting is put back after.
void preparedStepInterval(benchmark::State& state)
{
    prepareMove(static_cast<int32_t>(state.range(0)), 0);
    if (!turnThrottlingOff()) {
        state.SkipWithError("the real-time throttling cannot be changed here (root only)");
        return;
    }
    startRealTime();
    const RealTimeStatus status = realTimeStatus();
    if (!status.scheduled || !status.unthrottled) {
        stopRealTime();
        putThrottlingBack();
        state.SkipWithError("real-time scheduling without throttling is not allowed here");
        return;
    }
    measureSteps(state, true);
    putThrottlingBack();
}

// The wait the real-time budget replaces: spinning on the clock all the time under real-time
// scheduling, one stamp per interval.
void bareRealTimeSpin(benchmark::State& state)
{
    const int64_t intervalNs = state.range(0) * 1000;
    sched_param parameter{};
    parameter.sched_priority = 20;
    if (sched_setscheduler(0, SCHED_FIFO, &parameter) != 0) {
        state.SkipWithError("real-time scheduling is not allowed here");
        return;
    }
    for (auto _ : state) {
        const auto steps = static_cast<std::size_t>(moveNanoseconds / intervalNs);
        std::vector<int64_t> stamps;
        stamps.reserve(steps);
        int64_t next = monotonicNanoseconds();
        for (std::size_t i = 0; i < steps; ++i) {
            while (monotonicNanoseconds() < next) {
            }
            stamps.push_back(monotonicNanoseconds());
            next += intervalNs;
        }
        reportIntervals(state, stamps);
    }
    parameter.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER, &parameter);
}

template <typename Access>
void measureAccess(benchmark::State& state, Access access)
{
    for (auto _ : state) benchmark::DoNotOptimize(access());
}

// A status register read through the program's own access, ppdev or direct: a read changes no
// output, so it is safe on a machine with drives attached.
void statusReadOnPort(benchmark::State& state)
{
    if (!std::filesystem::exists("/proc/sys/dev/parport/parport0/base-addr")) {
        state.SkipWithError("no parallel port listed in /proc/sys/dev/parport");
        return;
    }
    ParallelPortCalls calls = realParallelPortCalls();
    if (state.range(0) == 0) calls.allowPortIo = [](uint16_t) { return false; };
    useParallelPortCalls(calls);
    const uint16_t base = claimListedPort(1);
    const bool direct = claimedPortAccess() == RegisterAccess::directIo;
    if (direct != (state.range(0) == 1)) {
        releaseClaimedPort();
        state.SkipWithError("direct port I/O is not allowed to this process");
        return;
    }
    measureAccess(state, [base] { return claimedPortRead(static_cast<uint16_t>(base + 1)); });
    releaseClaimedPort();
}

// Only the system call: ppdev's status read request on a device that refuses it (ENOTTY).
void refusedIoctl(benchmark::State& state)
{
    const int descriptor = open("/dev/null", O_RDWR | O_CLOEXEC);
    unsigned char byte = 0;
    measureAccess(state, [&] { return ioctl(descriptor, PPRSTATUS, &byte); });
    close(descriptor);
}

}  // namespace

BENCHMARK(stepInterval)
    ->ArgsProduct({{0, 100, 1000}, {0, 5}, {0, 1}})
    ->ArgNames({"feed_us", "pulse", "rt"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(preparedStepInterval)
    ->ArgsProduct({{0, 100, 1000}})
    ->ArgNames({"feed_us"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareRealTimeSpin)->Arg(50)->ArgName("interval_us")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(statusReadOnPort)->Arg(0)->Arg(1)->ArgName("direct");
BENCHMARK(refusedIoctl);

BENCHMARK_MAIN();
