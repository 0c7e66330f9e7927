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

// A color without a feed delay entry; the message names the color.
const char* const colorAboveTable = "has a color above 255";

// Why the job cannot carry out a record of that color, or nullptr when it can.
const char* recordFault(const DrawingRecord& r, int16_t color, const Scale& k)
{
    if (r.readError != 0) return unreadableValue;
    if (color > 255) return colorAboveTable;
    const double f[6] = {r.field[0] * k.kX, r.field[1] * k.kY, r.field[2] * k.kZ,
                         r.field[3] * k.kX, r.field[4] * k.kY, r.field[5] * k.kZ};
    for (const double steps : f)
        if (!fitsInSteps(steps)) return beyondStepRange;
    return nullptr;
}

// What the next record of the file does: a cut at a color above 0, or the fault that stops the
// job there.
[[gnu::always_inline]] inline void nextAction(TextFile& file, const Scale& k, RecordAction& a)
{
    const DrawingRecord r = readDrawingRecord(file);
    a = RecordAction{};
    a.color = roundLineColor(r.field[6]);
    a.endsJob = atEndOfFile(file) || r.field[6] == 0.0;
    if (a.color > 0 || r.readError != 0) {
        a.fault = recordFault(r, a.color, k);
        a.endsJob = a.endsJob || a.fault != nullptr;
        a.moves = a.fault == nullptr;
        const double scale[6] = {k.kX, k.kY, k.kZ, k.kX, k.kY, k.kZ};
        for (int i = 0; i < 6 && a.moves; ++i) a.steps[i] = roundToSteps(r.field[i] * scale[i]);
    }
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
    const bool countedWhole =
        countRecords(name, true, progress, counted, [&](TextFile& f, RecordAction& a) { nextAction(f, k, a); });
    startJobProgress(progress, counted, countedWhole);

    // A record the job cannot carry out stops it where it stands, like an abort.
    const bool replay = replaysKeptActions(progress);
    bool stoppedAtFault = false;
    bool endOfPath = false;
    for (int64_t recordNumber = 1; !endOfPath; ++recordNumber) {
        RecordAction read;
        if (!replay) nextAction(file, k, read);
        const RecordAction& a = replay ? takeKeptAction(progress) : read;
        plotJob.lineColor = a.color;
        // A record whose reading an abort cut short is not carried out.
        if (a.fault != nullptr && !plotJob.abortRequested) {
            reportRecordFault(a.fault == colorAboveTable ? "has color " + std::to_string(a.color) + ", above 255"
                                                          : std::string(a.fault),
                              recordNumber);
            stoppedAtFault = true;
            break;
        }
        if (a.moves && !plotJob.abortRequested) {
            const int32_t* const s = a.steps;
            cutSegment(s[0], s[1], s[2], s[3], s[4], s[5]);
        }
        endOfPath = a.endsJob || plotJob.abortRequested;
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
