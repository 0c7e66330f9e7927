#include "plot/drawing_file.h"

#include <cstdint>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion/drawing_record.h"
#include "motion/file_job_start.h"
#include "motion/homing.h"
#include "motion/job_progress.h"
#include "motion/line_colors.h"
#include "motion/record_faults.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "plot/segment_moves.h"
#include "screen/screen.h"

namespace {

// What the next record of the file does: its segment in steps, or the reason it ends the job
// before it moves anything (a record that did not read, or lies beyond the step counters).
[[gnu::always_inline]] inline void nextAction(TextFile& file, double kX, double kY, RecordAction& a)
{
    const DrawingRecord r = readDrawingRecord(file);
    a = RecordAction{};
    a.color = roundLineColor(r.field[6]);
    if (r.readError != 0) {
        a.fault = unreadableValue;
    } else if (isPlottedColor(a.color)) {
        const double startX = r.field[0] * kX, startY = -r.field[1] * kY;
        const double endX = r.field[3] * kX, endY = -r.field[4] * kY;
        if (!fitsInSteps(startX) || !fitsInSteps(startY) || !fitsInSteps(endX) || !fitsInSteps(endY)) {
            a.fault = beyondStepRange;
        } else {
            a.raw = {r.field[0], -r.field[1], r.field[3], -r.field[4]};
            a.steps[0] = roundToSteps(startX);
            a.steps[1] = roundToSteps(startY);
            a.steps[3] = roundToSteps(endX);
            a.steps[4] = roundToSteps(endY);
            a.moves = true;
        }
    }
    a.endsJob = a.fault != nullptr || atEndOfFile(file) || r.field[6] == 0.0;
}


}  // namespace

void plotDrawingFile(const std::string& name)
{
    if (isBlankName(name)) return;

    std::vector<char> buffer;
    TextFile file;
    if (!startFileJob(file, buffer, name, "Now Plotting KARVELIN ASCII file: ")) return;
    skipToNextLine(file);

    const double kX = machineConfig.plotScale * machineConfig.stepsPerInchX;
    const double kY = machineConfig.plotScale * machineConfig.stepsPerInchY;

    JobProgress progress;
    TextFile counted;
    const bool countedWhole = countRecords(name, true, progress, counted,
                                           [&](TextFile& f, RecordAction& a) { nextAction(f, kX, kY, a); });
    startJobProgress(progress, counted, countedWhole);

    const bool replay = replaysKeptActions(progress);
    bool endOfDrawing = false;
    for (long recordNumber = 1; !endOfDrawing; ++recordNumber) {
        RecordAction read;
        if (!replay) nextAction(file, kX, kY, read);
        const RecordAction& a = replay ? takeKeptAction(progress) : read;
        plotJob.lineColor = a.color;
        // A record whose reading an abort cut short is not carried out.
        if (a.moves && !plotJob.abortRequested) {
            plotJob.rawSegment = a.raw;
            plotSegment(a.steps[0], a.steps[1], a.steps[3], a.steps[4]);
        }
        if (a.fault != nullptr && !plotJob.abortRequested) {
            toolUp();  // not left resting on the work while the message waits
            reportRecordFault(a.fault, recordNumber);
        }
        endOfDrawing = a.endsJob || plotJob.abortRequested;
        if (!plotJob.abortRequested) advanceJobProgress(progress, endOfDrawing);
    }

    // An error the end tests left pending would stop the close.
    takeFileError();
    closeFile(file);
    clearLineColors();
    returnToHome();
    // The job's machine time ends with the way home.
    reportPreview(progress, name);
    noteFileJob(false);
    resetOutputs();
    plotJob.plotRunning = false;
}
