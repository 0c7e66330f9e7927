// The feed rate table: the step delay of each line color, with a preview of what delays mean in
// inches per minute on this machine.
#pragma once

#include <string>

// The preview's figure for one axis: inches per minute at the given delay in µs per step, taking a
// single step as 500 µs; it has the sign of the steps per inch. Ten characters, as formatNumber.
std::string feedRateFigure(int delayUs, double stepsPerInch);

void showFeedRateTable();
