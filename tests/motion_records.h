// What the motion tests read back from the test platform: the data bytes written, the step
// bits of each step call, and settings that keep every wait out of a test unless it sets one.
#pragma once

#include <cstdint>
#include <vector>

#include "config/machine_config.h"
#include "machine/port_signals.h"
#include "platform/sim_machine.h"
#include "platform/test_platform.h"
#include "plot/plot_job_state.h"
#include "system_fixture.h"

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

// A fresh program with its outputs idle, no abort left over from an earlier test, and no waits.
inline void startMotionTest(const ProgramIdentity& identity)
{
    startSystem(identity);
    plotJob.abortRequested = false;
    removeWaits();
    resetOutputs();
}

inline void startRecording()
{
    portRecord() = PortRecord{};
    portRecord().recordCalls = true;
    timingRecord() = TimingRecord{};
    timingRecord().recordCalls = true;
}

inline std::vector<PortAccess> writesTo(uint16_t address)
{
    std::vector<PortAccess> writes;
    for (const PortAccess& access : portRecord().accesses) {
        if (!access.isRead && access.address == address) writes.push_back(access);
    }
    return writes;
}

inline std::vector<uint8_t> dataBytes()
{
    std::vector<uint8_t> bytes;
    for (const PortAccess& access : writesTo(simDataPort)) bytes.push_back(access.value);
    return bytes;
}

// The step bits (X 1, Y 2, Z 4) of every step call that reached its pulse: the first data write
// after the switch chain poll is the step byte.
inline std::vector<int> stepCalls()
{
    std::vector<int> calls;
    bool polled = false;
    for (const PortAccess& access : portRecord().accesses) {
        if (access.isRead) {
            polled = true;
        } else if (access.address == simDataPort && polled) {
            calls.push_back(access.value & 7);
            polled = false;
        }
    }
    return calls;
}
