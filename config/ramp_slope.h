// The ramp slope: extra delay per step by its distance from the nearer segment end.
#pragma once

#include <cstdint>

constexpr int rampSlopeEntries = 10001;
// Entry 10000 - n is the delay n steps from an end point.
extern int32_t rampSlope[rampSlopeEntries];

// Rebuilds the table for ramp mode 1 to 10 (presets) or 11 (the operator's points), stores the
// points used into rampPoints and recomputes shortSegmentStartIndex; any other mode leaves it 0.
void buildRampSlope(uint8_t mode);

// Fills the table along the line from point (s1 steps, d1 us) to (s2, d2), one unit of the mixed
// steps-and-microseconds length per sample; the last sample that rounds to an entry wins.
// Step counts must lie within 0 to 10000.
void fillSlopeSegment(int32_t s1, int32_t d1, int32_t s2, int32_t d2);
