// The parallel port's registers and the idle levels of all outputs.
#pragma once

#include <cstdint>

struct PortAddresses {
    uint16_t dataPort;
    uint16_t statusPort;
    uint16_t controlPort;
};
extern PortAddresses portAddresses;

// Looks up LPTn; a missing port ends the program with its message.
void findParallelPort(uint8_t n);
void resetOutputs();

void writeDataRegister(uint8_t value);
void writeControlRegister(uint8_t value);
uint8_t readStatusRegister();
