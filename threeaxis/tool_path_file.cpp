#include "threeaxis/tool_path_file.h"

#include <cstdint>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/drawing_record.h"
#include "motion/file_job_start.h"
#include "motion/homing.h"
#include "motion/job_progress.h"
#include "motion/line_colors.h"
#include "motion/line_engine.h"
#include "motion/record_faults.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

struct Scale {
    double kX, kY, kZ;
};

// Why the job cannot carry out this record, or empty when it can.
std::string recordFault(const DrawingRecord& r, const Scale& k)
{
    if (r.readError != 0) return unreadableValue;
    if (plotJob.lineColor > 255) return "has color " + std::to_string(plotJob.lineColor) + ", above 255";
    const double f[6] = {r.field[0] * k.kX, r.field[1] * k.kY, r.field[2] * k.kZ,
                         r.field[3] * k.kX, r.field[4] * k.kY, r.field[5] * k.kZ};
    for (const double steps : f)
        if (!fitsInSteps(steps)) return beyondStepRange;
    return {};
}

struct StepSegment {
    int32_t x0, y0, z0, x1, y1, z1;
};

StepSegment segmentInSteps(const DrawingRecord& r, const Scale& k)
{
    return {roundToSteps(r.field[0] * k.kX), roundToSteps(r.field[1] * k.kY), roundToSteps(r.field[2] * k.kZ),
            roundToSteps(r.field[3] * k.kX), roundToSteps(r.field[4] * k.kY), roundToSteps(r.field[5] * k.kZ)};
}

// One pass over the file before the job: its records and the path they make.
bool countToolPath(const std::string& name, const Scale& k, JobProgress& progress, TextFile& file)
{
    std::vector<char> buffer;
    if (!openForCounting(file, buffer, name)) return false;
    skipToNextLine(file);
    beginCount(progress);
    const int16_t jobColor = plotJob.lineColor;
    bool end = false;
    while (!end && !plotJob.abortRequested) {
        const DrawingRecord r = readDrawingRecord(file);
        const bool fileEnds = atEndOfFile(file);
        keepDrawingRecord(progress, r, fileEnds);
        plotJob.lineColor = roundLineColor(r.field[6]);  // the fault test reads it
        bool moves = false;
        if (plotJob.lineColor > 0 || r.readError != 0) {
            const std::string fault = recordFault(r, k);
            if (fault == beyondStepRange) progress.beyondStepRangeRecord = progress.total.records + 1;
            if (!fault.empty()) break;
            const StepSegment s = segmentInSteps(r, k);
            countSegment(progress, s.x0, s.y0, s.z0, s.x1, s.y1, s.z1, plotJob.lineColor);
            moves = true;
        }
        if (!moves) countRecordWithoutMove(progress);
        end = fileEnds || r.field[6] == 0.0;
    }
    plotJob.lineColor = jobColor;
    return true;
}

}  // namespace

void cutSegment(int32_t startX, int32_t startY, int32_t startZ, int32_t endX, int32_t endY, int32_t endZ)
{
    if (plotJob.lineColor == machineConfig.pauseColor) pauseForColor();
    applyLineColorActions();

    const PositionCounters& c = positionCounters;
    if (startX != c.lastTargetX || startY != c.lastTargetY || startZ != c.lastTargetZ) {
        plotJob.feedColor = 0;
        moveLine(c.lastTargetX, c.lastTargetY, c.lastTargetZ, startX, startY, startZ);
        // An aborted travel never reached the start, so the cut would begin somewhere else.
        if (plotJob.abortRequested) return;
    }
    plotJob.feedColor = plotJob.lineColor;
    moveLine(startX, startY, startZ, endX, endY, endZ);
}

void plotToolPathFile(const std::string& name)
{
    if (isBlankName(name)) return;

    std::vector<char> buffer;
    TextFile file;
    if (!startFileJob(file, buffer, name, "Now 3D-CAM Plotting KARVELIN ASCII file: ")) return;
    skipToNextLine(file);
    const MachineConfig& m = machineConfig;
    const Scale k{m.plotScale * m.stepsPerInchX, m.plotScale * -m.stepsPerInchY, m.plotScale * m.stepsPerInchZ};

    JobProgress progress;
    TextFile counted;
    startJobProgress(progress, counted, countToolPath(name, k, progress, counted));

    // A record the job cannot carry out stops it where it stands, like an abort.
    bool stoppedAtFault = false;
    bool endOfPath = false;
    for (int64_t recordNumber = 1; !endOfPath; ++recordNumber) {
        DrawingRecord r;
        bool fileEnds = false;
        nextDrawingRecord(progress, file, r, fileEnds);
        plotJob.lineColor = roundLineColor(r.field[6]);
        // A record whose reading an abort cut short is not carried out.
        if ((plotJob.lineColor > 0 || r.readError != 0) && !plotJob.abortRequested) {
            const std::string fault = recordFault(r, k);
            if (!fault.empty()) {
                reportRecordFault(fault, recordNumber);
                stoppedAtFault = true;
                break;
            }
            const StepSegment s = segmentInSteps(r, k);
            cutSegment(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
        }
        endOfPath = fileEnds || r.field[6] == 0.0 || plotJob.abortRequested;
        if (!plotJob.abortRequested) advanceJobProgress(progress, endOfPath);
    }

    // A failed read after the last record leaves an error pending, which would stop the close.
    takeFileError();
    closeFile(file);
    clearLineColors();
    if (plotJob.abortRequested || stoppedAtFault) {
        // The way home from the middle of the path may cross the work: the operator jogs clear
        // and homes. A cutter that never left the home point needs no way back.
        if (!atHomePoint()) {
            showTitleHeader();
            showStatus("No safe path to HOME, use mode 3 & 9 from main menu, press [Any-Key].");
            waitAnyKey();
            restoreScreen();
        }
    } else {
        returnToHome();
    }
    plotJob.plotRunning = false;
    reportPreview(progress, name);
    noteFileJob(false);
}
