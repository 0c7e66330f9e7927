// The real parallel port backend: the port of the table is the one Linux lists, claimed when the
// start-up (or the setup screen) looks it up, so that a port the program cannot drive stops it
// there, before anything is written to the port or to the settings file.
#include "platform/backend.h"
#include "platform/linux/parallel_port.h"
#include "platform/platform.h"
#include "platform/linux/real_time.h"

uint16_t biosParallelPortBase(int n) { return claimListedPort(n); }

void portWrite(uint16_t address, uint8_t value) { claimedPortWrite(address, value); }

uint8_t portRead(uint16_t address)
{
    keepRealTimeBudget();
    return claimedPortRead(address);
}

void setIdlePortLevels(uint8_t dataByte, uint8_t controlByte) { setClaimedPortIdleLevels(dataByte, controlByte); }
void setCAxisOnPort(bool) {}
void portToolUpHere() {}

bool portIsSimulated() { return false; }

void portStart(const char*) { startRealTime(); }

// The real machine keeps no record of its jobs.
MachineTask noteMachineTask(MachineTask) { return MachineTask::other; }
void noteJobMove(int16_t) {}
void noteFileJob(bool) {}
void noteJobStart(double, double, double) {}

void portShutdown() { releaseClaimedPort(); }

void portStopIdle() { putClaimedPortIdle(); }

void portContinue() { putBackClaimedPortOutputs(); }

void portIdleFromHandler() { putClaimedPortIdle(); }
