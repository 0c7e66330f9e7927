// The motor test menu of the equipment setup: the three motor tests, the jog screen, the CPU speed
// measurement, the ramping set-up and homing.
#pragma once

void runMotorTestMenu();
