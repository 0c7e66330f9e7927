// What tests see of the test platform: the console held in memory with its key script, the
// virtual clock's records, and the way a program end comes back to the test.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Thrown by endProgram on the test platform.
struct ProgramEnded {
    int exitCode;
};

// Thrown when the program waits for a key that the script will never give (an empty script, or
// endless polling while no time passes); what() holds the reason and the screen.
struct KeyScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Everything back to power-on: blank buffers, cursor 1, 1, attribute 7, clock at 0, empty key
// script, no tones, no file error, no parameters, the simulated machine at power-on, records empty.
void resetTestPlatform();

void setCommandLine(const std::vector<std::string>& parameters);

// Key script. Keys are released in order; a key held back until a virtual time is not waiting
// before that time. Waiting for a key with an empty script fails the test with the screen shown.
void pressKey(uint8_t code, uint64_t atMicroseconds = 0);
void pressKeys(const std::string& keys, uint64_t atMicroseconds = 0);  // each byte one key
void pressExtendedKey(uint8_t scanCode, uint64_t atMicroseconds = 0);  // 0, then the scan code
std::size_t keysLeft();

// Screen, from the colour buffer: row 1 to 25 as 80 characters of code page 437.
std::string screenRow(int row);
std::string screenText();  // the 25 rows joined with '\n'
// The monochrome buffer equals the colour buffer.
bool screenBuffersAgree();

// Speaker: one entry per startTone (frequency) and 0 per stopTone.
const std::vector<int>& tonesPlayed();

// Virtual clock and its records. Recording each call is off by default, so long moves stay
// cheap; the totals always count.
uint64_t virtualMicroseconds();
void advanceVirtualClock(uint64_t microseconds);
struct TimingRecord {
    bool recordCalls = false;
    std::vector<uint32_t> busyLoops;          // iterations of each busyLoop call
    std::vector<uint32_t> millisecondDelays;  // each delayMilliseconds call
    uint64_t busyLoopIterations = 0;          // total
    uint64_t delayedMilliseconds = 0;         // total
};
TimingRecord& timingRecord();

// Port accesses, in order, when recording is on (off by default).
struct PortAccess {
    uint64_t microseconds;
    uint16_t address;
    uint8_t value;
    bool isRead;
};
struct PortRecord {
    bool recordCalls = false;
    std::vector<PortAccess> accesses;
};
PortRecord& portRecord();

// The LPT base address table the test platform answers with (LPT1 at 0x378 by default).
void setBiosParallelPortBase(int n, uint16_t base);
