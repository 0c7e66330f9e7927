// Real-time running of the real programs: the process locked in memory and scheduled first-in,
// first-out above every normal process, where the system allows it; otherwise it runs as before.
// A busy wait under real-time scheduling never lets the kernel's real-time throttling stall a
// move: the waits give real-time up for the rest of every 100 ms once 80 ms of it were spent running.
#pragma once

void startRealTime();  // asks for both; falls back quietly to what it may have
void stopRealTime();   // back to normal scheduling (memory stays locked)

struct RealTimeStatus {
    bool memoryLocked;
    bool scheduled;    // real-time scheduling granted
    int priority;      // its first-in, first-out priority
    long givenUp;      // windows in which the waits gave real-time up, since the start
};
RealTimeStatus realTimeStatus();
