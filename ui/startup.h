// The program from start-up to its exit code, and the settings it starts with.
#pragma once

// The whole program: start-up, one mode from the command line or the main menu, the settings
// written back, exit code 0.
[[noreturn]] void runProgram();

// The settings file, the parallel port it names (a missing port ends the program), the working
// values, the ramp slope and, when no factor is stored, the CPU speed.
void readConfig();
