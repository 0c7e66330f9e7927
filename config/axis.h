// The motor axes X, Y and Z, and the one of three per-axis values that belongs to an axis.
#pragma once

enum class Axis { X, Y, Z };

template <typename T>
constexpr T ofAxis(Axis axis, T x, T y, T z)
{
    switch (axis) {
    case Axis::X: return x;
    case Axis::Y: return y;
    default: return z;
    }
}
