/*
 * Defines the one shared job state, helpers that zero its colors or offsets, and the blank-name
 * test.
 */
#include "plot/plot_job_state.h"

PlotJobState plotJob;

bool isBlankName(const std::string& name)
{
    return name.find_first_not_of(' ') == std::string::npos;
}

void clearLineColors()
{
    plotJob.lineColor = 0;
    plotJob.feedColor = 0;
}

void clearAdjustOffsets()
{
    plotJob.adjustOffsetX = 0;
    plotJob.adjustOffsetY = 0;
    plotJob.adjustOffsetZ = 0;
}
