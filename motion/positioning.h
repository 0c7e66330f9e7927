// Moves that serve positioning: backlash take-up and the tool axis moves.
#pragma once

#include <cstdint>

#include "config/axis.h"

// A target a relative move would push past the counter range stops at its edge.
int32_t offsetPosition(int32_t position, int64_t offset);
void takeUpBacklash(Axis axis, int32_t delta);
// One line move of one axis by the steps from where the counters stand (clamped to their range).
void moveAxisBy(Axis axis, int64_t steps);
// Moves one axis by the steps with counting off: the counters keep their value, and the steps
// made are tallied apart (uncountedStepsOf), also when a Ctrl-X cuts the move short.
void moveUncounted(Axis axis, int64_t steps);
int32_t uncountedStepsOf(Axis axis);
void moveToolAxis(int32_t delta);
