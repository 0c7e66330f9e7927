// Main menu mode 1 of MOLVEK: a KARVELIN ASCII drawing file run as a three-axis tool path.
#pragma once

#include <cstdint>
#include <string>

void plotToolPathFile(const std::string& name);

// One segment of the path at the current line color, X, Y and Z together. A start away from the
// last move's end is reached first by a straight travel at feed entry 0, with the cutter wherever
// the path takes it.
void cutSegment(int32_t startX, int32_t startY, int32_t startZ, int32_t endX, int32_t endY, int32_t endZ);
