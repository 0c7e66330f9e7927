#include "machine/step_generator.h"

#include <cstdio>
#include <cstdlib>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_pins.h"
#include "machine/port_signals.h"
#include "machine/timing.h"
#include "platform/platform.h"
#include "screen/screen.h"

OperatorKeyCheck operatorKeyCheck = nullptr;

namespace {

// Counters wrap instead of overflowing; a machine never gets near 2^31 steps.
void countStep(int32_t& counter, int32_t change)
{
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(change));
}

// Polls the pause and limit switch chain until it closes; after `pollsBeforeMessage` polls the
// operator is told why nothing moves. The second of two reads is the settled value. While the
// chain is open the terminal shows the message and a signal still ends the program.
void waitWhileSwitchChainOpen(uint16_t pollsBeforeMessage, const char* message)
{
    uint16_t polls = 0;
    bool messageShown = false;
    for (;;) {
        readStatusRegister();
        const uint8_t status = readStatusRegister();
        if (polls < pollsBeforeMessage) {
            ++polls;
        } else if (polls == pollsBeforeMessage) {
            showStatus(message);
            messageShown = true;
            ++polls;
        }
        if ((status & switchChainOpenBit) == 0) break;
        serveConsoleWhileWaiting();
    }
    if (messageShown) restoreScreen();
}

// Serves the auxiliary outputs' settling delays for every line whose wanted level changed.
void applyAuxLevels(int lines)
{
    PortLatch& latch = portLatch;
    for (int line = 0; line < lines; ++line) {
        if (latch.auxWanted[line] > latch.auxApplied[line]) {
            delayMicroseconds(machineConfig.auxLines[line].delayAfterHighUs);
        } else if (latch.auxWanted[line] < latch.auxApplied[line]) {
            delayMicroseconds(machineConfig.auxLines[line].delayAfterLowUs);
        }
        latch.auxApplied[line] = latch.auxWanted[line];
    }
}

uint8_t wantedControlByte()
{
    const PortLatch& latch = portLatch;
    return controlByte(machineConfig.auxCDEnabled == 1, latch.auxWanted[auxC], latch.auxWanted[auxD]);
}

}  // namespace

void stepAxes(uint8_t dirX, uint8_t dirY, uint8_t dirZ, uint8_t stepX, uint8_t stepY, uint8_t stepZ)
{
    const MachineConfig& config = machineConfig;
    PortLatch& latch = portLatch;
    PositionCounters& counters = positionCounters;

    const bool minusX = dirX == 1, minusY = dirY == 1, minusZ = dirZ == 1;
    const bool moveX = stepX == 1, moveY = stepY == 1, moveZ = stepZ == 1;

    const uint8_t direction = static_cast<uint8_t>((minusX ? directionBit(Axis::X) : 0) |
                                                   (minusY ? directionBit(Axis::Y) : 0) |
                                                   (minusZ ? directionBit(Axis::Z) : 0));
    uint8_t stepByte = static_cast<uint8_t>(direction | (moveX ? stepBitX : 0) |
                                            (moveY ? stepBitY : 0) | (moveZ ? stepBitZ : 0));

    // Every axis stepping together gets the width of the slowest of them.
    uint16_t width = 0;
    if (moveZ) width = config.pulseWidthFactorZ;
    if (moveY && config.pulseWidthFactorY > width) width = config.pulseWidthFactorY;
    if (moveX && config.pulseWidthFactorX > width) width = config.pulseWidthFactorX;

    // The count follows the direction line, so counters and motors cannot disagree.
    // Steps made while counting is off (a backlash take-up) are tallied apart, so that a take-up
    // cut short is known.
    const bool counted = counters.counting;
    int32_t& countX = counted ? counters.x : counters.uncountedX;
    int32_t& countY = counted ? counters.y : counters.uncountedY;
    int32_t& countZ = counted ? counters.z : counters.uncountedZ;
    if (moveX) countStep(countX, minusX ? -1 : 1);
    if (moveY) countStep(countY, minusY ? -1 : 1);
    if (moveZ) countStep(countZ, minusZ ? -1 : 1);

    uint8_t lineByte;
    if (latch.refreshPending) {
        lineByte = static_cast<uint8_t>(direction | (latch.auxWanted[auxB] == 1 ? auxBitB : 0) |
                                        (latch.auxWanted[auxA] == 1 ? auxBitA : 0));
        latch.auxDataBits = lineByte & auxDataMask;
        stepByte |= latch.auxDataBits;
        writeDataRegister(lineByte);
        writeControlRegister(wantedControlByte());
        applyAuxLevels(config.auxCDEnabled != 0 ? 4 : 2);
        if (direction != latch.directionLatch) {
            delayMicroseconds(config.directionChangePauseUs);
            latch.directionLatch = direction;
        }
        latch.refreshPending = false;
    } else {
        lineByte = direction | latch.auxDataBits;
        writeDataRegister(lineByte);
        stepByte |= latch.auxDataBits;
    }

    if (width > 0) busyLoop(width);  // direction setup time

    waitWhileSwitchChainOpen(65000, "<< Waiting: Servo motor error, or a limit or pause switch is open. >>");

    if (keyWaiting() && handOperatorKey()) {
        if (moveX) countStep(countX, minusX ? 1 : -1);
        if (moveY) countStep(countY, minusY ? 1 : -1);
        if (moveZ) countStep(countZ, minusZ ? 1 : -1);
        return;
    }

    writeDataRegister(stepByte);
    if (width > 0) busyLoop(width);
    writeDataRegister(lineByte);

    const uint16_t pulses = static_cast<uint16_t>(config.pulsesPerStep);
    for (uint16_t extra = 1; extra < pulses; ++extra) {
        writeDataRegister(stepByte);
        writeDataRegister(lineByte);
    }
}

bool handOperatorKey()
{
    if (operatorKeyCheck == nullptr) {
        std::fputs("No operator key check installed before the first move.\n", stderr);
        std::abort();
    }
    return operatorKeyCheck();
}

uint8_t rememberedDirection(Axis axis)
{
    return (portLatch.directionLatch & directionBit(axis)) != 0 ? 1 : 0;
}

uint8_t directionCode(Axis axis, int32_t delta)
{
    if (delta > 0) return 0;
    if (delta < 0) return 1;
    return rememberedDirection(axis);
}

void stepCAxis(uint8_t direction)
{
    const MachineConfig& config = machineConfig;
    PortLatch& latch = portLatch;
    if (!cAxisInUse()) return;

    const bool reverse = direction == 1;
    const uint8_t old = latch.directionLatch;
    latch.directionLatch = static_cast<uint8_t>((old & ~(cStepBit | cDirectionBit)) | (reverse ? cDirectionBit : 0));
    writeDataRegister(latch.directionLatch);
    if ((old & cDirectionBit) != (latch.directionLatch & cDirectionBit)) {
        delayMicroseconds(config.directionChangePauseUs);
    }

    const int32_t width = config.cAxisPulseWidthFactor;
    if (width >= 0) busyLoop(static_cast<uint32_t>(width) + 1);

    waitForSwitchChain();

    if (keyWaiting() && handOperatorKey()) {
        writeDataRegister(latch.directionLatch);
        return;
    }

    const uint8_t stepByte = latch.directionLatch | cStepBit;
    if (config.pulsesPerStep == 1) {
        writeDataRegister(stepByte);
        if (width >= 0) busyLoop(static_cast<uint32_t>(width) + 1);
        writeDataRegister(latch.directionLatch);
    } else {
        for (int pulse = 0; pulse < config.pulsesPerStep; ++pulse) {
            writeDataRegister(stepByte);
            writeDataRegister(latch.directionLatch);
        }
    }

    cAngle += reverse ? config.cDegreesPerStep : -config.cDegreesPerStep;
    if (cAngle < 0.0) {
        cAngle += 360.0;
    } else if (cAngle > 360.0) {
        cAngle -= 360.0;
    }
}

void waitForSwitchChain()
{
    waitWhileSwitchChainOpen(10000, "<< Waiting: A Limit switch or the pause switch is open. >>");
}
