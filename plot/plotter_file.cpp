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

// The job's next record: the one the count kept, or read from the file; none at the end of the
// kept ones.
RecordRead nextRecord(JobProgress& progress, TextFile& file, RawSegment& record, bool& fileEnds)
{
    if (!replaysKeptRecords(progress)) {
        const RecordRead read = readRecord(file, record);
        fileEnds = atEndOfFile(file);
        return read;
    }
    KeptRecord k{};
    fileEnds = true;
    if (!takeKeptRecord(progress, k)) return RecordRead::none;
    record = {k.field[0], k.field[1], k.field[2], k.field[3]};
    fileEnds = k.fileEnds;
    return static_cast<RecordRead>(k.status);
}

struct StepSegment {
    int32_t startX, startY, endX, endY;
};

// The reason a record cannot be carried out, or nullptr when it can: a color record sets the
// color, a stroke record's steps are put into the segment and `moves` is set.
const char* recordAction(const RawSegment& r, double kX, double kY, int16_t& color, bool& moves, StepSegment& s)
{
    moves = false;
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
    s = {roundToSteps(startX), roundToSteps(startY), roundToSteps(endX), roundToSteps(endY)};
    moves = true;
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

// One pass over the file before the job: its records and the path they make.
bool countStrokes(const std::string& name, double kX, double kY, JobProgress& progress, TextFile& file)
{
    std::vector<char> buffer;
    if (!openForCounting(file, buffer, name)) return false;
    beginCount(progress);
    int16_t color = 1;
    bool end = false;
    while (!end && !plotJob.abortRequested) {
        RawSegment record{};
        const RecordRead read = readRecord(file, record);
        const bool fileEnds = atEndOfFile(file);
        keepRecord(progress, {{record.startX, record.startY, record.endX, record.endY}, static_cast<int>(read), fileEnds});
        const char* fault = readFault(read);
        bool moves = false;
        StepSegment s{};
        if (read == RecordRead::complete) fault = recordAction(record, kX, kY, color, moves, s);
        if (moves) {
            countSegment(progress, s.startX, s.startY, 0, s.endX, s.endY, 0, color);
        } else {
            countRecordWithoutMove(progress);
        }
        if (fault == beyondStepRange) progress.beyondStepRangeRecord = progress.total.records;
        end = read != RecordRead::complete || fault != nullptr || fileEnds;
    }
    return true;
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
    startJobProgress(progress, counted, countStrokes(name, kX, kY, progress, counted));

    bool endOfStrokes = false;
    for (int64_t recordNumber = 1; !endOfStrokes; ++recordNumber) {
        RawSegment record{};
        bool fileEnds = false;
        const RecordRead read = nextRecord(progress, file, record, fileEnds);
        // A record whose reading an abort cut short is not carried out.
        const char* fault = plotJob.abortRequested ? nullptr : readFault(read);
        bool moves = false;
        StepSegment s{};
        if (read == RecordRead::complete && !plotJob.abortRequested) {
            plotJob.rawSegment = record;
            fault = recordAction(record, kX, kY, plotJob.lineColor, moves, s);
        }
        if (moves) plotSegment(s.startX, s.startY, s.endX, s.endY);
        if (fault != nullptr) {
            // The tool comes off the work before the job waits on the message.
            toolUp();
            reportRecordFault(fault, recordNumber);
        }
        endOfStrokes = read != RecordRead::complete || fault != nullptr || fileEnds ||
                       plotJob.abortRequested;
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
