// The console core both consoles share: the monochrome and colour text buffers (always identical),
// the cursor, the text attribute, and line input with echo built on readKey.
#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/screen_console.h"

namespace {

constexpr int screenCells = screenColumns * screenRows;

uint8_t monoBuffer[screenBufferBytes];
uint8_t colourBuffer[screenBufferBytes];
uint8_t textAttribute = 7;
// The cursor as a cell index; screenCells means "past the last cell", where writes are dropped
// so that nothing is written outside the buffers and the cursor never leaves row 25.
int cursorCell = 0;

void putCell(int cell, uint8_t character)
{
    if (cell < 0 || cell >= screenCells) return;
    const std::size_t at = static_cast<std::size_t>(cell) * 2;
    monoBuffer[at] = colourBuffer[at] = character;
    monoBuffer[at + 1] = colourBuffer[at + 1] = textAttribute;
}

void blankCells(int from, int to)
{
    for (int cell = from; cell < to; ++cell) putCell(cell, ' ');
}

void placeCursor(int cell)
{
    cursorCell = std::clamp(cell, 0, screenCells);
}

// Draws the entry from its first cell (a character the code page lacks as "?"), blanks the cells
// a shorter entry left behind, and puts the cursor at the edit position.
void echoEntry(int startCell, const std::u32string& entry, std::size_t shownBefore, std::size_t editAt)
{
    for (std::size_t i = 0; i < entry.size(); ++i)
        putCell(startCell + static_cast<int>(i), static_cast<uint8_t>(cp437FromCodePoint(entry[i])));
    if (shownBefore > entry.size())
        blankCells(startCell + static_cast<int>(entry.size()), startCell + static_cast<int>(shownBefore));
    placeCursor(std::min(startCell + static_cast<int>(editAt), screenCells - 1));
    consoleRefresh();
}

}  // namespace

void resetScreenConsole()
{
    textAttribute = 7;
    blankCells(0, screenCells);
    cursorCell = 0;
}

uint8_t* monoScreenBuffer() { return monoBuffer; }
uint8_t* colourScreenBuffer() { return colourBuffer; }

int cursorColumn() { return std::min(cursorCell, screenCells - 1) % screenColumns + 1; }
int cursorRow() { return std::min(cursorCell, screenCells - 1) / screenColumns + 1; }

void setCursor(int column, int row)
{
    if (column < 1 || column > screenColumns || row < 1 || row > screenRows) return;
    cursorCell = (row - 1) * screenColumns + (column - 1);
}

void setTextAttribute(uint8_t attribute) { textAttribute = attribute; }

void clearScreen()
{
    blankCells(0, screenCells);
    cursorCell = 0;
}

void clearToEndOfLine()
{
    if (cursorCell >= screenCells) return;
    const int rowEnd = (cursorCell / screenColumns + 1) * screenColumns;
    blankCells(cursorCell, rowEnd);
}

void consoleWrite(const std::string& text)
{
    for (char character : text) {
        if (cursorCell >= screenCells) return;
        putCell(cursorCell, static_cast<uint8_t>(character));
        ++cursorCell;
    }
}

namespace {

// The line as typed, one code point per character.
std::u32string readEntry(std::size_t longestLine, bool* cutShort)
{
    const int startCell = std::min(cursorCell, screenCells - 1);
    std::u32string entry;
    std::size_t editAt = 0;
    bool dropped = false;
    const auto insert = [&](char32_t character) {
        if (entry.size() < longestLine) entry.insert(editAt++, 1, character);
        else dropped = true;
    };
    for (;;) {
        const std::size_t shownBefore = entry.size();
        const uint8_t key = readKey();
        if (key == keyReturn) break;
        if (key == 0) {
            switch (readKey()) {
            case scanLeft: if (editAt > 0) --editAt; break;
            case scanRight: if (editAt < entry.size()) ++editAt; break;
            case scanHome: editAt = 0; break;
            case scanEnd: editAt = entry.size(); break;
            case scanDel: if (editAt < entry.size()) entry.erase(editAt, 1); dropped = false; break;
            case scanUnshowable: insert(typedUnshowable()); break;
            default: break;  // other extended keys are no editing keys
            }
        } else if (key == keyBackspace) {
            if (editAt > 0) entry.erase(--editAt, 1);
            dropped = false;
        } else if (key == keyEscape) {
            entry.clear();
            editAt = 0;
            dropped = false;
        } else if (key >= 32 && key <= 254) {
            insert(unicodeFromCp437(key));
        }
        echoEntry(startCell, entry, shownBefore, editAt);
    }
    placeCursor(startCell + static_cast<int>(entry.size()));
    consoleRefresh();
    if (cutShort != nullptr) *cutShort = dropped;
    return entry;
}

}  // namespace

std::string readLine(std::size_t longestLine, bool* cutShort)
{
    std::string line;
    for (const char32_t character : readEntry(longestLine, cutShort)) line += cp437FromCodePoint(character);
    return line;
}

std::string readLineAsTyped(std::size_t longestLine)
{
    std::string line;
    for (const char32_t character : readEntry(longestLine, nullptr)) appendUtf8(line, character);
    return line;
}
