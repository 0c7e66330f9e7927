// The one straight-line move of X, Y and Z: backlash take-up on a reversal (X and Y; Z too in
// MOLVEK), ramping, one step call per unit of length.
#pragma once

#include <cstdint>

#include "config/machine_config.h"

// One axis of the walk. The walk steps an axis where the nearest whole number to u * t (halves
// away from zero) changes; along a line |u * t| only grows, so that is where it reaches the next
// half step. A compare with that bound replaces the rounding of every axis at every iteration and
// gives the same steps.
struct AxisWalk {
    double speed;     // |u|: u * t and -(|u| * t) are the same number, so is their rounding
    double nextHalf;  // the whole number reached so far plus one half
};

inline uint8_t walkReaches(AxisWalk& axis, double t)
{
    const double reach = axis.speed * t;
    if (reach < axis.nextHalf) return 0;
    axis.nextHalf = static_cast<double>(roundHalfAway(reach)) + 0.5;
    return 1;
}

void moveLine(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);

// A color without a table entry moves at no extra delay.
int32_t feedDelayOf(int16_t color);

// Where the extra ramp delay speeds up and slows down along a line of `length` steps; the index
// walks down the slope while t < `upEnd` and back up once t > `downStart`.
struct RampBounds {
    double upEnd;
    double downStart;
    int64_t index;
};
RampBounds rampBoundsFor(double length);
