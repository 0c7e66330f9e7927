// What the motion tests read back from the test platform: the data bytes written and the step
// bits of each step call.
#pragma once

#include <cstdint>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/test_platform.h"
#include "tests/support/system_fixture.h"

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
