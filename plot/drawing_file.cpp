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

struct StepSegment {
    int32_t startX, startY, endX, endY;
};

// What a record does: nullptr and `moves` with its segment in steps, or the reason it ends the
// job before it moves anything (a record that did not read, or lies beyond the step counters).
const char* recordSegment(const DrawingRecord& r, int16_t color, double kX, double kY, bool& moves, StepSegment& s)
{
    moves = false;
    if (r.readError != 0) return unreadableValue;
    if (!isPlottedColor(color)) return nullptr;
    const double startX = r.field[0] * kX, startY = -r.field[1] * kY;
    const double endX = r.field[3] * kX, endY = -r.field[4] * kY;
    if (!fitsInSteps(startX) || !fitsInSteps(startY) || !fitsInSteps(endX) || !fitsInSteps(endY))
        return beyondStepRange;
    s = {roundToSteps(startX), roundToSteps(startY), roundToSteps(endX), roundToSteps(endY)};
    moves = true;
    return nullptr;
}

// One pass over the file before the job: its records and the path they make.
bool countDrawing(const std::string& name, double kX, double kY, JobProgress& progress, TextFile& file)
{
    std::vector<char> buffer;
    if (!openForCounting(file, buffer, name)) return false;
    skipToNextLine(file);
    beginCount(progress);
    bool end = false;
    while (!end && !plotJob.abortRequested) {
        const DrawingRecord r = readDrawingRecord(file);
        const int16_t color = roundLineColor(r.field[6]);
        bool moves = false;
        StepSegment s{};
        const char* fault = recordSegment(r, color, kX, kY, moves, s);
        if (moves) countSegment(progress, s.startX, s.startY, 0, s.endX, s.endY, 0, color);
        if (!moves) countRecordWithoutMove(progress);
        if (fault == beyondStepRange) progress.beyondStepRangeRecord = progress.total.records;
        const bool fileEnds = atEndOfFile(file);
        keepDrawingRecord(progress, r, fileEnds);
        end = fault != nullptr || fileEnds || r.field[6] == 0.0;
    }
    return true;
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
    startJobProgress(progress, counted, countDrawing(name, kX, kY, progress, counted));

    bool endOfDrawing = false;
    for (long recordNumber = 1; !endOfDrawing; ++recordNumber) {
        DrawingRecord r;
        bool fileEnds = false;
        nextDrawingRecord(progress, file, r, fileEnds);
        plotJob.rawSegment = {r.field[0], -r.field[1], r.field[3], -r.field[4]};
        plotJob.lineColor = roundLineColor(r.field[6]);
        bool moves = false;
        StepSegment s{};
        // A record whose reading an abort cut short is not carried out.
        const char* fault = plotJob.abortRequested ? nullptr : recordSegment(r, plotJob.lineColor, kX, kY, moves, s);
        if (moves) plotSegment(s.startX, s.startY, s.endX, s.endY);
        if (fault != nullptr) {
            toolUp();  // not left resting on the work while the message waits
            reportRecordFault(fault, recordNumber);
        }
        endOfDrawing = fault != nullptr || fileEnds || r.field[6] == 0.0 || plotJob.abortRequested;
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
