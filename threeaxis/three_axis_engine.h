// MOLVEK's line move: every axis, Z included, takes up its backlash when it reverses.
#pragma once

#include <cstdint>

void moveLineThreeAxis(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);
