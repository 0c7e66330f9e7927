// The check the motion tests make after every move: the motors of the simulated machine stand
// where the position counters say (both start at 0 in these tests).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "config/run_records.h"
#include "motion/line_engine.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/motion_records.h"

inline void expectMotorsAtCounters()
{
    EXPECT_EQ(simMachine().position[simX], positionCounters.x);
    EXPECT_EQ(simMachine().position[simY], positionCounters.y);
    EXPECT_EQ(simMachine().position[simZ], positionCounters.z);
}

// A line from the origin to dx, dy, dz, each axis last moved toward its end so that no backlash is
// taken up; checks that the counters, their targets and the motors end there, and gives the step
// bits of each step call.
inline std::vector<int> stepCallsOfLineFromOrigin(int32_t dx, int32_t dy, int32_t dz)
{
    positionCounters.lastSignX = dx < 0 ? -1 : 1;
    positionCounters.lastSignY = dy < 0 ? -1 : 1;
    positionCounters.lastSignZ = dz < 0 ? -1 : 1;
    startRecording();
    moveLine(0, 0, 0, dx, dy, dz);
    EXPECT_EQ(positionCounters.x, dx);
    EXPECT_EQ(positionCounters.y, dy);
    EXPECT_EQ(positionCounters.z, dz);
    EXPECT_EQ(positionCounters.lastTargetX, dx);
    EXPECT_EQ(positionCounters.lastTargetY, dy);
    EXPECT_EQ(positionCounters.lastTargetZ, dz);
    expectMotorsAtCounters();
    return stepCalls();
}
