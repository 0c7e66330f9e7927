// Real-time running of the real programs: the process locked in memory and scheduled first-in,
// first-out above every normal process, where the system allows it; otherwise it runs as before.
// A busy wait under real-time scheduling never lets the kernel's real-time throttling stall a
// move: the waits give real-time up for the rest of every millisecond once 0.8 ms of it were spent
// running. Where the throttling is off (sched_rt_runtime_us -1) they never give it up, and where
// a processor is isolated the program runs on it, where giving real-time up lets no one else in.
#pragma once

void startRealTime();  // asks for both; falls back quietly to what it may have
void stopRealTime();   // back to normal scheduling (memory stays locked)

struct RealTimeStatus {
    bool memoryLocked;
    bool scheduled;    // real-time scheduling granted
    int priority;      // its first-in, first-out priority
    long givenUp;      // windows in which real-time was given up, since the start
    bool unthrottled;  // the kernel's throttling is off, so real-time is never given up
    int processor;     // the isolated processor the program keeps to, -1 none
};
RealTimeStatus realTimeStatus();

// True when /proc/sys/kernel/sched_rt_runtime_us is -1: no real-time throttling on this machine.
bool realTimeThrottlingOff();

// The same check for code that steps without waiting at all; the port backends call it at every
// read of the switch chain, that is once a step. It reads the clock only every few calls.
void keepRealTimeBudget();
