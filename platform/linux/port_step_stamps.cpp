#include <ctime>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/linux/real_time.h"
#include "platform/linux/step_stamps.h"

namespace {

constexpr uint16_t base = 0x378;
constexpr uint8_t xStepBit = 0x01;
// X home open reads 0 (the port inverts it), Y, Z and C open read 1, the chain closed reads 0.
constexpr uint8_t switchesOpenChainClosed = 0x38;

std::vector<int64_t> stamps;
uint8_t lastData = 0;

}  // namespace

void startStepStamps(std::size_t expectedSteps)
{
    // Written once, so that no page of it is first touched during the move.
    stamps.assign(expectedSteps + 16, 0);
    stamps.clear();
    lastData = 0;
}

const std::vector<int64_t>& xStepStamps() { return stamps; }

uint16_t biosParallelPortBase(int n) { return n == 1 ? base : 0; }

void portWrite(uint16_t address, uint8_t value)
{
    if (address != base) {
        return;
    }
    if ((value & xStepBit) != 0 && (lastData & xStepBit) == 0 && stamps.size() < stamps.capacity()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        stamps.push_back(now.tv_sec * 1'000'000'000 + now.tv_nsec);
    }
    lastData = value;
}

// Like the real port's, for moves that step without any wait.
uint8_t portRead(uint16_t address)
{
    keepRealTimeBudget();
    return address == base + 1 ? switchesOpenChainClosed : 0xFF;
}

void setIdlePortLevels(uint8_t, uint8_t) {}
bool portIsSimulated() { return false; }
void setCAxisOnPort(bool) {}
void portToolUpHere() {}

void portStart(const char*) {}

// The real machine keeps no record of its jobs.
MachineTask noteMachineTask(MachineTask) { return MachineTask::other; }
void noteJobMove(int16_t) {}
void noteFileJob(bool) {}
void noteJobStart(double, double, double) {}
void portShutdown() {}
void portStopIdle() {}
void portContinue() {}
void portIdleFromHandler() {}
