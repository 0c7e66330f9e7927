// The motor test menu of the equipment setup: the three motor tests, the jog screen, the CPU speed
// measurement, the ramping set-up and homing.
#pragma once

#include <cstdint>
#include <string>

void runMotorTestMenu();

// The axis to test, X, Y or Z; Return keeps the one chosen last time.
char promptAxisLetter();
void showNormalPwfValues();
// One move of the given axis by steps from where the counters stand, through the line engine.
void runTestMove(char axis, int32_t steps);

// The start of every test: the axis and its pulse width factor, asked with the test's own prompt
// text. Returns the axis letter.
char promptTestAxisAndFactor(const std::string& promptText);
uint16_t& pulseWidthFactorOf(char axis);

void runPwfAdjustTest();
void runStartStopTest();
void runRpmTest();
