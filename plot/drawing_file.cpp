#include "plot/drawing_file.h"

#include <cstdint>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion/drawing_record.h"
#include "motion/file_job_start.h"
#include "motion/homing.h"
#include "motion/line_colors.h"
#include "motion/record_faults.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "plot/segment_moves.h"
#include "screen/screen.h"

void plotDrawingFile(const std::string& name)
{
    if (isBlankName(name)) return;

    std::vector<char> buffer;
    TextFile file;
    if (!startFileJob(file, buffer, name, "Now Plotting KARVELIN ASCII file: ")) return;
    skipToNextLine(file);

    const double kX = machineConfig.plotScale * machineConfig.stepsPerInchX;
    const double kY = machineConfig.plotScale * machineConfig.stepsPerInchY;

    bool endOfDrawing = false;
    for (long recordNumber = 1; !endOfDrawing; ++recordNumber) {
        const DrawingRecord r = readDrawingRecord(file);
        plotJob.rawSegment = {r.field[0], -r.field[1], r.field[3], -r.field[4]};
        plotJob.lineColor = roundLineColor(r.field[6]);
        const double startX = r.field[0] * kX, startY = -r.field[1] * kY;
        const double endX = r.field[3] * kX, endY = -r.field[4] * kY;
        // A record that did not read, or lies beyond the reach of the step counters, ends the job
        // before it moves anything, and the operator learns which one before the tool goes home.
        // A record whose reading an abort cut short is not carried out.
        const char* fault = r.readError != 0 ? unreadableValue : nullptr;
        if (fault == nullptr && isPlottedColor(plotJob.lineColor) && !plotJob.abortRequested) {
            if (!fitsInSteps(startX) || !fitsInSteps(startY) || !fitsInSteps(endX) || !fitsInSteps(endY)) {
                fault = beyondStepRange;
            } else {
                plotSegment(roundToSteps(startX), roundToSteps(startY), roundToSteps(endX), roundToSteps(endY));
            }
        }
        if (fault != nullptr) {
            toolUp();  // not left resting on the work while the message waits
            reportRecordFault(fault, recordNumber);
        }
        endOfDrawing = fault != nullptr || atEndOfFile(file) || r.field[6] == 0.0 || plotJob.abortRequested;
    }

    // An error the end tests left pending would stop the close.
    takeFileError();
    closeFile(file);
    clearLineColors();
    returnToHome();
    resetOutputs();
    plotJob.plotRunning = false;
}
