#include "plot/c_axis.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/step_generator.h"
#include "motion/tool_moves.h"
#include "screen/screen.h"

namespace {

constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr uint8_t angleIncreases = 1;
constexpr uint8_t angleDecreases = 0;

struct CTurn {
    uint8_t direction;
    double degrees;
};

// The shorter way from cur to target; half a turn goes the decreasing way, but from 0 to 180.
CTurn shorterTurn(double cur, double target)
{
    if (target == cur) return {angleDecreases, 0};
    if (cur <= 180) {
        if (target > 180) {
            if (target - cur < 180) return {angleIncreases, target - cur};
            return {angleDecreases, 360 - target + cur};
        }
        if (target > cur) return {angleIncreases, target - cur};
        return {angleDecreases, cur - target};
    }
    if (target < 180) {
        if (cur - target > 180) return {angleIncreases, 360 - cur + target};
        return {angleDecreases, cur - target};
    }
    if (target > cur) return {angleIncreases, target - cur};
    return {angleDecreases, cur - target};
}

// Whole steps for a turn, to the nearest with a half step rounding down.
int64_t stepsFor(double degrees, double stepDegrees)
{
    if (!(degrees > stepDegrees / 2)) return 0;
    return static_cast<int64_t>(std::ceil(degrees / stepDegrees - 0.5));
}

void showCAngleLine(double angle)
{
    char text[32];
    std::snprintf(text, sizeof text, "C angle: %7.3f ", angle);
    writeAt(1, 17, text);
}

}  // namespace

double segmentAngle()
{
    const RawSegment& s = plotJob.rawSegment;
    const double dx = s.startX - s.endX;
    const double dy = s.startY - s.endY;
    const double a = dx != 0 ? std::atan(dy / dx) * degreesPerRadian : 90;
    double angle = 0;
    if (dx > 0 && dy > 0) {
        angle = 180 - a;
    } else if (dx < 0 && dy > 0) {
        angle = std::fabs(a);
    } else if (dx < 0 && dy < 0) {
        angle = 360 - a;
    } else if (dx > 0) {
        angle = 180 + std::fabs(a);
    } else if (dx == 0 && dy < 0) {
        angle = 270;
    } else if (dx == 0 && dy > 0) {
        angle = 90;
    }
    // A direction a hair below +X rounds up to a full turn, which is +X again.
    return angle < 360 ? angle : 0;
}

void turnCAxis()
{
    if (!cAxisInUse()) return;
    const double target = segmentAngle();
    const CTurn turn = shorterTurn(cAngle, target);
    const int64_t steps = stepsFor(turn.degrees, machineConfig.cDegreesPerStep);
    if (steps > 0) {
        bool lifted = false;
        if (turn.degrees > machineConfig.cAxisToleranceDeg && plotJob.toolIsDown) {
            toolUp();
            lifted = true;
        }
        for (int64_t step = 0; step < steps && !plotJob.abortRequested; ++step) stepCAxis(turn.direction);
        // After an abort the tool stays up, so that the return home finds it where it is.
        if (lifted && !plotJob.toolIsDown && !plotJob.abortRequested) toolDown();
    }
    if (machineConfig.showCAngle == 1) showCAngleLine(target);
}
