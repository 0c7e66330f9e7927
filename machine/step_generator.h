// The only code that emits step pulses: direction and aux lines, pulse widths, the switch chain
// wait and the operator's keys between direction setup and pulse.
#pragma once

#include <cstdint>

#include "machine/axis.h"

// Angle of the tangential C axis in degrees, 0 to 360 (GRAVLIN).
extern double cAngle;

void stepAxes(uint8_t dirX, uint8_t dirY, uint8_t dirZ, uint8_t stepX, uint8_t stepY, uint8_t stepZ);
uint8_t rememberedDirection(Axis axis);
uint8_t directionCode(Axis axis, int32_t delta);
void stepCAxis(uint8_t direction);
void waitForSwitchChain();
