// The simulated machine's port side: the LPT table and the record of port accesses.
#pragma once

#include <cstdint>
#include <vector>

// LPT1 at 0x378, LPT2 and LPT3 absent, port record empty, machine at power-on.
void resetSimPort();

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

// The LPT base address table the simulated port answers with (LPT1 at 0x378 by default).
void setBiosParallelPortBase(int n, uint16_t base);
