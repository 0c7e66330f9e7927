// The test platform: the console in memory with its key script, the simulated machine and the
// virtual clock, as unit_tests, the fuzz targets and the engine benchmarks link them.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/memory/memory_console.h"
#include "platform/platform.h"
#include "platform/sim/sim_port.h"
#include "platform/sim/virtual_clock.h"

// Everything back to power-on: blank buffers, cursor 1, 1, attribute 7, clock at 0, empty key
// script, no tones, no file error, no parameters, the simulated machine at power-on, records empty.
inline void resetTestPlatform()
{
    resetMemoryConsole();
    resetVirtualClock();
    takeFileError();
    releaseHeldFile();
    setCommandLine({});
    resetSimPort();
}
