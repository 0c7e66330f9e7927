#include "plot/plotter_file.h"

#include <cstdint>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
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

constexpr double fileUnitInches = 0.0001;
// A first value this large marks a record that sets the line color of the strokes after it.
constexpr double colorRecordMark = 1.0E34;
// Colors with an entry in the feed delay table; a stroke of any other color has no speed set.
constexpr int16_t lowestColor = 0;
constexpr int16_t highestColor = 255;

enum class RecordRead { complete, none, cutOff, unreadable };

// X1, Y1, X2, Y2, then the rest of the line is skipped. Only values that are really there count:
// a blank line at the end or a last line cut short is no stroke to or from the origin.
RecordRead readRecord(TextFile& file, RawSegment& record)
{
    double* const values[4] = {&record.startX, &record.startY, &record.endX, &record.endY};
    int valuesRead = 0;
    while (valuesRead < 4 && valueFollows(file)) *values[valuesRead++] = readReal(file);
    skipToNextLine(file);
    if (takeFileError() != 0) return RecordRead::unreadable;
    if (valuesRead == 0) return RecordRead::none;
    return valuesRead < 4 ? RecordRead::cutOff : RecordRead::complete;
}

// The reason a record cannot be carried out, or nullptr when it can: a color record sets the
// color, a stroke record's steps are put into the action, which then moves.
const char* recordAction(const RawSegment& r, double kX, double kY, int16_t& color, RecordAction& a)
{
    if (r.startX >= colorRecordMark) {
        const int16_t next = roundLineColor(r.startY);
        if (next < lowestColor || next > highestColor) return "sets a color outside 0-255";
        color = next;
        return nullptr;
    }
    const double startX = r.startX * kX, startY = r.startY * kY;
    const double endX = r.endX * kX, endY = r.endY * kY;
    if (!fitsInSteps(startX) || !fitsInSteps(startY) || !fitsInSteps(endX) || !fitsInSteps(endY))
        return beyondStepRange;
    a.raw = r;
    a.steps[0] = roundToSteps(startX);
    a.steps[1] = roundToSteps(startY);
    a.steps[3] = roundToSteps(endX);
    a.steps[4] = roundToSteps(endY);
    a.moves = true;
    return nullptr;
}

const char* readFault(RecordRead read)
{
    switch (read) {
    case RecordRead::cutOff: return "is cut off at the end";
    case RecordRead::unreadable: return unreadableValue;
    default: return nullptr;
    }
}

// What the next record of the file does, at the color the records before it set.
[[gnu::always_inline]] inline void nextAction(TextFile& file, double kX, double kY, int16_t& color, RecordAction& a)
{
    RawSegment record{};
    const RecordRead read = readRecord(file, record);
    a = RecordAction{};
    a.fault = read == RecordRead::complete ? recordAction(record, kX, kY, color, a) : readFault(read);
    a.color = color;
    a.endsJob = read != RecordRead::complete || a.fault != nullptr || atEndOfFile(file);
}


}  // namespace

void plotPlotterFile(const std::string& name)
{
    if (isBlankName(name)) return;

    std::vector<char> buffer;
    TextFile file;
    if (!startFileJob(file, buffer, name, "Now Plotting KARVELIN plotter file: ")) return;

    const double kX = machineConfig.stepsPerInchX * machineConfig.plotScale * fileUnitInches;
    const double kY = machineConfig.stepsPerInchY * machineConfig.plotScale * fileUnitInches;
    clearLineColors();
    plotJob.lineColor = 1;

    JobProgress progress;
    TextFile counted;
    int16_t countedColor = 1;  // the colors the records set, as the job starts them
    const bool countedWhole = countRecords(name, false, progress, counted, [&](TextFile& f, RecordAction& a) {
        nextAction(f, kX, kY, countedColor, a);
    });
    startJobProgress(progress, counted, countedWhole);

    const bool replay = replaysKeptActions(progress);
    int16_t color = plotJob.lineColor;
    bool endOfStrokes = false;
    for (int64_t recordNumber = 1; !endOfStrokes; ++recordNumber) {
        RecordAction read;
        if (!replay) nextAction(file, kX, kY, color, read);
        const RecordAction& a = replay ? takeKeptAction(progress) : read;
        // A record whose reading an abort cut short is not carried out.
        if (!plotJob.abortRequested) plotJob.lineColor = a.color;
        if (a.moves && !plotJob.abortRequested) {
            plotJob.rawSegment = a.raw;
            plotSegment(a.steps[0], a.steps[1], a.steps[3], a.steps[4]);
        }
        if (a.fault != nullptr && !plotJob.abortRequested) {
            // The tool comes off the work before the job waits on the message.
            toolUp();
            reportRecordFault(a.fault, recordNumber);
        }
        endOfStrokes = a.endsJob || plotJob.abortRequested;
        if (!plotJob.abortRequested) advanceJobProgress(progress, endOfStrokes);
    }

    closeFile(file);
    clearLineColors();
    returnToHome();
    // The job's machine time ends with the way home.
    reportPreview(progress, name);
    noteFileJob(false);
    resetOutputs();
    plotJob.plotRunning = false;
}
