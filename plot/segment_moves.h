// One segment of a GRAVLIN plot job: line color actions, the pause color, lifting, travel,
// lowering and drawing.
#pragma once

#include <cstdint>

void plotSegment(int32_t startX, int32_t startY, int32_t endX, int32_t endY);
