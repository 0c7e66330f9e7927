/*
 * Holds the one instance of each shared run record and puts them back to a fresh run together with
 * the ramp slope and the saved screen.
 */
#include "config/run_records.h"

#include <algorithm>
#include <iterator>

#include "config/ramp_slope.h"
#include "screen/screen.h"

PortLatch portLatch;
PositionCounters positionCounters;
PlotJobState plotJob;
double cAngle = 0.0;

void resetRunRecords()
{
    // Assigning a fresh value zeroes the whole record, so the flag that must start true is set
    // after it.
    portLatch = PortLatch{};
    portLatch.refreshPending = true;
    positionCounters = PositionCounters{};
    positionCounters.counting = true;
    plotJob = PlotJobState{};
    cAngle = 0;
    std::fill(std::begin(rampSlope), std::end(rampSlope), 0);
    clearSavedScreen();
}

bool isBlankName(const std::string& name)
{
    // An empty name counts as blank too; a tab does not.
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
