// The parallel port's registers, the output image that every step merges into its writes, and the
// idle levels of all outputs.
#pragma once

#include <cstdint>

struct PortAddresses {
    uint16_t dataPort;
    uint16_t statusPort;
    uint16_t controlPort;
};
extern PortAddresses portAddresses;

struct PortLatch {
    uint8_t directionLatch;  // data byte put out at the last reset or refresh (bit 7: C direction)
    uint8_t auxDataBits;     // aux A (bit 3) and aux B (bit 7) levels
    bool refreshPending;     // the next step call re-puts the aux outputs and direction lines
    uint8_t auxWanted[4];    // A to D
    uint8_t auxApplied[4];   // A to D, levels whose delay has been served
};
extern PortLatch portLatch;

// Looks up LPTn; a missing port ends the program with its message.
void findParallelPort(uint8_t n);
void resetAuxLevels();
void resetOutputs();

void writeDataRegister(uint8_t value);
void writeControlRegister(uint8_t value);
uint8_t readStatusRegister();
