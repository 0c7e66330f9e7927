// GRAVLIN.CFG / MOLVEK.CFG: one item per line, meaning by position.
#pragma once

#include <string>

// The defaults, then what the file holds, with the reading request left on the screen; the
// start-up goes on from there with the port and the working values.
void readConfigFile();
bool checkConfigError();
void writeConfig();

// The request shown for a configuration file that could not be read, naming the running program.
std::string configErrorMessage();
