/*
 * Holds the settings record and turns it into the values the motion code counts with. Defaults
 * come first, the settings file may overwrite them, and deriveConfigValues then copies the scales
 * to their working values and sets the position counters and aux levels from them. The inch and
 * step conversions read only the working scales, so a changed setting has no effect on them until
 * it is derived. The program identity must be set before any of this, as it picks the axis rules.
 */
#include "config/machine_config.h"

#include <cmath>
#include <limits>

#include "config/run_records.h"
#include "platform/program_identity.h"

MachineConfig machineConfig;

// GRAVLIN's Z home is tool up at count 0, whatever homePositionZ says.
double homePositionOf(Axis axis)
{
    const MachineConfig& c = machineConfig;
    return ofAxis(axis, c.homePositionX, c.homePositionY, program->threeAxis ? c.homePositionZ : 0.0);
}

// NaN is tested first because it would fail both range comparisons. The bounds are where rounding
// reaches the limits: 2147483646.5 rounds to 2147483647 and -2147483647.5 to -2147483648, so the
// cast below stays in range.
int32_t roundToSteps(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The file jobs round every coordinate of every record: no library call for it.
    if (value >= 2147483646.5) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483647.5) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(roundHalfAway(value));
}

void setConfigDefaults()
{
    MachineConfig& c = machineConfig;
    c = MachineConfig{};  // every field, the working values included, starts from 0

    c.stepsPerInchX = 1000;
    c.stepsPerInchY = 1000;
    // GRAVLIN's Z motor turns the other way round: it lifts the tool for positive counts.
    c.stepsPerInchZ = program->threeAxis ? 1000 : -1000;
    c.plotScale = 1.0;
    c.zToolTravel = 0.125;

    c.pulseWidthFactorX = c.pulseWidthFactorY = c.pulseWidthFactorZ = 2000;
    c.pulsesPerStep = 1;
    c.directionChangePauseUs = 10000;
    c.cpuSpeedFactor = 0;  // not measured yet
    c.parallelPort = 1;

    c.autoHomeUp = 2;
    c.homeRotationX = c.homeRotationY = c.homeRotationZ = 2;

    c.pauseColor = 15;

    c.auxCDEnabled = 0;
    // Outputs A to D get on colors 2 to 5 and off colors 6 to 9, so no color has two meanings.
    for (int line = auxA; line <= auxD; ++line) {
        AuxLineSettings& aux = c.auxLines[line];
        aux.defaultLevel = 0;
        aux.onColor = static_cast<uint8_t>(2 + line);
        aux.offColor = static_cast<uint8_t>(6 + line);
        aux.delayAfterHighUs = 100000;
        aux.delayAfterLowUs = 100000;
    }

    c.cAxisEnabled = 0;
    c.cAxisHomeSwitch = 2;
    c.cAxisPulseWidthFactor = 2000;
    c.cAxisStepsPerRev = 200;
    c.cAxisToleranceDeg = 0;
    c.showCAngle = 0;

    c.testAxis = 'X';
    c.startStopMultiplier = 1;
    c.startStopCycles = 5;
    c.stepsPerRevolution = 200;

    c.rampMode = 0;
    c.shortSegmentSteps = 100;
    c.shortSegmentStartDelayUs = 2000;
    c.shortSegmentStartIndex = 0;

    c.lastJogSteps = 1;

    resetRunRecords();
    // Comes last so that the scales, home position and idle levels set above reach the counters
    // and the port latch.
    deriveConfigValues();
}

// The angle test also covers MOLVEK, where deriveConfigValues leaves cDegreesPerStep at its
// default of 0.
bool cAxisInUse()
{
    // Without a positive count of steps per turn a step has no angle to count.
    const MachineConfig& c = machineConfig;
    return c.cAxisEnabled == 1 && c.cAxisStepsPerRev > 0 && c.cDegreesPerStep > 0;
}

// Overwrites the position counters, so a call discards the counted position; writeConfig makes
// such a call on each save.
void deriveConfigValues()
{
    MachineConfig& c = machineConfig;
    c.workingStepsPerInchX = c.stepsPerInchX;
    c.workingStepsPerInchY = c.stepsPerInchY;
    c.workingStepsPerInchZ = c.stepsPerInchZ;

    if (!program->threeAxis) {
        // With the defaults this is -1000 * 0.125 = -125 steps, negative because positive counts
        // lift the tool.
        c.zToolSteps = roundToSteps(c.workingStepsPerInchZ * c.zToolTravel);
        // No step angle without steps per turn (cAxisInUse then keeps the axis still).
        c.cDegreesPerStep = c.cAxisStepsPerRev == 0 ? 0 : 360 / c.cAxisStepsPerRev;
    }

    // Must follow the copies above: the home counters are computed with the working scales.
    resetPositionToHome();
    resetAuxLevels();
}

double workingStepsPerInch(Axis axis)
{
    const MachineConfig& c = machineConfig;
    return ofAxis(axis, c.workingStepsPerInchX, c.workingStepsPerInchY, c.workingStepsPerInchZ);
}

double inchesFromSteps(Axis axis, int32_t steps)
{
    return steps / workingStepsPerInch(axis);
}

int32_t stepsFromInches(Axis axis, double inches)
{
    return roundToSteps(inches * workingStepsPerInch(axis));
}

// With 1000 steps per inch and home at 2 in, a counter of 2500 gives 2.5 - 2 = 0.5 in.
double inchesFromHome(Axis axis, int32_t steps)
{
    return inchesFromSteps(axis, steps) - homePositionOf(axis);
}

// Changes the records only and drives no output; wanted and applied end up equal, so no level
// change is left outstanding.
void resetAuxLevels()
{
    for (int line = auxA; line <= auxD; ++line) {
        portLatch.auxWanted[line] = machineConfig.auxLines[line].defaultLevel;
        portLatch.auxApplied[line] = portLatch.auxWanted[line];
    }
}

// Counters and last targets get the same values and the signs go to 0, neither direction, so
// nothing of an earlier move carries over.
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

MotionState saveMotionState()
{
    const PositionCounters& p = positionCounters;
    const MachineConfig& c = machineConfig;
    // Filled by position, so the order must match the fields of MotionState; neighbours of the
    // same type could be swapped without a compile error.
    return MotionState{p.x, p.y, p.z,
                       p.lastTargetX, p.lastTargetY, p.lastTargetZ,
                       p.lastSignX, p.lastSignY, p.lastSignZ,
                       c.pulseWidthFactorX, c.pulseWidthFactorY, c.pulseWidthFactorZ,
                       plotJob.feedColor, plotJob.lineColor,
                       portLatch.directionLatch, portLatch.auxDataBits, portLatch.refreshPending,
                       p.counting, plotJob.toolIsDown, cAngle};
}

// Puts back each field saveMotionState took. A field added to MotionState has to be handled in
// both functions, or the interrupted move resumes with the jog's value.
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
