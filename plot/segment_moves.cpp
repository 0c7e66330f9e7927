#include "plot/segment_moves.h"

#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/line_colors.h"
#include "motion/line_engine.h"
#include "motion/tool_moves.h"
#include "plot/c_axis.h"

void plotSegment(int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    if (plotJob.lineColor == machineConfig.pauseColor) pauseForColor();
    applyLineColorActions();

    PositionCounters& counters = positionCounters;
    const bool tangentialTool = cAxisInUse();
    // With the tangential C axis and no tolerance every segment is lifted, so the knife turns free.
    const bool connected = startX == counters.lastTargetX && startY == counters.lastTargetY &&
                           (!tangentialTool || machineConfig.cAxisToleranceDeg != 0);
    if (connected) {
        if (tangentialTool) turnCAxis();
        toolDown();
    } else {
        toolUp();
        plotJob.feedColor = 0;
        moveLine(counters.lastTargetX, counters.lastTargetY, counters.z, startX, startY, counters.z);
        if (tangentialTool) turnCAxis();
        if (!plotJob.toolIsDown && !plotJob.abortRequested) lowerTool();
        // Asked even after an abort, so that the operator is told to keep the tool up.
        promptManualZ();
    }
    plotJob.feedColor = plotJob.lineColor;
    moveLine(startX, startY, counters.z, endX, endY, counters.z);
}
