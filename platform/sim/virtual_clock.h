// The virtual clock of the simulated machine and its records.
#pragma once

#include <cstdint>
#include <vector>

// Clock back to 0, timing record empty.
void resetVirtualClock();

uint64_t virtualMicroseconds();
void advanceVirtualClock(uint64_t microseconds);

// For tests: the wall clock set at a virtual time, so that from then on the time of day reads
// the given seconds later (earlier when negative); the clock's own time runs on unchanged.
void setTimeOfDayAt(uint64_t atMicroseconds, int64_t seconds);

// Recording each call is off by default, so long moves stay cheap; the totals always count.
struct TimingRecord {
    bool recordCalls = false;
    std::vector<uint32_t> busyLoops;          // iterations of each busyLoop call
    std::vector<uint32_t> millisecondDelays;  // each delayMilliseconds call
    uint64_t busyLoopIterations = 0;          // total
    uint64_t delayedMilliseconds = 0;         // total
};
TimingRecord& timingRecord();
