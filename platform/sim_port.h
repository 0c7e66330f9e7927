// The simulated machine's port side: the LPT table, the port record and the program name.
// Only the platform layer uses this.
#pragma once

// LPT1 at 0x378, LPT2 and LPT3 absent, port record empty, machine at power-on.
void resetSimPort();
