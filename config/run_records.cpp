#include "config/run_records.h"

#include <algorithm>
#include <iterator>

#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

PortLatch portLatch;
PositionCounters positionCounters;
PlotJobState plotJob;
double cAngle = 0.0;

void resetRunRecords()
{
    portLatch = PortLatch{};
    portLatch.refreshPending = true;
    positionCounters = PositionCounters{};
    positionCounters.counting = true;
    plotJob = PlotJobState{};
    cAngle = 0;
    std::fill(std::begin(rampSlope), std::end(rampSlope), 0);
    clearSavedScreen();
}

void resetAuxLevels()
{
    for (int line = auxA; line <= auxD; ++line) {
        portLatch.auxWanted[line] = machineConfig.auxLines[line].defaultLevel;
        portLatch.auxApplied[line] = portLatch.auxWanted[line];
    }
}

void resetPositionToHome()
{
    PositionCounters& p = positionCounters;
    if (!program->threeAxis) {
        plotJob.toolIsDown = false;
    }
    p.lastTargetX = stepsFromInches(Axis::X, homePositionOf(Axis::X));
    p.lastTargetY = stepsFromInches(Axis::Y, homePositionOf(Axis::Y));
    p.lastTargetZ = stepsFromInches(Axis::Z, homePositionOf(Axis::Z));
    p.x = p.lastTargetX;
    p.y = p.lastTargetY;
    p.z = p.lastTargetZ;
    p.lastSignX = p.lastSignY = p.lastSignZ = 0;
}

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

MotionState saveMotionState()
{
    const PositionCounters& p = positionCounters;
    const MachineConfig& c = machineConfig;
    return MotionState{p.x, p.y, p.z,
                       p.lastTargetX, p.lastTargetY, p.lastTargetZ,
                       p.lastSignX, p.lastSignY, p.lastSignZ,
                       c.pulseWidthFactorX, c.pulseWidthFactorY, c.pulseWidthFactorZ,
                       plotJob.feedColor, plotJob.lineColor,
                       portLatch.directionLatch, portLatch.auxDataBits, portLatch.refreshPending,
                       p.counting, plotJob.toolIsDown, cAngle};
}

void restoreMotionState(const MotionState& s)
{
    PositionCounters& p = positionCounters;
    MachineConfig& c = machineConfig;
    p.x = s.x;
    p.y = s.y;
    p.z = s.z;
    p.lastTargetX = s.lastTargetX;
    p.lastTargetY = s.lastTargetY;
    p.lastTargetZ = s.lastTargetZ;
    p.lastSignX = s.lastSignX;
    p.lastSignY = s.lastSignY;
    p.lastSignZ = s.lastSignZ;
    c.pulseWidthFactorX = s.pulseWidthFactorX;
    c.pulseWidthFactorY = s.pulseWidthFactorY;
    c.pulseWidthFactorZ = s.pulseWidthFactorZ;
    plotJob.feedColor = s.feedColor;
    plotJob.lineColor = s.lineColor;
    portLatch.directionLatch = s.directionLatch;
    portLatch.auxDataBits = s.auxDataBits;
    portLatch.refreshPending = s.refreshPending;
    p.counting = s.counting;
    plotJob.toolIsDown = s.toolIsDown;
    cAngle = s.cAngle;
}
