// Fuzzes MOLVEK's tool-path job: any bytes as a KARVELIN ASCII file, cut on the simulated machine.
// After each job: the motors stand where the counters say, no file error is left pending, and the
// job is back at the home point unless it told the operator there is no safe path home.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/job_invariants.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/fresh_system.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_platform.h"
#include "threeaxis/tool_path_file.h"

namespace {

const std::string toolPathName = "TOOLPATH.ASC";
const std::string runTitle = "Now 3D-CAM Plotting KARVELIN ASCII file: " + toolPathName + ".";

// Ten steps per file unit on every axis keep the moves short; see asksForLongMoves.
constexpr double stepsPerUnit = 10;
constexpr double shortestReach = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (asksForLongMoves(data, size, stepsPerUnit, shortestReach)) return -1;  // not kept in the corpus
    enterProcessDirectory("fuzz");
    startWithoutWaits(molvekIdentity);
    MachineConfig& config = machineConfig;
    config.stepsPerInchX = config.stepsPerInchY = config.stepsPerInchZ = stepsPerUnit;
    config.backlashX = config.backlashY = config.backlashZ = 0;  // no take-up steps beside the counted ones
    deriveConfigValues();
    writeInputFile(toolPathName, data, size);
    // The job ignores its header line, so its first byte chooses the operator's keys.
    scriptOperator(size > 0 ? data[0] : 0);

    try {
        plotToolPathFile(toolPathName);
    } catch (const KeyScriptExhausted&) {
        return 0;  // more pauses than answers
    }
    requireJobEndedInStep();
    require(plotJob.lineColor == 0 && plotJob.feedColor == 0, "the line colors are cleared");
    // After an abort or a record it cannot cut, the job leaves the cutter where it stopped and
    // says so over a cleared screen; otherwise the run screen stands and the cutter went home,
    // unless a Ctrl-X stopped that return.
    const bool runScreenStands = screenRow(13).rfind(runTitle, 0) == 0;
    if (runScreenStands && !plotJob.abortRequested) {
        const SimMachine& machine = simMachine();
        require(machine.position[simX] == 0 && machine.position[simY] == 0 && machine.position[simZ] == 0,
                "the job ends at the home point");
    }
    return 0;
}
