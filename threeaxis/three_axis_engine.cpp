/*
 * Carries out one straight three-axis move, with each axis's backlash dealt with before the line
 * is walked.
 */
#include "threeaxis/three_axis_engine.h"

#include "motion/line_engine.h"
#include "motion/position_counters.h"
#include "plot/plot_job_state.h"

void moveLineThreeAxis(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1)
{
    if (plotJob.abortRequested) return;
    if (positionCounters.counting) {
        // Widened first, because the difference of two int32_t ends can overflow 32 bits.
        takeUpBacklashOnReversal(Axis::X, int64_t{x1} - x0);
        takeUpBacklashOnReversal(Axis::Y, int64_t{y1} - y0);
        takeUpBacklashOnReversal(Axis::Z, int64_t{z1} - z0);
    }
    walkLine(x0, y0, z0, x1, y1, z1);
}
