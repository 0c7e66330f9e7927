// Fuzzes GRAVLIN's plotter file job: the input's first byte chooses the operator's keys, the rest
// is a plotter output file, plotted on the simulated machine. After each job: the motors stand
// where the counters say, back at the home point with the tool up, and no file error is left
// pending.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/machine_config.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/job_invariants.h"
#include "platform/platform.h"
#include "plot/plotter_file.h"
#include "tests/support/fresh_system.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_platform.h"

namespace {

const std::string plotterName = "PLOTTER.OUT";

// The file counts in 0.0001 inch: at 100 steps per inch one step is a hundred units, so that the
// examples' strokes stay short and line colors up to 30000 are still tried (see asksForLongMoves).
constexpr double stepsPerInch = 100;
constexpr double stepsPerUnit = stepsPerInch * 0.0001;
constexpr double shortestReach = 30000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const uint8_t* const file = data + 1;
    const std::size_t fileSize = size - 1;
    if (asksForLongMoves(file, fileSize, stepsPerUnit, shortestReach)) return -1;  // not kept in the corpus
    enterProcessDirectory("fuzz");
    startWithoutWaits(gravlinIdentity);
    MachineConfig& config = machineConfig;
    config.stepsPerInchX = config.stepsPerInchY = stepsPerInch;
    config.stepsPerInchZ = -16;  // a tool travel of 2 steps
    config.backlashX = config.backlashY = 0;  // no take-up steps beside the counted ones
    deriveConfigValues();
    writeInputFile(plotterName, file, fileSize);
    scriptOperator(data[0]);

    try {
        plotPlotterFile(plotterName);
    } catch (const KeyScriptExhausted&) {
        return 0;  // more pauses than answers
    }
    requirePlotEndedHome();
    return 0;
}
