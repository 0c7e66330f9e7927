#include "motion/homing.h"

#include <cmath>
#include <cstdint>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_pins.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "motion/line_engine.h"
#include "motion/positioning.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

namespace {

constexpr uint8_t noHomeSwitch = 2;

// X reads inverted through the port.
bool switchClosed(Axis axis, uint8_t status)
{
    switch (axis) {
    case Axis::X: return (status & xHomeBit) != 0;
    case Axis::Y: return (status & yHomeBit) == 0;
    case Axis::Z: return (status & zHomeBit) == 0;
    }
    return false;
}

bool aborted()
{
    return plotJob.abortRequested;
}

// The C holder: off the switch, onto it, off again, then slowly onto it.
void homeCAxis()
{
    showStatus("Working: Homing c axis up to its home switch.");
    showRunHelp();
    while (!aborted() && cHomeSwitchClosed()) stepCAxis(1);
    delayMilliseconds(50);
    while (!aborted() && !cHomeSwitchClosed()) stepCAxis(0);
    delayMilliseconds(50);
    while (!aborted() && cHomeSwitchClosed()) stepCAxis(1);
    delayMilliseconds(100);
    while (!aborted() && !cHomeSwitchClosed()) {
        stepCAxis(0);
        delayMilliseconds(50);
    }
    restoreScreen();
    // Cut short, the holder is not at its switch: the counted angle still tells where it points.
    if (!aborted()) cAngle = 0;
}

struct HomingAxis {
    Axis axis;
    uint8_t rotation;
};

// Whether the axis steps in this pass, and with which direction code.
bool axisMoves(const HomingAxis& a, bool approach)
{
    return approach ? homeSwitchOpen(a.axis, a.rotation, false) : !homeSwitchOpen(a.axis, a.rotation, true);
}

uint8_t homingDirection(uint8_t rotation, bool approach)
{
    const uint8_t towardSwitch = rotation % 2;
    return approach ? towardSwitch : static_cast<uint8_t>(1 - towardSwitch);
}

// Passes of at most one step per axis until a pass moves nothing; false when aborted.
bool runHomingPhase(bool approach, bool slow)
{
    const HomingAxis x{Axis::X, machineConfig.homeRotationX};
    const HomingAxis y{Axis::Y, machineConfig.homeRotationY};
    const HomingAxis z{Axis::Z, machineConfig.homeRotationZ};
    bool anyMoved = true;
    while (anyMoved) {
        if (slow) delayMilliseconds(50);
        const bool moveX = axisMoves(x, approach);
        const bool moveY = axisMoves(y, approach);
        const bool moveZ = axisMoves(z, approach);
        // Z keeps its direction line unless it steps, since a tool relay may hang on it.
        const uint8_t dirZ = moveZ ? homingDirection(z.rotation, approach) : rememberedDirection(Axis::Z);
        stepAxes(homingDirection(x.rotation, approach), homingDirection(y.rotation, approach), dirZ, moveX,
                 moveY, moveZ);
        refreshOutputs();
        if (aborted()) return false;
        anyMoved = moveX || moveY || moveZ;
    }
    return true;
}

// The home point less the distance the operator jogged while adjusting.
int32_t homeTarget(Axis axis)
{
    const MachineConfig& m = machineConfig;
    return stepsFromInches(axis, ofAxis(axis, m.homePositionX - plotJob.adjustOffsetX,
                                        m.homePositionY - plotJob.adjustOffsetY,
                                        m.homePositionZ - plotJob.adjustOffsetZ));
}

}  // namespace

bool homeSwitchOpen(Axis axis, unsigned char rotation, bool valueIfNone)
{
    uint8_t status = readStatusRegister();
    if (rotation == noHomeSwitch) return valueIfNone;
    status = readStatusRegister();
    return !switchClosed(axis, status);
}

bool cHomeSwitchClosed()
{
    readStatusRegister();
    return (readStatusRegister() & cHomeBit) == 0;
}

void refreshOutputs()
{
    const PositionCounters& c = positionCounters;
    moveLine(c.x, c.y, c.z, c.x, c.y, c.z);
}

namespace {

void homeToSwitches()
{
    showTitleHeader();
    setCursor(1, 13);
    resetOutputs();
    clearLineColors();

    const bool noSwitches = machineConfig.homeRotationX == noHomeSwitch &&
                            machineConfig.homeRotationY == noHomeSwitch &&
                            machineConfig.homeRotationZ == noHomeSwitch;
    // A C axis that cannot step would never reach its switch: it is homed only when it can turn.
    if (!program->threeAxis && machineConfig.cAxisHomeSwitch == 1 && cAxisInUse()) {
        homeCAxis();
        if (aborted() || noSwitches) return;
    }
    if (noSwitches) {
        showStatus("Cannot HOME, x y z home switches set to mode 2=NONE, Press [Any-Key].");
        waitAnyKey();
        restoreScreen();
        return;
    }

    showStatus("Working: Homing up to home switches.");
    showRunHelp();
    if (!runHomingPhase(false, false)) return;
    delayMilliseconds(50);
    if (!runHomingPhase(true, false)) return;
    delayMilliseconds(50);
    if (!runHomingPhase(false, false)) return;
    delayMilliseconds(50);
    if (!runHomingPhase(true, true)) return;
    deriveConfigValues();
    restoreScreen();
}

}  // namespace

void homeAxes()
{
    // Its time is homing, also where it moves the line engine.
    const MachineTask before = noteMachineTask(MachineTask::homing);
    homeToSwitches();
    noteMachineTask(before);
}

bool atHomePoint()
{
    const PositionCounters& c = positionCounters;
    return c.x == homeTarget(Axis::X) && c.y == homeTarget(Axis::Y) && c.z == homeTarget(Axis::Z);
}

void returnToHome()
{
    plotJob.abortRequested = false;
    showStatus("Working: Going back to home point. ");
    clearLineColors();
    const PositionCounters& c = positionCounters;
    if (program->threeAxis) {
        // No tool to lift and no C axis. Z is an axis like X and Y: one straight line from where
        // the last move ended to the home height.
        moveLine(c.lastTargetX, c.lastTargetY, c.lastTargetZ, homeTarget(Axis::X), homeTarget(Axis::Y),
                 homeTarget(Axis::Z));
        restoreScreen();
        return;
    }
    toolUp();

    if (cAxisInUse() && cAngle != 0) {
        // Always unwound the decreasing way, even where the other way is shorter.
        const double halfStep = machineConfig.cDegreesPerStep / 2;
        while (std::fabs(cAngle) > halfStep && !aborted()) stepCAxis(0);
        // After an abort the angle stays as counted, so the holder keeps its place.
        if (!aborted()) cAngle = 0;
    }

    // Aimed only now: an adjust during the lift or the unwinding has grown the offsets.
    moveLine(c.x, c.y, c.z, homeTarget(Axis::X), homeTarget(Axis::Y),
             c.z - stepsFromInches(Axis::Z, plotJob.adjustOffsetZ));
    restoreScreen();
}
