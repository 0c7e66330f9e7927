// One segment of a plot job: line color actions, the pause color, lifting, travel, lowering and
// drawing, and the tool moves with the operator's prompt in manual z axis mode.
#pragma once

#include <cstdint>

void plotSegment(int32_t startX, int32_t startY, int32_t endX, int32_t endY);
void applyLineColorActions();
void pauseForColor();
void toolUp();
void toolDown();
void promptManualZ();

// A line color read from a file, rounded halves away from zero into the signed 16-bit range.
int16_t roundLineColor(double field);
// Colors 1 to 255 have a feed delay entry and are drawn; the readers skip every other color.
bool isPlottedColor(int16_t lineColor);
