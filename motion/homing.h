// Homing to the switches and the return to the home point.
#pragma once

#include "config/axis.h"

void homeAxes();
void returnToHome();
bool homeSwitchOpen(Axis axis, unsigned char rotation, bool valueIfNone);
bool cHomeSwitchClosed();
void refreshOutputs();
