// Fuzzes GRAVLIN's drawing file job: any bytes as a KARVELIN ASCII file, plotted on the simulated
// machine. After each job: the motors stand where the counters say, back at the home point with
// the tool up, and no file error is left pending.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/machine_config.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/job_invariants.h"
#include "platform/platform.h"
#include "plot/drawing_file.h"
#include "tests/support/fresh_system.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_platform.h"

namespace {

const std::string drawingName = "DRAWING.ASC";

// Ten steps per file unit keep the moves short; see asksForLongMoves.
constexpr double stepsPerUnit = 10;
constexpr double shortestReach = 200;

// The job ignores its header line, so its first two bytes choose what the operator does, without
// changing the drawing: the first one the keys during the moves (scriptOperator), the second one
// above 127 the manual z axis mode.
bool manualZChosen(const uint8_t* data, std::size_t size) { return size > 1 && data[1] >= 128; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (asksForLongMoves(data, size, stepsPerUnit, shortestReach)) return -1;  // not kept in the corpus
    enterProcessDirectory("fuzz");
    startWithoutWaits(gravlinIdentity);
    MachineConfig& config = machineConfig;
    config.stepsPerInchX = config.stepsPerInchY = stepsPerUnit;
    config.stepsPerInchZ = -16;  // a tool travel of 2 steps
    config.backlashX = config.backlashY = 0;  // no take-up steps beside the counted ones
    if (manualZChosen(data, size)) config.manualZ = 1;
    deriveConfigValues();
    writeInputFile(drawingName, data, size);
    scriptOperator(size > 0 ? data[0] : 0);

    try {
        plotDrawingFile(drawingName);
    } catch (const KeyScriptExhausted&) {
        return 0;  // more pauses than answers
    }

    requirePlotEndedHome();
    return 0;
}
