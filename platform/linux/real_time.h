// Real-time running of the real programs: the process locked in memory and scheduled first-in,
// first-out above every normal process, where the system allows it; otherwise it runs as before.
// A busy wait under real-time scheduling never lets the kernel's real-time throttling stall a
// move: the waits give real-time up for the rest of every millisecond once 0.8 ms of it were spent
// running.
#pragma once

void startRealTime();  // asks for both; falls back quietly to what it may have
void stopRealTime();   // back to normal scheduling (memory stays locked)

struct RealTimeStatus {
    bool memoryLocked;
    bool scheduled;    // real-time scheduling granted
    int priority;      // its first-in, first-out priority
    long givenUp;      // windows in which real-time was given up, since the start
};
RealTimeStatus realTimeStatus();

// The same check for code that steps without waiting at all; the port backends call it at every
// read of the switch chain, that is once a step.
void keepRealTimeBudget();
