// Main menu mode 1 of GRAVLIN: plotting a KARVELIN ASCII drawing file.
#pragma once

#include <string>

void plotDrawingFile(const std::string& name);
