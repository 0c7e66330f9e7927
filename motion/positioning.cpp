/*
 * Turns relative step counts on one axis into absolute line moves that start where the shared
 * counters stand. Backlash take-up runs through the same line move as other steps, but with the
 * counting flag switched off around it. A tool move either switches the direction line or runs a Z
 * line at the tool's own delay.
 */
#include "motion/positioning.h"

#include <cstdint>
#include <limits>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "machine/timing.h"
#include "motion/line_engine.h"
#include "platform/program_identity.h"

namespace {

double backlashOf(Axis axis)
{
    const MachineConfig& c = machineConfig;
    return ofAxis(axis, c.backlashX, c.backlashY, c.backlashZ);
}

}  // namespace

int32_t offsetPosition(int32_t position, int64_t offset)
{
    // In 32 bits this sum could wrap to the far side: 2147483000 + 1000 gives 2147484000 here,
    // which the next line holds at 2147483647.
    const int64_t target = int64_t{position} + offset;
    if (target > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (target < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(target);
}

void takeUpBacklash(Axis axis, int32_t delta)
{
    if (delta == 0) return;
    int64_t backlash = roundToSteps(backlashOf(axis) * workingStepsPerInch(axis));
    // The rounded backlash takes the sign whose direction code matches that of delta: if the codes
    // differ, 12 steps become -12.
    if (directionCode(axis, static_cast<int32_t>(backlash)) != directionCode(axis, delta)) backlash = -backlash;
    moveUncounted(axis, backlash);
}

void moveAxisBy(Axis axis, int64_t steps)
{
    const PositionCounters& p = positionCounters;
    // The other two axes get equal start and end values, so the line moves the chosen axis alone.
    moveLine(p.x, p.y, p.z, axis == Axis::X ? offsetPosition(p.x, steps) : p.x,
             axis == Axis::Y ? offsetPosition(p.y, steps) : p.y, axis == Axis::Z ? offsetPosition(p.z, steps) : p.z);
}

void moveUncounted(Axis axis, int64_t steps)
{
    PositionCounters& counters = positionCounters;
    // Counting is off, so this move neither changes the counters nor takes up backlash itself.
    counters.counting = false;
    moveAxisBy(axis, steps);
    counters.counting = true;
}

int32_t uncountedStepsOf(Axis axis)
{
    const PositionCounters& c = positionCounters;
    return ofAxis(axis, c.uncountedX, c.uncountedY, c.uncountedZ);
}

void moveToolAxis(int32_t delta)
{
    PlotJobState& job = plotJob;
    MachineConfig& config = machineConfig;
    if (job.abortRequested) return;
    const uint8_t code = directionCode(Axis::Z, delta);
    const int32_t toolDelay = code == 0 ? config.zToolDelayCwUs : config.zToolDelayCcwUs;

    if (config.manualZ == 1) {
        // The Z direction line switches the tool device; nothing is stepped or counted.
        portLatch.refreshPending = true;
        stepAxes(rememberedDirection(Axis::X), rememberedDirection(Axis::Y), code, 0, 0, 0);
        delayMicroseconds(toolDelay);
        return;
    }

    // The tool delay reaches the line move through table entry 255, selected as the feed color for
    // this move only. The job's color is put back afterwards, while entry 255 keeps the tool
    // delay.
    const int16_t keptColor = job.feedColor;
    job.feedColor = 255;
    config.feedDelayUs[255] = toolDelay;
    moveAxisBy(Axis::Z, delta);
    job.feedColor = keptColor;
}
