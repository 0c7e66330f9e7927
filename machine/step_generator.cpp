/*
 * Drives the lines around a step: direction put out, switch chain closed, a waiting key served,
 * then the pulse. The C axis step runs this sequence itself, while the inline X, Y, Z step calls
 * in for its rarer parts. Both work on the shared port latch, which remembers the direction and
 * aux levels last put out and so decides when a pause or delay is due.
 */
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

const char* const stepWaitMessage = "<< Waiting: Servo motor error, or a limit or pause switch is open. >>";

void pollWhileSwitchChainOpen(uint16_t pollsBeforeMessage, const char* message)
{
    // The first poll, made inline by the caller, found the chain open and counted itself.
    uint16_t polls = 1;
    bool messageShown = false;
    for (;;) {
        serveConsoleWhileWaiting();
        readStatusRegister();
        const uint8_t status = readStatusRegister();
        // The count stops one past the limit, so the message is drawn once: with a limit of 10000
        // it appears on the 10000th pass of this loop, and the counter then stays at 10001.
        if (polls < pollsBeforeMessage) {
            ++polls;
        } else if (polls == pollsBeforeMessage) {
            showStatus(message);
            messageShown = true;
            ++polls;
        }
        if ((status & switchChainOpenBit) == 0) break;
    }
    if (messageShown) restoreScreen();
}

uint8_t refreshOutputs(uint8_t direction)
{
    const MachineConfig& config = machineConfig;
    PortLatch& latch = portLatch;
    // With X reversed and only B wanted high this gives 0x10 | 0x80 = 0x90, and 0x80 is kept for
    // the plain steps that follow.
    const uint8_t lineByte = static_cast<uint8_t>(direction | (latch.auxWanted[auxB] == 1 ? auxBitB : 0) |
                                                  (latch.auxWanted[auxA] == 1 ? auxBitA : 0));
    latch.auxDataBits = lineByte & auxDataMask;
    writeDataRegister(lineByte);
    writeControlRegister(wantedControlByte());
    applyAuxLevels(config.auxCDEnabled != 0 ? 4 : 2);
    // The new direction is already on the lines here, so the pause gives it time to settle before
    // the caller's pulse.
    if (direction != latch.directionLatch) {
        delayMicroseconds(config.directionChangePauseUs);
        latch.directionLatch = direction;
    }
    latch.refreshPending = false;
    return lineByte;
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
    // An axis that stays put keeps its line's level, so it causes no direction change pause.
    return rememberedDirection(axis);
}

void stepCAxis(uint8_t direction)
{
    const MachineConfig& config = machineConfig;
    PortLatch& latch = portLatch;
    if (!cAxisInUse()) return;

    const bool reverse = direction == 1;
    const uint8_t old = latch.directionLatch;
    // Only the C bits are replaced; the X, Y and Z direction lines keep their levels. From 0x90,
    // direction 0 gives 0x10, and the cleared 0x80 then calls for the pause.
    latch.directionLatch = static_cast<uint8_t>((old & ~(cStepBit | cDirectionBit)) | (reverse ? cDirectionBit : 0));
    writeDataRegister(latch.directionLatch);
    if ((old & cDirectionBit) != (latch.directionLatch & cDirectionBit)) {
        delayMicroseconds(config.directionChangePauseUs);
    }

    const int32_t width = config.cAxisPulseWidthFactor;
    if (width >= 0) busyLoop(static_cast<uint32_t>(width) + 1);

    waitForSwitchChain();

    // An abort leaves before the pulse and before the angle is counted, so the angle still matches
    // the holder.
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

    // With 0.9 degrees a step, direction 0 from 0 gives -0.9 and wraps to 359.1; direction 1 from
    // there lands near 360, above 359.55, and becomes 0.
    cAngle += reverse ? config.cDegreesPerStep : -config.cDegreesPerStep;
    if (cAngle < 0.0) {
        cAngle += 360.0;
    } else if (cAngle > 360.0) {
        cAngle -= 360.0;
    }
    // The angle moves in whole steps: within half a step of a full turn it is the home direction,
    // which the unwinding must not take for one more turn.
    if (cAngle > 360.0 - config.cDegreesPerStep / 2) cAngle = 0.0;
}

void waitForSwitchChain()
{
    waitWhileSwitchChainOpen(10000, "<< Waiting: A Limit switch or the pause switch is open. >>");
}
