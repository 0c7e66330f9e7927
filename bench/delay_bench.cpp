// How long delayMicroseconds really lasts on the real clock, against what it was asked for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "config/machine_config.h"
#include "machine/timing.h"
#include "platform/platform.h"

namespace {

// Runs wait once per iteration and reports how long it lasted against the asked microseconds.
template <typename Wait>
void measureWait(benchmark::State& state, int32_t asked, Wait wait)
{
    double totalUs = 0;
    double worstErrorPct = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        wait();
        const double tookUs =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(tookUs / 1e6);
        totalUs += tookUs;
        worstErrorPct = std::max(worstErrorPct, std::abs(tookUs - asked) / asked * 100);
    }
    const double meanUs = totalUs / static_cast<double>(state.iterations());
    state.counters["asked_us"] = asked;
    state.counters["mean_us"] = meanUs;
    state.counters["error_pct"] = (meanUs - asked) / asked * 100;
    state.counters["worst_error_pct"] = worstErrorPct;
}

void delayAccuracy(benchmark::State& state)
{
    // One busy-loop iteration lasts one microsecond on every clock, so the calibration gives 200.
    machineConfig.cpuSpeedFactor = 200;
    const auto asked = static_cast<int32_t>(state.range(0));
    measureWait(state, asked, [asked] { delayMicroseconds(asked); });
}

// The platform's own waits, without the delay arithmetic: the busy loop below a millisecond, the
// millisecond delay above.
void platformWaitAccuracy(benchmark::State& state)
{
    const auto asked = static_cast<int32_t>(state.range(0));
    measureWait(state, asked, [asked] {
        if (asked < 1000) {
            busyLoop(static_cast<uint32_t>(asked));
        } else {
            delayMilliseconds(static_cast<uint32_t>(asked / 1000));
        }
    });
}

}  // namespace

// 999 and 1000 are the two sides of the switch from busy-waiting to the millisecond delay; 1400
// and 1600 round the milliseconds down and up.
BENCHMARK(delayAccuracy)
    ->Arg(100)->Arg(200)->Arg(500)->Arg(999)->Arg(1000)->Arg(1400)->Arg(1600)->Arg(5000)
    ->Arg(10000)->Arg(33333)->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(platformWaitAccuracy)
    ->Arg(80)->Arg(100)->Arg(999)->Arg(1000)->Arg(10000)->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
