// The screen layer: text into both screen buffers, boxes, the status box, number formats, prompts,
// and the title header and run help lines that the screens of every layer begin and end with.
#pragma once

#include <cstdint>
#include <string>

// Texts are code page 437 bytes; cp437FromUtf8 (platform/cp437.h) turns a UTF-8 literal into them.
void writeAtCursor(const std::string& text);
void writeLine(const std::string& text);
void newLine();
void writeCentred(const std::string& text);
void writeAt(int column, int row, const std::string& text);
void drawBox(int x1, int y1, int x2, int y2);
void showStatus(const std::string& message);
void restoreScreen();
// Forgets the screen that showStatus saved: a fresh run restores a blank screen.
void clearSavedScreen();

// Clears the screen (and any pending file error) and draws the program's title box.
void showTitleHeader();
// The key help of every running command, rows 23 to 25.
void showRunHelp();

std::string formatInteger(int16_t n);
std::string formatNumber(double v);
// In place of a ten-character figure that would divide by an axis's steps per inch of 0.
constexpr const char* figureWithoutScale = "      none";

void flushKeyboard();
// Waits for a key after a message the operator must acknowledge (a failure, or an action the run
// cannot go on without).
void waitAnyKey();
// A letter key as its capital, so that menus take either case; other keys as they are.
uint8_t upperCaseKey(uint8_t key);

double promptNumber(double current, double low, double high);
void readNumberLine(double& value, int& errorCode);
void clearInputField();
