// The parallel port's registers and the idle levels of all outputs.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct PortAddresses {
    uint16_t dataPort;
    uint16_t statusPort;
    uint16_t controlPort;
};
extern PortAddresses portAddresses;

// Looks up LPTn; a missing port ends the program with its message.
void findParallelPort(uint8_t n);
void resetOutputs();

// Inline: a step makes three data writes and two status reads.
inline void writeDataRegister(uint8_t value) { portWrite(portAddresses.dataPort, value); }
inline void writeControlRegister(uint8_t value) { portWrite(portAddresses.controlPort, value); }
inline uint8_t readStatusRegister() { return portRead(portAddresses.statusPort); }
