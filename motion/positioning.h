// Moves that serve positioning: backlash take-up and the tool axis moves.
#pragma once

#include <cstdint>

#include "machine/axis.h"

void takeUpBacklash(Axis axis, int32_t delta);
void moveToolAxis(int32_t delta);

// Position of an axis in inches from its counter, and back, by the working steps per inch.
double inchesFromSteps(Axis axis, int32_t steps);
int32_t stepsFromInches(Axis axis, double inches);
// Position of an axis in inches from the home point; GRAVLIN's tool axis has no home offset.
double inchesFromHome(Axis axis, int32_t steps);
