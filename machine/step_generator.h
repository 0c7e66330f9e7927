// The only code that emits step pulses: direction and aux lines, pulse widths, the switch chain
// wait and the operator's keys between direction setup and pulse.
#pragma once

#include <cstdint>

#include "config/axis.h"

// The operator's keys during a move (pause, adjust, abort). The screens they open sit above the
// step generator, so the program installs the check at start-up; true when the operator aborted.
using OperatorKeyCheck = bool (*)();
extern OperatorKeyCheck operatorKeyCheck;

// Hands the waiting key to the installed check; a program that installed none stops here.
bool handOperatorKey();

void stepAxes(uint8_t dirX, uint8_t dirY, uint8_t dirZ, uint8_t stepX, uint8_t stepY, uint8_t stepZ);
uint8_t rememberedDirection(Axis axis);
uint8_t directionCode(Axis axis, int32_t delta);
void stepCAxis(uint8_t direction);
void waitForSwitchChain();
