// Moves that serve positioning: backlash take-up and the tool axis moves.
#pragma once

#include <cstdint>

#include "config/axis.h"

void takeUpBacklash(Axis axis, int32_t delta);
void moveToolAxis(int32_t delta);
