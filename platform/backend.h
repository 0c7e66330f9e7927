// The hooks each backend gives the rest of the platform layer (not for the system's own code).
#pragma once

// Console backend: the terminal in raw mode, or nothing for the memory console.
void consoleStart();
void consoleShutdown();   // terminal restored; safe to call more than once
void consoleRefresh();    // draw what changed in the colour buffer now (terminal only)

// Port backend: the claimed parallel port, or the simulated machine.
void portStart(const char* programName);
void portShutdown();      // outputs to their idle levels; the simulator writes its record
