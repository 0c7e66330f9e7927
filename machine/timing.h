// Microsecond waits scaled by the measured CPU speed factor, and its measurement.
#pragma once

#include <cstdint>

void delayMicroseconds(int32_t us);
// The microseconds delayMicroseconds(us) takes (one busy-loop iteration is one microsecond).
uint64_t delayMicrosecondsCost(int32_t us);
void measureCpuSpeed();
void countLoopsPerClockTick();
