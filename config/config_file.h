// GRAVLIN.CFG / MOLVEK.CFG: one item per line, meaning by position.
#pragma once

void readConfig();
void finishConfigLoad();
bool checkConfigError();
void writeConfig();
