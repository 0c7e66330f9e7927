// How long delayMicroseconds really waits on the real clock, against what it was asked for.
#include <benchmark/benchmark.h>

#include <chrono>

#include "config/machine_config.h"
#include "machine/timing.h"

namespace {

void delayAccuracy(benchmark::State& state)
{
    // One busy-loop iteration is one microsecond on every clock, so the calibration gives 200.
    machineConfig.cpuSpeedFactor = 200;
    const auto asked = static_cast<int32_t>(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        delayMicroseconds(asked);
        const auto took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
        const double errorPct = (took.count() - asked) / asked * 100;
        worst = std::max(worst, errorPct < 0 ? -errorPct : errorPct);
        state.SetIterationTime(took.count() / 1e6);
    }
    state.counters["asked_us"] = static_cast<double>(asked);
    state.counters["worst_error_pct"] = worst;
}

}  // namespace

BENCHMARK(delayAccuracy)
    ->Arg(100)->Arg(200)->Arg(500)->Arg(999)->Arg(1000)->Arg(1400)->Arg(1600)->Arg(5000)
    ->Arg(10000)->Arg(33333)->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
