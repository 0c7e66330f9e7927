// A fresh machine and a fresh program: the test platform at power-on, the chosen program's
// defaults, the port found. Shared by the scenario tests and the benchmarks.
#pragma once

#include <cstdint>

#include "config/machine_config.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "platform/program_identity.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/test_platform.h"
#include "ui/operator_keys.h"

inline void startSystem(const ProgramIdentity& identity)
{
    resetTestPlatform();
    program = &identity;
    operatorKeyCheck = checkOperatorKeys;
    setConfigDefaults();  // the run records too: no abort or pause left over from an earlier run
    machineConfig.cpuSpeedFactor = 200;  // what the simulated machine measures
    findParallelPort(machineConfig.parallelPort);
}

// No pulse widths, no pauses, no aux delays, no feed delay, no ramping.
inline void removeWaits()
{
    MachineConfig& config = machineConfig;
    config.pulseWidthFactorX = config.pulseWidthFactorY = config.pulseWidthFactorZ = 0;
    config.directionChangePauseUs = 0;
    for (AuxLineSettings& line : config.auxLines) line.delayAfterHighUs = line.delayAfterLowUs = 0;
    for (int32_t& delay : config.feedDelayUs) delay = 0;
    config.rampMode = 0;
}

// A fresh program with no waits and its outputs idle.
inline void startWithoutWaits(const ProgramIdentity& identity)
{
    startSystem(identity);
    removeWaits();
    resetOutputs();
}
