#include "config/ramp_slope.h"

#include <algorithm>
#include <cmath>

#include "config/machine_config.h"

int32_t rampSlope[rampSlopeEntries];

namespace {

constexpr int rampPointCount = 9;
constexpr int32_t maxRampSteps = rampSlopeEntries - 1;

// Slopes of ramp modes 1 (fast) to 10 (slow): (steps from the end point, delay in us).
constexpr RampPoint presetSlopes[10][rampPointCount] = {
    {{0, 6000}, {16, 1600}, {32, 1200}, {64, 950}, {200, 700}, {512, 450}, {1024, 280}, {2048, 150}, {4096, 0}},
    {{0, 8000}, {16, 1800}, {32, 1400}, {64, 1100}, {200, 720}, {512, 600}, {1024, 400}, {2048, 200}, {4096, 0}},
    {{0, 10000}, {16, 2000}, {32, 1500}, {64, 1200}, {200, 750}, {512, 600}, {1024, 400}, {2048, 200}, {4096, 0}},
    {{0, 10000}, {18, 2000}, {35, 1500}, {75, 1100}, {200, 800}, {600, 600}, {1200, 400}, {2500, 200}, {5000, 0}},
    {{0, 10000}, {20, 2000}, {40, 1500}, {80, 1100}, {250, 800}, {800, 600}, {1600, 400}, {3200, 200}, {6000, 0}},
    {{0, 12000}, {20, 2200}, {40, 1800}, {80, 1400}, {250, 1000}, {800, 800}, {1600, 600}, {3200, 400}, {8000, 0}},
    {{0, 14000}, {20, 2500}, {40, 2000}, {80, 1600}, {250, 1100}, {800, 900}, {1600, 750}, {3500, 500}, {9000, 0}},
    {{0, 15000}, {25, 2500}, {50, 2000}, {100, 1600}, {300, 1100}, {1000, 900}, {1800, 750}, {3600, 500}, {9999, 0}},
    {{0, 16000}, {30, 2500}, {60, 2000}, {120, 1600}, {350, 1100}, {1100, 900}, {2000, 750}, {3800, 500}, {9999, 0}},
    {{0, 20000}, {30, 3000}, {60, 2500}, {120, 1800}, {350, 1200}, {1100, 950}, {2500, 750}, {4000, 500}, {9999, 0}},
};

// The distance n from an end point at which the slope first falls to the short segment start
// delay; 0 when no entry does.
uint16_t findShortSegmentStartIndex()
{
    uint16_t n = 0;
    for (int index = maxRampSteps; index >= 0; --index) {
        if (rampSlope[index] <= machineConfig.shortSegmentStartDelayUs) return n;
        ++n;
    }
    return 0;
}

}  // namespace

void fillSlopeSegment(int32_t s1, int32_t d1, int32_t s2, int32_t d2)
{
    const int32_t i1 = maxRampSteps - s1;
    const int32_t i2 = maxRampSteps - s2;
    const double di = i2 - i1;
    // Wider than the delays, so hand-edited extremes cannot overflow the difference.
    const double dd = static_cast<double>(static_cast<int64_t>(d2) - d1);
    const double length = std::sqrt(di * di + dd * dd);
    const double ui = length == 0 ? 0 : di / length;
    const double ud = length == 0 ? 0 : dd / length;
    // The walk samples t = 0, 1, ... while t < length (at least once) and writes sample t to entry
    // round(ui * t) + i1. The entries come in runs of samples, and only a run's last write stays,
    // so only that one is made: hand-edited delays of millions of microseconds would otherwise
    // take as many samples, while no segment has more than 10001 entries.
    const double lastSample = length <= 1 ? 0 : std::ceil(length) - 1;
    const auto entryOffset = [ui](double t) { return roundToSteps(ui * t); };
    for (double t = 0; t <= lastSample; t += 1) {
        const int32_t offset = entryOffset(t);
        // Jump to about where this run ends, then step to its exact last sample.
        const double runStart = t;
        if (ui != 0) t = std::max(t, std::min(lastSample, std::floor((std::fabs(offset) + 0.5) / std::fabs(ui)) - 1));
        else t = lastSample;
        while (t > runStart && entryOffset(t) != offset) t -= 1;
        while (t < lastSample && entryOffset(t + 1) == offset) t += 1;
        rampSlope[offset + i1] = roundToSteps(ud * t) + d1;
    }
}

void buildRampSlope(uint8_t mode)
{
    std::fill(std::begin(rampSlope), std::end(rampSlope), 0);
    if (mode >= 1 && mode <= 11) {
        RampPoint points[rampPointCount];
        const RampPoint* source = mode == 11 ? machineConfig.rampPoints : presetSlopes[mode - 1];
        // Step counts from a hand-edited file are clipped so no point lies outside the table.
        for (int i = 0; i < rampPointCount; ++i)
            points[i] = {std::clamp(source[i].steps, 0, maxRampSteps), source[i].delayUs};
        for (int i = 0; i + 1 < rampPointCount; ++i)
            fillSlopeSegment(points[i].steps, points[i].delayUs, points[i + 1].steps, points[i + 1].delayUs);
        std::copy(std::begin(points), std::end(points), machineConfig.rampPoints);
    }
    machineConfig.shortSegmentStartIndex = findShortSegmentStartIndex();
}
