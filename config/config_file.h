// GRAVLIN.CFG / MOLVEK.CFG: one item per line, meaning by position.
#pragma once

#include <string>

void readConfig();
void finishConfigLoad();
bool checkConfigError();
void writeConfig();

// The request shown for a configuration file that could not be read, naming the running program.
std::string configErrorMessage();
