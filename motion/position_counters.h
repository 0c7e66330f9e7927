// Where the machine is, in motor steps, and how steps relate to inches and the home point.
#pragma once

#include <cstdint>

struct PositionCounters {
    int32_t x, y, z;
    bool counting;  // off only while a backlash take-up runs
    int32_t lastTargetX, lastTargetY, lastTargetZ;
    int8_t lastSignX, lastSignY, lastSignZ;  // -1, 0 (none since reset) or +1; lastSignZ: MOLVEK
};
extern PositionCounters positionCounters;

// Declares the current position the home point.
void resetPositionToHome();
