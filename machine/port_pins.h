// What every bit of the parallel port's registers means: the one pin map that the step generator,
// the output reset and the switch reads share.
#pragma once

#include <cstdint>

#include "config/axis.h"
#include "config/machine_config.h"

// Data register: step lines, direction lines, aux outputs A and B. The C axis borrows A for its
// step line and B for its direction line.
constexpr uint8_t stepBitX = 0x01, stepBitY = 0x02, stepBitZ = 0x04;
constexpr uint8_t auxBitA = 0x08, auxBitB = 0x80;
constexpr uint8_t auxDataMask = auxBitA | auxBitB;
constexpr uint8_t cStepBit = auxBitA, cDirectionBit = auxBitB;

// Direction line of X (bit 4), Y (bit 5) or Z (bit 6); high moves toward decreasing counts.
constexpr uint8_t directionBit(Axis axis)
{
    return static_cast<uint8_t>(0x10 << static_cast<int>(axis));
}

// Status register: the pause and limit switch chain, and the home switches (X reads inverted).
constexpr uint8_t switchChainOpenBit = 0x40;
constexpr uint8_t xHomeBit = 0x80, yHomeBit = 0x20, zHomeBit = 0x10, cHomeBit = 0x08;

// The data byte at rest: step lines low, X and Y direction low, Z direction and aux A, B at their
// idle levels.
inline uint8_t idleDataByte(const MachineConfig& c)
{
    return static_cast<uint8_t>(c.auxLines[auxA].defaultLevel * auxBitA + c.zDirDefaultLevel * directionBit(Axis::Z) +
                                c.auxLines[auxB].defaultLevel * auxBitB);
}

// Control register for outputs C and D at the given levels: bit 3 always set, bit 2 drives D,
// bit 0 is inverted by the port so C arrives on pin 1 as written. Without C and D as outputs both
// control lines feed the switch pull-ups.
inline uint8_t controlByte(bool auxCDEnabled, uint8_t levelC, uint8_t levelD)
{
    if (!auxCDEnabled) return 12;
    return static_cast<uint8_t>(8 + 4 * levelD + (1 - levelC));
}
