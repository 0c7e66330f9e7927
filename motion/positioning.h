// Moves that serve positioning: backlash take-up and the tool axis moves.
#pragma once

#include <cstdint>

#include "config/axis.h"

// A target a relative move would push past the counter range stops at its edge.
int32_t offsetPosition(int32_t position, int64_t offset);
void takeUpBacklash(Axis axis, int32_t delta);
void moveToolAxis(int32_t delta);
