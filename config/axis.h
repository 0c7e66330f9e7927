/*
 * Selects which axis the per-axis scale and position functions work on.
 */
#pragma once

enum class Axis { X, Y, Z };
