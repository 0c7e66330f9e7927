// The only code that emits step pulses: direction and aux lines, pulse widths, the switch chain
// wait and the operator's keys between direction setup and pulse.
#pragma once

#include <cstdint>

#include "config/axis.h"
#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_pins.h"
#include "machine/port_signals.h"
#include "platform/platform.h"

// The operator's keys during a move (pause, adjust, abort). The screens they open sit above the
// step generator, so the program installs the check at start-up; true when the operator aborted.
using OperatorKeyCheck = bool (*)();
extern OperatorKeyCheck operatorKeyCheck;

// Hands the waiting key to the installed check; a program that installed none stops here.
bool handOperatorKey();

inline void stepAxes(uint8_t dirX, uint8_t dirY, uint8_t dirZ, uint8_t stepX, uint8_t stepY, uint8_t stepZ);
uint8_t rememberedDirection(Axis axis);
uint8_t directionCode(Axis axis, int32_t delta);
void stepCAxis(uint8_t direction);
void waitForSwitchChain();

// ---- The parts of stepAxes, which is inline: the line engine calls it at every walk iteration ----

// Polls the pause and limit switch chain until it closes; after `pollsBeforeMessage` polls the
// operator is told why nothing moves. The second of two reads is the settled value. While the
// chain is open the terminal shows the message and a signal still ends the program.
void pollWhileSwitchChainOpen(uint16_t pollsBeforeMessage, const char* message);
extern const char* const stepWaitMessage;

// The first poll inline: the chain is closed at nearly every step.
inline void waitWhileSwitchChainOpen(uint16_t pollsBeforeMessage, const char* message)
{
    readStatusRegister();
    if ((readStatusRegister() & switchChainOpenBit) == 0) return;
    pollWhileSwitchChainOpen(pollsBeforeMessage, message);
}

// A pending refresh: the aux levels and the direction lines put out, the control register written,
// the aux delays and the direction change pause served. Returns the data byte written.
uint8_t refreshOutputs(uint8_t direction);

// Counters wrap instead of overflowing; a machine never gets near 2^31 steps.
inline void countStep(int32_t& counter, int32_t change)
{
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(change));
}

inline void stepAxes(uint8_t dirX, uint8_t dirY, uint8_t dirZ, uint8_t stepX, uint8_t stepY, uint8_t stepZ)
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
        lineByte = refreshOutputs(direction);
    } else {
        lineByte = direction | latch.auxDataBits;
        writeDataRegister(lineByte);
    }
    stepByte |= latch.auxDataBits;

    if (width > 0) busyLoop(width);  // direction setup time

    waitWhileSwitchChainOpen(65000, stepWaitMessage);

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
