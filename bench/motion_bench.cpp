// Long line moves on the simulated port with every delay and pulse width at zero: what the motion
// code itself costs per motor step and per walk iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion/line_engine.h"
#include "platform/program_identity.h"
#include "tests/support/test_platform.h"
#include "tests/support/fresh_system.h"

namespace {

// Moves back and forth by (dx, dy, dz) from the home point, so the counters stay bounded.
void runMoves(benchmark::State& state, const ProgramIdentity& identity, int32_t dx, int32_t dy, int32_t dz)
{
    startWithoutWaits(identity);
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
    const int64_t iterationsPerMove = static_cast<int64_t>(std::ceil(length));
    const int64_t stepsPerMove = int64_t{std::abs(dx)} + std::abs(dy) + std::abs(dz);
    int32_t sign = 1;
    for (auto _ : state) {
        const PositionCounters& c = positionCounters;
        moveLine(c.x, c.y, c.z, c.x + sign * dx, c.y + sign * dy, c.z + sign * dz);
        sign = -sign;
    }
    const double moves = static_cast<double>(state.iterations());
    state.counters["steps"] = benchmark::Counter(moves * double(stepsPerMove), benchmark::Counter::kIsRate);
    state.counters["walk_iterations"] =
        benchmark::Counter(moves * double(iterationsPerMove), benchmark::Counter::kIsRate);
}

void oneAxis(benchmark::State& state) { runMoves(state, gravlinIdentity, 100000, 0, 0); }
void diagonal(benchmark::State& state) { runMoves(state, gravlinIdentity, 100000, 100000, 0); }
void threeAxis(benchmark::State& state) { runMoves(state, molvekIdentity, 100000, 60000, 30000); }

// One move of a given X length, for instruction counts: two lengths, the difference per iteration.
void fixedMove(benchmark::State& state)
{
    const int32_t length = static_cast<int32_t>(state.range(0));
    startWithoutWaits(gravlinIdentity);
    positionCounters.lastSignX = 1;
    for (auto _ : state) moveLine(0, 0, 0, length, 0, 0);
}

}  // namespace

BENCHMARK(oneAxis)->Unit(benchmark::kMillisecond);
BENCHMARK(diagonal)->Unit(benchmark::kMillisecond);
BENCHMARK(threeAxis)->Unit(benchmark::kMillisecond);
BENCHMARK(fixedMove)->Arg(10000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
