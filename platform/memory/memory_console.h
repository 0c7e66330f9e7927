// The console held in memory, as tests see it: the key script, the screen rows, the tones, and
// the way a program end comes back to the test.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Thrown by endProgram on the memory console.
struct ProgramEnded {
    int exitCode;
};

// Thrown when the program waits for a key that the script will never give (an empty script, or
// endless polling while no time passes); what() holds the reason and the screen.
struct KeyScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Blank buffers (blanks in attribute 7), cursor 1, 1, attribute 7, empty key script, no tones.
void resetMemoryConsole();

// Key script. Keys are released in order; a key held back until a virtual time is not waiting
// before that time. Waiting for a key with an empty script fails the test with the screen shown.
void pressKey(uint8_t code, uint64_t atMicroseconds = 0);
void pressKeys(const std::string& keys, uint64_t atMicroseconds = 0);  // each byte one key
void pressExtendedKey(uint8_t scanCode, uint64_t atMicroseconds = 0);  // 0, then the scan code
// A character code page 437 lacks (the euro sign), as the terminal gives it.
void pressUnshowable(char32_t character, uint64_t atMicroseconds = 0);
std::size_t keysLeft();

// Screen, from the colour buffer: row 1 to 25 as 80 characters of code page 437.
std::string screenRow(int row);
std::string screenText();  // the 25 rows joined with '\n'
// The monochrome buffer equals the colour buffer.
bool screenBuffersAgree();

// Speaker: one entry per startTone (frequency) and 0 per stopTone.
const std::vector<int>& tonesPlayed();
