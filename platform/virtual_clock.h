// The virtual clock of the simulated machine. Only the platform layer uses this.
#pragma once

// Clock back to 0, timing record empty.
void resetVirtualClock();
