// The converter's travel optimization on large drawings: 100 000 short strokes scattered over a
// sheet, and 100 000 loose lines that join into 25 000 squares. The time includes joining,
// nearest-next and the 2-opt improvement within the limit the argument gives in tenths of a second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "import/stroke_order.h"

using namespace converter;

namespace {

Drawing scatteredStrokes(std::size_t count)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(0, 40), step(-0.2, 0.2);
    Drawing drawing;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = place(random), y = place(random);
        drawing.strokes.push_back({{{x, y, 0}, {x + step(random), y + step(random), 0}}, 1});
    }
    return drawing;
}

// Squares of 0.1 in on a grid, each side a stroke of its own, in a random order and direction.
Drawing looseSquares(std::size_t squares)
{
    std::mt19937 random(9);
    Drawing drawing;
    const std::size_t across = 160;
    for (std::size_t i = 0; i < squares; ++i) {
        const double x = 0.25 * static_cast<double>(i % across), y = 0.25 * static_cast<double>(i / across);
        const Point3 c[4] = {{x, y, 0}, {x + 0.1, y, 0}, {x + 0.1, y + 0.1, 0}, {x, y + 0.1, 0}};
        for (int k = 0; k < 4; ++k) {
            Stroke s{{c[k], c[(k + 1) % 4]}, 1};
            if (random() % 2) std::swap(s.points[0], s.points[1]);
            drawing.strokes.push_back(s);
        }
    }
    std::shuffle(drawing.strokes.begin(), drawing.strokes.end(), random);
    return drawing;
}

void optimize(benchmark::State& state, const Drawing& drawing, double seconds)
{
    TravelOptions options;
    options.timeLimitSeconds = seconds;
    double before = 0, after = 0, nearest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Drawing work = drawing, plain = drawing;
        state.ResumeTiming();
        optimizeTravel(work, options);
        state.PauseTiming();
        before = penUpTravel(drawing);
        after = penUpTravel(work);
        orderNearestNextReversing(plain);
        nearest = penUpTravel(plain);
        state.ResumeTiming();
    }
    state.counters["strokes"] = static_cast<double>(drawing.strokes.size());
    state.counters["travel_file_in"] = before;
    state.counters["travel_nearest_in"] = nearest;
    state.counters["travel_optimized_in"] = after;
}

void BM_ScatteredStrokes(benchmark::State& state)
{
    static const Drawing drawing = scatteredStrokes(100000);
    optimize(state, drawing, static_cast<double>(state.range(0)) / 10);
}
BENCHMARK(BM_ScatteredStrokes)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LooseSquares(benchmark::State& state)
{
    static const Drawing drawing = looseSquares(25000);
    optimize(state, drawing, static_cast<double>(state.range(0)) / 10);
}
BENCHMARK(BM_LooseSquares)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
