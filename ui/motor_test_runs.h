// The three motor tests of the motor test menu, and the axis and pulse width prompts they share.
#pragma once

#include <cstdint>

void runPwfAdjustTest();
void runStartStopTest();
void runRpmTest();

// The axis to test, X, Y or Z; Return keeps the one chosen last time.
char promptAxisLetter();
uint16_t& pulseWidthFactorOf(char axis);
