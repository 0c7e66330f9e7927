// Line colors in both programs' file jobs: as read from a file, and what a segment's color does
// before it is drawn (the pause color, the auxiliary outputs).
#pragma once

#include <cstdint>

void applyLineColorActions();
// The aux output levels that a segment of this color wants, changed in `levels` (A to D).
void setAuxLevelsForColor(int16_t color, uint8_t (&levels)[4]);
void pauseForColor();

// A line color read from a file, rounded halves away from zero into the signed 16-bit range.
int16_t roundLineColor(double field);
// Colors 1 to 255 have a feed delay entry and are drawn; the readers skip every other color.
bool isPlottedColor(int16_t lineColor);
