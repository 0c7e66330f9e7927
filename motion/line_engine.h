// The one straight-line move of X, Y and Z: backlash take-up on a reversal (X and Y; Z too in
// MOLVEK), ramping, one step call per unit of length.
#pragma once

#include <cstdint>

void moveLine(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);
