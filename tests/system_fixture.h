// A fresh machine and a fresh program for each scenario test: the test platform at power-on,
// the chosen program's defaults, the port found and the outputs idle.
#pragma once

#include <gtest/gtest.h>

#include "config/machine_config.h"
#include "config/program_identity.h"
#include "machine/port_signals.h"
#include "platform/sim_machine.h"
#include "platform/test_platform.h"
#include "plot/plot_job_state.h"

inline void startSystem(const ProgramIdentity& identity)
{
    resetTestPlatform();
    program = &identity;
    plotJob = PlotJobState{};  // no abort or pause left over from an earlier test
    portLatch = PortLatch{};
    setConfigDefaults();
    machineConfig.cpuSpeedFactor = 200;  // what the simulated machine measures
    findParallelPort(machineConfig.parallelPort);
}

class GravlinTest : public ::testing::Test {
protected:
    void SetUp() override { startSystem(gravlinIdentity); }
};

class MolvekTest : public ::testing::Test {
protected:
    void SetUp() override { startSystem(molvekIdentity); }
};
