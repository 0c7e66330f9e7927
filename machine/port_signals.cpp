/*
 * Finds the port's base address and puts the outputs at rest. The lookup has to come first, since
 * the register writes go through the addresses it stores. The reset writes the data and control
 * registers and sets the port latch to match, so the step generator starts from the levels that
 * are on the lines.
 */
#include "machine/port_signals.h"

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_pins.h"
#include "machine/timing.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

PortAddresses portAddresses;

void findParallelPort(uint8_t n)
{
    // The BIOS table has LPT1 to LPT3 only; any other number is as missing as an absent port.
    const uint16_t base = (n >= 1 && n <= 3) ? biosParallelPortBase(n) : 0;
    if (base == 0) {
        clearScreen();
        setCursor(1, 1);
        writeLine("Parallel port LPT" + formatInteger(n) + " not found. ");
        writeLine("Reinstall program and enter valid port number. ");
        writeLine("Press [Any-Key].");
        waitAnyKey();
        clearScreen();
        endProgram(0);
    }
    portAddresses.dataPort = base;
    portAddresses.statusPort = static_cast<uint16_t>(base + 1);
    portAddresses.controlPort = static_cast<uint16_t>(base + 2);
}

void resetOutputs()
{
    const MachineConfig& c = machineConfig;
    resetAuxLevels();

    const uint8_t data = idleDataByte(c);
    writeDataRegister(data);
    portLatch.directionLatch = data;
    portLatch.auxDataBits = data & auxDataMask;

    const uint8_t control =
        controlByte(c.auxCDEnabled == 1, c.auxLines[auxC].defaultLevel, c.auxLines[auxD].defaultLevel);
    writeControlRegister(control);
    // Sends the next X, Y, Z step through the full refresh, which serves the aux delays and the
    // direction change pause.
    portLatch.refreshPending = true;

    setIdlePortLevels(data, control);
    setCAxisOnPort(!program->threeAxis && cAxisInUse());
    delayMicroseconds(10000);  // drives and relays settle
}
