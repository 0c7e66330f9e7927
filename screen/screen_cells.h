// Direct cell writes into both text screen buffers, shared by the screen layer's sources.
#pragma once

#include <cstdint>

constexpr uint8_t screenTextAttribute = 15;  // bright white on black

// Cell index of column c, row r (both from 1).
constexpr int cellIndex(int column, int row)
{
    return (row - 1) * 80 + (column - 1);
}

// Puts one character with the text attribute into the cell, in the monochrome and the colour
// buffer alike; cells outside the screen are left alone.
void putCell(int index, uint8_t character);
