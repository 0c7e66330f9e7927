/*
 * Puts text and boxes into the monochrome and colour screen buffers cell by cell. Each write ends
 * in putCell, which drops cells outside the screen, so callers need no clipping of their own. Text
 * starts at the cursor and moves it behind the last character, while drawBox takes its corners as
 * arguments and leaves the cursor alone.
 */
#include <cstdint>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_cells.h"

namespace {
constexpr int lastCell = screenColumns * screenRows - 1;
}

void putCell(int index, uint8_t character)
{
    if (index < 0 || index > lastCell) {
        return;
    }
    // A cell takes two bytes, the character and then its attribute: index 81 starts at byte 162.
    const auto offset = static_cast<std::size_t>(index) * 2;
    for (uint8_t* buffer : {monoScreenBuffer(), colourScreenBuffer()}) {
        buffer[offset] = character;
        buffer[offset + 1] = screenTextAttribute;
    }
}

void writeAtCursor(const std::string& text)
{
    int cell = cellIndex(cursorColumn(), cursorRow());
    for (char character : text) {
        putCell(cell++, static_cast<uint8_t>(character));
    }
    // Past the last cell the cursor rests on it, as the console's own writes do.
    if (cell > lastCell) {
        cell = lastCell;
    }
    // Turns the index back into a column and row from 1: cell 80 is column 1, row 2.
    setCursor(cell % screenColumns + 1, cell / screenColumns + 1);
}

void writeLine(const std::string& text)
{
    writeAtCursor(text);
    newLine();
}

void newLine()
{
    setCursor(1, cursorRow() + 1);  // ignored on row 25
}

void writeCentred(const std::string& text)
{
    setCursor(1, cursorRow());
    // Unsigned, so a text wider than the screen gives a column far out of range and stays at 1.
    const uint32_t column = (80u - static_cast<uint32_t>(text.size())) / 2;
    // A 10-character text starts at column (80 - 10) / 2 = 35.
    if (column <= static_cast<uint32_t>(screenColumns)) {
        setCursor(static_cast<int>(column), cursorRow());
    }
    writeAtCursor(text);
}

void drawBox(int x1, int y1, int x2, int y2)
{
    // The order of this string sets the glyph indices below: four corners, then the horizontal and
    // the vertical line.
    static const std::string corners = cp437FromUtf8("┌┐└┘─│");
    const auto glyph = [](std::size_t i) { return static_cast<uint8_t>(corners[i]); };
    for (int row = y1; row <= y2; ++row) {
        for (int column = x1; column <= x2; ++column) {
            const bool top = row == y1, bottom = row == y2;
            const bool left = column == x1, right = column == x2;
            uint8_t character = ' ';
            if ((top || bottom) && (left || right)) {
                character = glyph(top ? (left ? 0 : 1) : (left ? 2 : 3));
            } else if (top || bottom) {
                character = glyph(4);
            } else if (left || right) {
                character = glyph(5);
            }
            putCell(cellIndex(column, row), character);
        }
    }
}

void writeAt(int column, int row, const std::string& text)
{
    setCursor(column, row);
    writeAtCursor(text);
}
