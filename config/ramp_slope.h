// The ramp slope: extra delay per step by its distance from the nearer segment end.
#pragma once

#include <cstdint>

constexpr int rampSlopeEntries = 10001;
// Entry 10000 - n is the delay n steps from an end point.
extern int32_t rampSlope[rampSlopeEntries];

void buildRampSlope(uint8_t mode);
