#include "plot/drawing_file.h"

#include <cstdint>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion/file_job_start.h"
#include "motion/homing.h"
#include "motion/line_colors.h"
#include "motion/record_faults.h"
#include "platform/platform.h"
#include "plot/segment_moves.h"
#include "screen/screen.h"

namespace {

struct DrawingRecord {
    double field[10];
};

DrawingRecord readRecord(TextFile& file)
{
    DrawingRecord record{};
    for (double& value : record.field) value = readReal(file);
    skipToNextLine(file);
    return record;
}

}  // namespace

void plotDrawingFile(const std::string& name)
{
    if (isBlankName(name)) return;

    std::vector<char> buffer;
    TextFile file;
    if (!startFileJob(file, buffer, name, "Now Plotting KARVELIN ASCII file: " + name + ".")) return;
    skipToNextLine(file);

    const double kX = machineConfig.plotScale * machineConfig.stepsPerInchX;
    const double kY = machineConfig.plotScale * machineConfig.stepsPerInchY;
    deriveConfigValues();
    clearAdjustOffsets();
    plotJob.plotRunning = true;
    plotJob.abortRequested = false;

    bool endOfDrawing = false;
    while (!endOfDrawing) {
        const DrawingRecord r = readRecord(file);
        plotJob.rawSegment = {r.field[0], -r.field[1], r.field[3], -r.field[4]};
        plotJob.lineColor = roundLineColor(r.field[6]);
        const double startX = r.field[0] * kX, startY = -r.field[1] * kY;
        const double endX = r.field[3] * kX, endY = -r.field[4] * kY;
        bool outOfRange = false;
        if (isPlottedColor(plotJob.lineColor)) {
            // A record beyond the reach of the step counters ends the job before it moves anything.
            outOfRange = !fitsInSteps(startX) || !fitsInSteps(startY) || !fitsInSteps(endX) || !fitsInSteps(endY);
            if (!outOfRange)
                plotSegment(roundToSteps(startX), roundToSteps(startY), roundToSteps(endX), roundToSteps(endY));
        }
        endOfDrawing = outOfRange || atEndOfFile(file) || r.field[6] == 0.0 || plotJob.abortRequested;
    }

    // A number that did not read leaves an error pending, which would stop the close.
    takeFileError();
    closeFile(file);
    clearLineColors();
    returnToHome();
    resetOutputs();
    plotJob.plotRunning = false;
}
