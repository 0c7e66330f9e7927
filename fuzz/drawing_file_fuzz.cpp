// Fuzzes GRAVLIN's drawing file job: any bytes as a KARVELIN ASCII file, plotted on the simulated
// machine. After each job: the motors stand where the counters say, back at the home point with
// the tool up, and no file error is left pending.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "fuzz/fuzz_run.h"
#include "platform/platform.h"
#include "platform/sim_machine.h"
#include "platform/test_platform.h"
#include "plot/drawing_file.h"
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

// The job ignores its header line, so its first two bytes choose what the operator does, without
// changing the drawing: above 127 the first one presses Ctrl-X, P, p or an arrow key at a time of
// its choosing, in the middle of a move; above 127 the second one selects the manual z axis mode.
// Then answers for the pauses and prompts follow, far apart in virtual time, so that only the
// waits for them take them.
void scriptOperator(const uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] >= 128) {
        const uint64_t at = static_cast<uint64_t>(data[0] & 31) * 100;
        switch ((data[0] >> 5) & 3) {
        case 0: pressKey(keyCtrlX, at); break;
        case 1: pressKey('P', at); break;
        case 2: pressKey('p', at); break;
        default: pressExtendedKey(scanUp, at); break;
        }
    }
    scriptAnswers(keyReturn, 64);
}

bool manualZChosen(const uint8_t* data, std::size_t size) { return size > 1 && data[1] >= 128; }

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
    if (manualZChosen(data, size)) config.manualZ = 1;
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
    // A Ctrl-X that came only during the return home stops it there, and stays set. (The C axis
    // is off, so the C motor only shows output A's changes on its shared line.)
    if (!plotJob.abortRequested)
        require(machine.position[simX] == 0 && machine.position[simY] == 0, "the job ends at the home point");
    return 0;
}
