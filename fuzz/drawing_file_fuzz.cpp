// Fuzzes GRAVLIN's drawing file job: any bytes as a KARVELIN ASCII file, plotted on the simulated
// machine. After each job: the motors stand where the counters say, back at the home point with
// the tool up, and no file error is left pending.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/machine_config.h"
#include "fuzz/fuzz_run.h"
#include "motion/position_counters.h"
#include "platform/platform.h"
#include "platform/sim_machine.h"
#include "platform/test_platform.h"
#include "plot/drawing_file.h"
#include "plot/plot_job_state.h"
#include "tests/fresh_system.h"

namespace {

const std::string drawingName = "DRAWING.ASC";

// Ten steps per file unit keep the moves short; inputs asking for a coordinate beyond
// shortestReach units but still within the step counters' reach would only make slow runs, and
// are left out. Coordinates beyond the counters' reach stay in: the job must refuse them.
constexpr double stepsPerUnit = 10;
constexpr double shortestReach = 200;
constexpr double countersReach = 1073741823.0;

// True when some number in the data would ask for a long move. Numbers are the runs of bytes above
// 32, as the reader takes them, the first 64 bytes of each.
bool asksForLongMoves(const uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    while (at < size && data[at] != 26) {
        if (data[at] <= 32) {
            ++at;
            continue;
        }
        std::string run;
        for (; at < size && data[at] > 32 && data[at] != 26; ++at)
            if (run.size() < 64) run += static_cast<char>(data[at]);
        char* end = nullptr;
        const double value = std::strtod(run.c_str(), &end);
        if (end == run.c_str() + run.size() && std::fabs(value) > shortestReach &&
            std::fabs(value * stepsPerUnit) <= countersReach)
            return true;
    }
    return false;
}

// Pause-color answers far apart in virtual time, so that only the waits for them take them; a
// header starting with a byte above 127 adds a Ctrl-X at a time of its choosing, which tests an
// abort in the middle of the job.
void scriptOperator(const uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] >= 128) pressKey(keyCtrlX, static_cast<uint64_t>(data[0] - 128) * 50);
    scriptAnswers(keyReturn, 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (asksForLongMoves(data, size)) return -1;  // not kept in the corpus
    enterFuzzDirectory();
    startWithoutWaits(gravlinIdentity);
    MachineConfig& config = machineConfig;
    config.stepsPerInchX = config.stepsPerInchY = stepsPerUnit;
    config.stepsPerInchZ = -16;  // a tool travel of 2 steps
    config.backlashX = config.backlashY = 0;  // no take-up steps beside the counted ones
    deriveConfigValues();
    writeWholeFile(drawingName, data, size);
    scriptOperator(data, size);

    try {
        plotDrawingFile(drawingName);
    } catch (const KeyScriptExhausted&) {
        return 0;  // more pauses than answers
    }

    require(takeFileError() == 0, "the job leaves no file error pending");
    require(!plotJob.plotRunning, "the job has ended");
    const PositionCounters& counters = positionCounters;
    const SimMachine& machine = simMachine();
    require(machine.position[simX] == counters.x && machine.position[simY] == counters.y &&
                machine.position[simZ] == counters.z,
            "the motors stand where the counters say");
    // The tool is lifted whole before the return home, which a Ctrl-X cannot cut short.
    require(machine.position[simZ] == 0 && !plotJob.toolIsDown && plotJob.toolLoweredSteps == 0,
            "the tool is up after the job");
    // A Ctrl-X that came only during the return home stops it there, and stays set.
    if (!plotJob.abortRequested)
        require(machine.position[simX] == 0 && machine.position[simY] == 0 && machine.position[simC] == 0,
                "the job ends at the home point");
    return 0;
}
