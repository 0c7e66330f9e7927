// How far a file job has come and how long it has left: the file counted once before the job,
// the machine's time for each segment worked out from the settings in use (feed table, ramp,
// pulse widths, direction change pause), and the progress row of the run screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// An estimate is exact (the count before the job: the line engine's steps walked through) or
// quick (the running job: the widest pulse on each step of the longest axis, no walk).
enum class Estimate { exact, quick };

// The path of a job as far as it has been added up, from the position it started at.
struct PathEstimate {
    int64_t records = 0;
    double drawnSteps = 0.0;      // length moved at the segments' own colors
    double travelSteps = 0.0;     // length moved at the travel speed between them
    double microseconds = 0.0;    // the machine's time for it
    int32_t x = 0, y = 0, z = 0;  // where the last segment ended
    int8_t signX = 0, signY = 0, signZ = 0;  // the side each axis's backlash was last taken up to
    int8_t direction[3] = {1, 1, 1};         // the direction lines of X, Y, Z as last put out
    bool toolDown = false;                   // GRAVLIN's tool
    int32_t homeX = 0, homeY = 0, homeZ = 0; // where the job goes back to
    Estimate how = Estimate::exact;
};

// Starts an estimate at the current position, with the ramp's delays summed for the job.
void beginPathEstimate(PathEstimate& path, Estimate how);
// Adds a segment drawn at a color, with the travel to its start when it does not begin where
// the last one ended.
void addSegmentEstimate(PathEstimate& path, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                        int32_t z1, int16_t color);

// The way back to the home point at the end of the job: the tool lifted, one line home.
void addReturnHomeEstimate(PathEstimate& path);

// Row of the run screen that the progress stands on: free of the status box, the C angle and the
// help lines.
constexpr int progressRow = 20;

struct JobProgress {
    bool totalsKnown = false;
    PathEstimate total;       // the whole file, when it could be counted
    PathEstimate totalQuick;  // the same, estimated as the running job estimates its records
    PathEstimate done;        // the records carried out so far, quick
    double returnHomeUs = 0.0;  // the way home after the last record, when counted
    uint64_t startedUs = 0;
    uint64_t shownUs = 0;
};

// The count reads through a small buffer of its own.
constexpr std::size_t fileJobCountBufferBytes = 16384;

// The count's start at the current position, and each record it reads (with its segment, or
// none when it moves nothing).
void beginCount(JobProgress& progress);
void countSegment(JobProgress& progress, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                  int16_t color);
void countRecordWithoutMove(JobProgress& progress);

// Opens the job's file a second time for the count: false for a file that cannot be counted fast
// (a device) or not opened; the buffer is the count's own. Keys are served at each refill of it,
// and an abort ends the count (and the job) at once.
bool openForCounting(TextFile& file, std::vector<char>& buffer, const std::string& name);
// Ends the count (the file closed, a read error it left cleared) and starts the clock of the job.
void startJobProgress(JobProgress& progress, TextFile& countedFile, bool counted);

// The progress row, written at most four times a second unless forced (at the start and end).
void showJobProgress(JobProgress& progress, bool force);
// The row's text at that moment; for the tests.
std::string jobProgressText(const JobProgress& progress, uint64_t nowUs);
