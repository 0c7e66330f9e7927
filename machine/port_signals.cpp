#include "machine/port_signals.h"

#include "config/machine_config.h"
#include "machine/timing.h"
#include "platform/platform.h"
#include "ui/screen.h"

PortAddresses portAddresses;
PortLatch portLatch;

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

void resetAuxLevels()
{
    for (int line = auxA; line <= auxD; ++line) {
        portLatch.auxWanted[line] = machineConfig.auxLines[line].defaultLevel;
        portLatch.auxApplied[line] = portLatch.auxWanted[line];
    }
}

void resetOutputs()
{
    const MachineConfig& c = machineConfig;
    resetAuxLevels();

    // Step lines low, X and Y direction low, Z direction and aux A, B at their idle levels.
    const uint8_t data = static_cast<uint8_t>(c.auxLines[auxA].defaultLevel * 8 + c.zDirDefaultLevel * 64 +
                                              c.auxLines[auxB].defaultLevel * 128);
    writeDataRegister(data);
    portLatch.directionLatch = data;
    portLatch.auxDataBits = data & 0x88;

    // Bit 3 always set; bit 0 is inverted by the port, so C arrives on pin 1 as written.
    const uint8_t control =
        c.auxCDEnabled == 1
            ? static_cast<uint8_t>(8 + 4 * c.auxLines[auxD].defaultLevel + (1 - c.auxLines[auxC].defaultLevel))
            : uint8_t{12};
    writeControlRegister(control);
    portLatch.refreshPending = true;

    setIdlePortLevels(data, control);
    delayMicroseconds(10000);  // drives and relays settle
}

void writeDataRegister(uint8_t value)
{
    portWrite(portAddresses.dataPort, value);
}

void writeControlRegister(uint8_t value)
{
    portWrite(portAddresses.controlPort, value);
}

uint8_t readStatusRegister()
{
    return portRead(portAddresses.statusPort);
}
