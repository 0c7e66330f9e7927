// The one straight-line move of X, Y (and Z): backlash take-up, ramping, one step call per unit.
#pragma once

#include <cstdint>

#include "machine/axis.h"

void moveLine(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);

// The parts of a line move that both programs share; each program's moveLine chooses which axes
// take up backlash and then walks.
//
// Takes up the axis's backlash when the move of `delta` steps reverses it, and remembers the new
// direction.
void takeUpBacklashOnReversal(Axis axis, int64_t delta);
// Everything after the backlash take-up: the segment start, the walk along the line at the feed
// and ramp delays, the last target and the landing step.
void walkLine(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);
