// The hooks each backend gives the rest of the platform layer (not for the system's own code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Console backend: the terminal in raw mode (or batch mode on the simulated machine when there is
// no terminal or batch mode is asked for), or nothing for the memory console.
void consoleStart(bool batchAsked);
void consoleShutdown();   // terminal restored; safe to call more than once
void consoleRefresh();    // draw what changed in the colour buffer now (terminal only)
// A typed character that code page 437 lacks arrives as an extended key with this scan code;
// typedUnshowable gives the character of the one last read, for the line input to keep.
constexpr uint8_t scanUnshowable = 0xFE;
char32_t typedUnshowable();

// Command line: the parameters as a test sets them.
void setCommandLine(const std::vector<std::string>& parameters);

// Clock backend: a console that waits for a scripted key lets the virtual clock run on to the
// key's time (the memory console, which links only with the virtual clock).
void clockRunTo(uint64_t microseconds);

// Files: the file held for the run let go (an empty one the hold made is removed).
void releaseHeldFile();

// Port backend: the claimed parallel port, or the simulated machine.
bool portIsSimulated();   // the simulated machine, which may run without a terminal
void portStart(const char* programName);
void portShutdown();      // outputs to their idle levels; the simulator writes its record
void portStopIdle();      // before the program is stopped: outputs idle, what they were kept
void portContinue();      // after it continues: the outputs as they were before the stop
void portIdleFromHandler();  // async-signal-safe: the real port's outputs to their idle levels
