/*
 * Declares the machine to be at its configured home: the home inches of each axis become motor
 * steps, which serve as both last target and current position. Signs return to 0, so no earlier
 * direction carries over.
 */
#include "motion/position_counters.h"

#include "config/machine_config.h"
#include "config/program_identity.h"
#include "motion/positioning.h"
#include "plot/plot_job_state.h"

PositionCounters positionCounters;

void resetPositionToHome()
{
    const MachineConfig& c = machineConfig;
    PositionCounters& p = positionCounters;
    if (!program->threeAxis) {
        plotJob.toolIsDown = false;
    }
    p.lastTargetX = stepsFromInches(Axis::X, c.homePositionX);
    p.lastTargetY = stepsFromInches(Axis::Y, c.homePositionY);
    // GRAVLIN's Z is the tool lift: its home is tool up, count 0.
    p.lastTargetZ = program->threeAxis ? stepsFromInches(Axis::Z, c.homePositionZ) : 0;
    p.x = p.lastTargetX;
    p.y = p.lastTargetY;
    p.z = p.lastTargetZ;
    p.lastSignX = p.lastSignY = p.lastSignZ = 0;
}
