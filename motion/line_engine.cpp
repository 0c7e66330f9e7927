#include "motion/line_engine.h"

#include <cmath>

#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "machine/timing.h"
#include "motion/positioning.h"
#include "platform/program_identity.h"

namespace {

inline int32_t signOf(int64_t delta)
{
    return delta > 0 ? 1 : (delta < 0 ? -1 : 0);
}

int8_t& lastSignOf(Axis axis)
{
    PositionCounters& c = positionCounters;
    return *ofAxis(axis, &c.lastSignX, &c.lastSignY, &c.lastSignZ);
}

// Takes up the axis's backlash when the move of `delta` steps reverses it, and remembers the new
// direction.
void takeUpBacklashOnReversal(Axis axis, int64_t delta)
{
    if (delta == 0) return;
    const int32_t sign = signOf(delta);
    int8_t& lastSign = lastSignOf(axis);
    if (sign == lastSign) return;
    takeUpBacklash(axis, sign);
    lastSign = static_cast<int8_t>(sign);
}

// Everything after the backlash take-up: the segment start, the walk along the line at the feed
// and ramp delays, the last target and the landing step.
void walkLine(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1)
{
    const int64_t dX = int64_t{x1} - x0, dY = int64_t{y1} - y0, dZ = int64_t{z1} - z0;
    const double fX = static_cast<double>(dX), fY = static_cast<double>(dY), fZ = static_cast<double>(dZ);
    const double length = std::sqrt(fX * fX + fY * fY + fZ * fZ);
    double uX = 0.0, uY = 0.0, uZ = 0.0;
    if (length > 0.0) {
        uX = fX / length;
        uY = fY / length;
        uZ = fZ / length;
    }

    portLatch.refreshPending = true;
    const int32_t feedDelay = feedDelayOf(plotJob.feedColor);
    const bool ramping = machineConfig.rampMode != 0;
    RampBounds ramp{0.0, 0.0, 0};
    if (ramping) ramp = rampBoundsFor(length);

    const uint8_t cX = directionCode(Axis::X, signOf(dX));
    const uint8_t cY = directionCode(Axis::Y, signOf(dY));
    const uint8_t cZ = directionCode(Axis::Z, signOf(dZ));

    AxisWalk wX{std::fabs(uX), 0.5}, wY{std::fabs(uY), 0.5}, wZ{std::fabs(uZ), 0.5};
    double t = 0.0;
    do {
        const uint8_t sX = walkReaches(wX, t), sY = walkReaches(wY, t), sZ = walkReaches(wZ, t);
        stepAxes(cX, cY, cZ, sX, sY, sZ);
        if (feedDelay > 0) delayMicroseconds(feedDelay);
        if (ramping) {
            if (ramp.upEnd > t) {
                --ramp.index;
            } else if (ramp.downStart < t) {
                ++ramp.index;
            }
            if (ramp.index > 0) delayMicroseconds(rampSlope[ramp.index]);
        }
        if (plotJob.abortRequested) return;
        t += 1.0;
    } while (t < length);

    PositionCounters& counters = positionCounters;
    counters.lastTargetX = x1;
    counters.lastTargetY = y1;
    counters.lastTargetZ = z1;

    // The walk stops short of the end by at most one step per axis; one call makes it up.
    const int64_t eX = int64_t{x1} - counters.x, eY = int64_t{y1} - counters.y, eZ = int64_t{z1} - counters.z;
    portLatch.refreshPending = true;
    stepAxes(directionCode(Axis::X, signOf(eX)), directionCode(Axis::Y, signOf(eY)),
             directionCode(Axis::Z, signOf(eZ)), eX != 0, eY != 0, eZ != 0);
}

}  // namespace

int32_t feedDelayOf(int16_t color)
{
    if (color < 0 || color > 255) return 0;
    return machineConfig.feedDelayUs[color];
}

RampBounds rampBoundsFor(double length)
{
    const int64_t rounded = roundHalfAway(length);
    if (machineConfig.shortSegmentSteps > length) {
        const int64_t up = rounded / 2;
        return {static_cast<double>(up), static_cast<double>(rounded - up + 1),
                10000 - int64_t{machineConfig.shortSegmentStartIndex}};
    }
    if (length < 20000) {
        const int64_t up = rounded / 2;
        return {static_cast<double>(up), static_cast<double>(rounded - up + 1), 10000};
    }
    return {10000.0, static_cast<double>(rounded - 10000 + 1), 10000};
}

void moveLine(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1)
{
    if (plotJob.abortRequested) return;
    // Travel, tool moves and the way home are not drawing.
    noteJobMove(plotJob.feedColor == 255 ? int16_t{0} : plotJob.feedColor);
    if (positionCounters.counting) {
        takeUpBacklashOnReversal(Axis::X, int64_t{x1} - x0);
        takeUpBacklashOnReversal(Axis::Y, int64_t{y1} - y0);
        // GRAVLIN's Z only lifts the tool, so it has no backlash to take up; MOLVEK's Z does.
        if (program->threeAxis) takeUpBacklashOnReversal(Axis::Z, int64_t{z1} - z0);
    }
    walkLine(x0, y0, z0, x1, y1, z1);
}

