// Homing to the switches and the return to the home point.
#pragma once

#include "config/axis.h"

void homeAxes();
void returnToHome();
// Whether the counters stand where the return home would end: the home point less the adjust
// offsets.
bool atHomePoint();
bool homeSwitchOpen(Axis axis, unsigned char rotation, bool valueIfNone);
bool cHomeSwitchClosed();
void refreshOutputs();
