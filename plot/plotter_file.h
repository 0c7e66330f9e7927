// Main menu mode 2 of GRAVLIN: plotting the pen strokes of a plotter output file.
#pragma once

#include <string>

void plotPlotterFile(const std::string& name);
