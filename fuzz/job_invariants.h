// What must hold after every file job the fuzz targets run, whatever the file held.
#pragma once

#include "config/run_records.h"
#include "fuzz/fuzz_run.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

// The job is over, left no file error behind, and every motor stands where its counter says.
inline void requireJobEndedInStep()
{
    require(takeFileError() == 0, "the job leaves no file error pending");
    require(!plotJob.plotRunning, "the job has ended");
    const PositionCounters& counters = positionCounters;
    const SimMachine& machine = simMachine();
    require(machine.position[simX] == counters.x && machine.position[simY] == counters.y &&
                machine.position[simZ] == counters.z,
            "the motors stand where the counters say");
}

// A GRAVLIN job, on top: the tool is up, and the job is back at the home point (the power-on
// position) unless a Ctrl-X stopped the return home.
inline void requirePlotEndedHome()
{
    requireJobEndedInStep();
    const SimMachine& machine = simMachine();
    // The tool is lifted whole before the return home, which a Ctrl-X cannot cut short.
    require(machine.position[simZ] == 0 && !plotJob.toolIsDown && plotJob.toolLoweredSteps == 0,
            "the tool is up after the job");
    // A Ctrl-X that came only during the return home stops it there, and stays set. (The C axis
    // is off, so the C motor only shows output A's changes on its shared line.)
    if (!plotJob.abortRequested)
        require(machine.position[simX] == 0 && machine.position[simY] == 0, "the job ends at the home point");
    require(plotJob.lineColor == 0 && plotJob.feedColor == 0, "the line colors are cleared");
}
