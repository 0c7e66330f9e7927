// The check the motion tests make after every move: the motors of the simulated machine stand
// where the position counters say (both start at 0 in these tests).
#pragma once

#include <gtest/gtest.h>

#include "config/run_records.h"
#include "platform/sim_machine.h"

inline void expectMotorsAtCounters()
{
    EXPECT_EQ(simMachine().position[simX], positionCounters.x);
    EXPECT_EQ(simMachine().position[simY], positionCounters.y);
    EXPECT_EQ(simMachine().position[simZ], positionCounters.z);
}
