// How far a file job has come and how long it has left: the file counted once before the job,
// the machine's time for each segment worked out from the settings in use (feed table, ramp,
// pulse widths, direction change pause, aux delays), and the progress row of the run screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/run_records.h"
#include "platform/platform.h"

// The path of a job as far as it has been added up, from the position it started at.
struct PathEstimate {
    int64_t records = 0;
    double drawnSteps = 0.0;      // length moved at the segments' own colors
    double travelSteps = 0.0;     // length moved at the travel speed between them
    double travelInches = 0.0;    // the same in inches
    double microseconds = 0.0;    // the machine's time for it
    int32_t x = 0, y = 0, z = 0;  // where the last segment ended
    int8_t backlashSide[3] = {};             // the side each axis's backlash was last taken up to
    int8_t direction[3] = {1, 1, 1};         // the direction lines of X, Y, Z as last put out
    uint8_t auxWanted[4] = {};               // outputs A to D as the colors so far want them
    uint8_t auxApplied[4] = {};              // and as last put out
    bool auxPending = false;                 // the wanted levels may differ from those put out
    int32_t color = -1000000;                // the color of the last segment (none yet)
    uint64_t feedCost = 0;                   // and its feed delay's time at each iteration
    bool toolDown = false;                   // GRAVLIN's tool
    int32_t homeX = 0, homeY = 0, homeZ = 0; // where the job goes back to
};

// Starts an estimate at the current position, with the ramp's delays summed for the job.
void beginPathEstimate(PathEstimate& path);
// Adds a segment drawn at a color, with the travel to its start when it does not begin where
// the last one ended.
void addSegmentEstimate(PathEstimate& path, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                        int32_t z1, int16_t color);
// The way back to the home point at the end of the job: the tool lifted, one line home.
void addReturnHomeEstimate(PathEstimate& path);

// Row of the run screen that the progress stands on: free of the status box, the C angle and the
// help lines.
constexpr int progressRow = 20;

// The path and the time up to a record of the count, kept every so many records.
struct ProgressMark {
    double pathSteps;
    double microseconds;
};

// What one record of a file job does, worked out by the count before the job and kept for it,
// so that the job neither reads the record nor works it out again.
struct RecordAction {
    RawSegment raw;        // its segment in file units, as the C axis takes it
    int32_t steps[6];      // its segment in steps (start X, Y, Z, end X, Y, Z) when it moves
    int16_t color;         // the line color it sets
    bool moves;            // it moves the machine
    bool endsJob;          // the job ends with it
    const char* fault;     // why the job stops at it, or nullptr
};

// The actions of a file are kept while they fit in this many bytes; a longer file is read again.
constexpr std::size_t keptActionBytes = std::size_t{4} << 20;
constexpr std::size_t keptActionLimit = keptActionBytes / sizeof(RecordAction);

struct JobProgress {
    bool totalsKnown = false;
    // Every record's action the count read, in order, while they all fit (keptWhole); else none.
    std::unique_ptr<RecordAction[]> kept;
    std::size_t keptCount = 0, nextKept = 0;
    bool keptWhole = true;
    RecordAction counting{};  // where the count reads once the actions no longer fit
    PathEstimate total;         // the whole file, when it could be counted
    double returnHomeUs = 0.0;  // the way home after the last record, when counted
    PathEstimate finished;      // the whole file and the way home, when counted
    // marks[i] holds the path and time after i * markEvery records; when they become too many,
    // every other one goes and the spacing doubles, so memory stays bounded.
    std::vector<ProgressMark> marks;
    int64_t markEvery = 1;
    int64_t untilMark = 1;      // records to the next mark
    int64_t recordsDone = 0;
    uint64_t startedUs = 0;
    uint64_t shownUs = 0;
    // What the preview tells of the count: the drawn segments' extent in steps (X, Y, Z), taken
    // only for a preview, and the first record that lies beyond the step counters' reach (0: none).
    bool extentWanted = false;
    bool anyDrawn = false;
    int64_t low[3] = {}, high[3] = {};
    int32_t lastEnd[3] = {};   // where the last segment counted ended
    int64_t beyondStepRangeRecord = 0;
};

// The count reads through a small buffer of its own.
constexpr std::size_t fileJobCountBufferBytes = 16384;

// The count's start at the current position.
void beginCount(JobProgress& progress);
// Lets the kept actions go, when a file has more than fit: the job reads it again.
void dropKeptActions(JobProgress& progress);
// Where the count reads the next record's action: the next kept place while they fit, else a
// place of the count's own.
inline RecordAction& countPlace(JobProgress& progress)
{
    if (progress.keptWhole && progress.keptCount < keptActionLimit) return progress.kept[progress.keptCount++];
    if (progress.keptWhole) dropKeptActions(progress);
    return progress.counting;
}
// Adds the action of a record the count read to the count.
void countAction(JobProgress& progress, const RecordAction& action);
// Whether the job takes its records' actions from the count rather than from its file.
inline bool replaysKeptActions(const JobProgress& progress) { return progress.totalsKnown && progress.keptWhole; }
// The next kept action; once none is left, one that ends the job and does nothing else.
inline const RecordAction& takeKeptAction(JobProgress& progress)
{
    static constexpr RecordAction end{{}, {}, 0, false, true, nullptr};
    return progress.nextKept < progress.keptCount ? progress.kept[progress.nextKept++] : end;
}

// Opens the job's file a second time for the count: false for a file that cannot be counted fast
// (a device) or not opened; the buffer is the count's own. Keys are served at each refill of it,
// and an abort ends the count (and the job) at once.
bool openForCounting(TextFile& file, std::vector<char>& buffer, const std::string& name);
// One pass over the file before the job, after its header line where it has one: each record's
// action read by `nextAction(file, action)` and counted, up to the one that ends the job or an
// abort. False when the file cannot be counted (see openForCounting).
template <class NextAction>
bool countRecords(const std::string& name, bool header, JobProgress& progress, TextFile& file, NextAction nextAction)
{
    std::vector<char> buffer;
    if (!openForCounting(file, buffer, name)) return false;
    if (header) skipToNextLine(file);
    beginCount(progress);
    bool end = false;
    while (!end && !plotJob.abortRequested) {
        RecordAction& a = countPlace(progress);
        nextAction(file, a);
        countAction(progress, a);
        end = a.endsJob;
    }
    return true;
}
// Ends the count (the file closed, a read error it left cleared) and starts the clock of the job.
void startJobProgress(JobProgress& progress, TextFile& countedFile, bool counted);

// The path and time the count found up to that many records, between its marks.
ProgressMark progressAt(const JobProgress& progress, int64_t records);
// The machine's time the job has left after that many records, the way home included.
double timeLeftAfter(const JobProgress& progress, int64_t records);

// In batch mode with a preview asked for, the figures of the job at its end: the drawing's
// extent in inches and steps, the travel, the step range and the machine's travel, the estimate.
void reportPreview(const JobProgress& progress, const std::string& name);

// One more record carried out; the row is written at most four times a second unless forced (at
// the end), and only here, between segments.
void advanceJobProgress(JobProgress& progress, bool force);
// The row's text at that moment; for the tests.
std::string jobProgressText(const JobProgress& progress, uint64_t nowUs);
