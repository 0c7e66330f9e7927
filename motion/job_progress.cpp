#include "motion/job_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "config/run_records.h"
#include "machine/port_pins.h"
#include "machine/step_generator.h"
#include "machine/timing.h"
#include "motion/file_job_start.h"
#include "motion/line_colors.h"
#include "motion/line_engine.h"
#include "motion/record_faults.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

namespace {

constexpr uint64_t showIntervalUs = 250000;
constexpr int64_t walkedIterations = 65536;
constexpr std::size_t mostMarks = 2048;

// rampDelaySums[i]: the time of the ramp delays at entries 1 to i, for the settings of this job.
uint64_t rampDelaySums[rampSlopeEntries];

// What the settings of this job make of each walk, worked out once when an estimate begins.
struct WalkSettings {
    uint64_t feedCost[256];    // the time of a color's feed delay at each iteration
    uint64_t travelCost;       // the same at the travel speed (color 0)
    uint64_t pause;            // the direction change pause
    int64_t backlashSteps[3];  // each axis's backlash take-up in steps
    int backlashAxes;          // the axes taken up: X and Y, and Z in MOLVEK
    bool withTool;             // GRAVLIN's tool lifts and lowers between strokes
    bool ramping;
    uint64_t emptyWalkRamp;    // the ramp's share of a walk of no steps
    bool pulses;               // any pulse width at all
};
WalkSettings walk;

uint64_t feedCostOf(int16_t color) { return color >= 0 && color <= 255 ? walk.feedCost[color] : 0; }

uint64_t rampDelaysBetween(int64_t first, int64_t last)
{
    first = std::max<int64_t>(first, 1);
    last = std::min<int64_t>(last, rampSlopeEntries - 1);
    if (last < first) return 0;
    return rampDelaySums[last] - rampDelaySums[first - 1];
}

// The ramp's share of a walk of `iterations` steps along a line of `length` steps, the same
// index walk as the line engine's.
[[gnu::noinline]] uint64_t rampTime(double length, int64_t iterations)
{
    const RampBounds b = rampBoundsFor(length);
    const int64_t up = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(b.upEnd)), 0, iterations);
    const int64_t lastLevel = std::min<int64_t>(iterations - 1, static_cast<int64_t>(std::floor(b.downStart)));
    const int64_t level = std::max<int64_t>(0, lastLevel - up + 1);
    const int64_t down = iterations - up - level;
    const int64_t bottom = b.index - up;
    return rampDelaysBetween(bottom, b.index - 1) + static_cast<uint64_t>(level) * rampDelaysBetween(bottom, bottom) +
           rampDelaysBetween(bottom + 1, bottom + down);
}

int8_t signOf(int64_t delta) { return static_cast<int8_t>((delta > 0) - (delta < 0)); }

// The pulse widths of a walk, each step held twice, iteration by iteration as the line engine
// decides which axes step.
[[gnu::noinline]] uint64_t pulseTime(int64_t dX, int64_t dY, int64_t dZ, double length, int64_t iterations)
{
    const MachineConfig& m = machineConfig;
    const uint16_t wX = dX != 0 ? m.pulseWidthFactorX : 0, wY = dY != 0 ? m.pulseWidthFactorY : 0,
                   wZ = dZ != 0 ? m.pulseWidthFactorZ : 0;
    if (wX == 0 && wY == 0 && wZ == 0) return 0;
    AxisWalk aX{std::fabs(static_cast<double>(dX)) / length, 0.5}, aY{std::fabs(static_cast<double>(dY)) / length, 0.5},
        aZ{std::fabs(static_cast<double>(dZ)) / length, 0.5};
    // A long line repeats the pattern of its steps: its first stretch stands for the rest.
    const int64_t walked = std::min(iterations, walkedIterations);
    uint64_t time = 0;
    int64_t stepsX = 0, stepsY = 0, stepsZ = 0;
    for (int64_t t = 1; t < walked; ++t) {
        const double at = static_cast<double>(t);
        const uint8_t sX = walkReaches(aX, at), sY = walkReaches(aY, at), sZ = walkReaches(aZ, at);
        stepsX += sX;
        stepsY += sY;
        stepsZ += sZ;
        time += std::max({sX ? wX : uint16_t{0}, sY ? wY : uint16_t{0}, sZ ? wZ : uint16_t{0}});
    }
    if (walked < iterations) {
        time = static_cast<uint64_t>(std::llround(static_cast<double>(time) * static_cast<double>(iterations - 1) /
                                                  static_cast<double>(walked - 1)));
        return 2 * (time + std::max({wX, wY, wZ}));
    }
    // The landing step: every axis the walk left short.
    time += std::max({stepsX < std::llabs(dX) ? wX : uint16_t{0}, stepsY < std::llabs(dY) ? wY : uint16_t{0},
                      stepsZ < std::llabs(dZ) ? wZ : uint16_t{0}});
    return 2 * time;
}

double lengthOf(int64_t dX, int64_t dY, int64_t dZ)
{
    return std::sqrt(double(dX) * double(dX) + double(dY) * double(dY) + double(dZ) * double(dZ));
}

// The walk of one line of that length, without its start: the feed delay's time at each
// iteration, the ramp's delays and the pulse widths.
inline uint64_t walkTime(int64_t dX, int64_t dY, int64_t dZ, double length, uint64_t feedCost)
{
    // The line engine makes one iteration per unit of length, at least one.
    const int64_t whole = static_cast<int64_t>(length);
    const int64_t iterations = std::max<int64_t>(1, static_cast<double>(whole) < length ? whole + 1 : whole);
    uint64_t time = static_cast<uint64_t>(iterations) * feedCost;
    if (walk.ramping) time += rampTime(length, iterations);
    if (walk.pulses && length > 0.0) time += pulseTime(dX, dY, dZ, length, iterations);
    return time;
}

// The delays of the aux outputs that a color changed, served by the first walk after it.
[[gnu::noinline]] uint64_t auxDelays(PathEstimate& path)
{
    const MachineConfig& m = machineConfig;
    uint64_t time = 0;
    for (int line = 0; line < 4; ++line) {
        if (path.auxWanted[line] > path.auxApplied[line]) time += delayMicrosecondsCost(m.auxLines[line].delayAfterHighUs);
        if (path.auxWanted[line] < path.auxApplied[line]) time += delayMicrosecondsCost(m.auxLines[line].delayAfterLowUs);
        path.auxApplied[line] = path.auxWanted[line];
    }
    path.auxPending = false;
    return time;
}

// The backlash take-up of an axis that moves to the other side, after the direction change
// pause where it turns the direction line.
uint64_t backlashTime(PathEstimate& path, int axis, int8_t sign, uint64_t feedCost)
{
    const int64_t steps = sign * walk.backlashSteps[axis];
    uint64_t time = 0;
    if (steps != 0 && sign != path.direction[axis]) {
        time += walk.pause;
        path.direction[axis] = sign;
    }
    const int64_t bX = axis == 0 ? steps : 0, bY = axis == 1 ? steps : 0, bZ = axis == 2 ? steps : 0;
    return time + walkTime(bX, bY, bZ, lengthOf(bX, bY, bZ), feedCost);
}

// The machine's time for one move of the line engine, in microseconds: the backlash take-up
// of each axis that moves another way than its last move (X and Y; Z too in MOLVEK), the
// direction change pause before the first step of each walk that turns a direction line, and
// the walk.
inline double lineTime(PathEstimate& path, int64_t dX, int64_t dY, int64_t dZ, double length, uint64_t feedCost)
{
    uint64_t time = path.auxPending ? auxDelays(path) : 0;
    // Each axis's take-up touches only its own direction line, so one pass serves both.
    const int64_t delta[3] = {dX, dY, dZ};
    bool turns = false;
    for (int axis = 0; axis < 3; ++axis) {
        const int8_t sign = signOf(delta[axis]);
        if (sign == 0) continue;
        if (axis < walk.backlashAxes && sign != path.backlashSide[axis]) {
            // Without backlash the take-up is one iteration that steps nothing.
            time += walk.backlashSteps[axis] == 0 ? feedCost + walk.emptyWalkRamp
                                                  : backlashTime(path, axis, sign, feedCost);
            path.backlashSide[axis] = sign;
        }
        if (sign != path.direction[axis]) {
            turns = true;
            path.direction[axis] = sign;
        }
    }
    if (turns) time += walk.pause;
    return static_cast<double>(time + walkTime(dX, dY, dZ, length, feedCost));
}

// A travel move: its length in steps and in inches, and its time.
void addTravel(PathEstimate& path, int64_t dX, int64_t dY, int64_t dZ)
{
    const MachineConfig& m = machineConfig;
    const double length = lengthOf(dX, dY, dZ);
    path.travelSteps += length;
    path.microseconds += lineTime(path, dX, dY, dZ, length, walk.travelCost);
    const double iX = m.workingStepsPerInchX != 0 ? double(dX) / m.workingStepsPerInchX : 0.0;
    const double iY = m.workingStepsPerInchY != 0 ? double(dY) / m.workingStepsPerInchY : 0.0;
    const double iZ = m.workingStepsPerInchZ != 0 ? double(dZ) / m.workingStepsPerInchZ : 0.0;
    path.travelInches += std::sqrt(iX * iX + iY * iY + iZ * iZ);
}

// GRAVLIN's tool lowered (+) or lifted (-) on the Z axis, or switched by its relay.
void addToolMove(PathEstimate& path, bool lower)
{
    const MachineConfig& m = machineConfig;
    const int32_t steps = lower ? m.zToolSteps : -m.zToolSteps;
    const int32_t delay = steps > 0 ? m.zToolDelayCwUs : m.zToolDelayCcwUs;
    path.toolDown = lower;
    if (m.manualZ == 1) {
        path.microseconds += static_cast<double>(delayMicrosecondsCost(delay));
        return;
    }
    path.microseconds += lineTime(path, 0, 0, steps, lengthOf(0, 0, steps), delayMicrosecondsCost(delay));
    path.z += steps;
}

std::string clockText(uint64_t microseconds)
{
    const uint64_t seconds = microseconds / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

// A mark every so many records of the count; when too many, every other one goes.
void noteMark(JobProgress& progress)
{
    if (--progress.untilMark > 0) return;
    const PathEstimate& total = progress.total;
    progress.marks.push_back({total.drawnSteps + total.travelSteps, total.microseconds});
    progress.untilMark = progress.markEvery;
    if (progress.marks.size() <= mostMarks) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < progress.marks.size(); i += 2) progress.marks[kept++] = progress.marks[i];
    progress.marks.resize(kept);
    progress.markEvery *= 2;
    progress.untilMark = progress.markEvery;
}

// Kept apart so that the test between segments stays a few instructions.
[[gnu::noinline]] void showJobProgress(JobProgress& progress, uint64_t now)
{
    progress.shownUs = now;
    std::string text = jobProgressText(progress, now);
    text.resize(79, ' ');
    writeAt(1, progressRow, text);
}

[[gnu::always_inline]] inline void addSegment(PathEstimate& path, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                        int32_t z1, int16_t color)
{
    ++path.records;
    // A color sets the same levels each time: only a change of color can change them.
    if (color != path.color) {
        path.color = color;
        path.feedCost = feedCostOf(color);
        setAuxLevelsForColor(color, path.auxWanted);
        path.auxPending = true;
    }
    const bool withTool = walk.withTool;
    if (withTool) z0 = z1 = path.z;  // the tool's own height
    if (x0 != path.x || y0 != path.y || z0 != path.z) {
        if (withTool && path.toolDown) addToolMove(path, false);
        if (withTool) z0 = z1 = path.z;
        addTravel(path, int64_t{x0} - path.x, int64_t{y0} - path.y, int64_t{z0} - path.z);
    }
    if (withTool && !path.toolDown) {
        addToolMove(path, true);
        z0 = z1 = path.z;
    }
    const int64_t dX = int64_t{x1} - x0, dY = int64_t{y1} - y0, dZ = int64_t{z1} - z0;
    const double length = lengthOf(dX, dY, dZ);
    path.drawnSteps += length;
    path.microseconds += lineTime(path, dX, dY, dZ, length, path.feedCost);
    path.x = x1;
    path.y = y1;
    path.z = z1;
}

// Widens the drawing's extent to take in a point.
inline void widenExtent(JobProgress& progress, const int32_t* point)
{
    for (int axis = 0; axis < 3; ++axis) {
        progress.low[axis] = std::min<int64_t>(progress.low[axis], point[axis]);
        progress.high[axis] = std::max<int64_t>(progress.high[axis], point[axis]);
    }
}

// A segment (start X, Y, Z, end X, Y, Z in steps) of the count.
[[gnu::always_inline]] inline void countSegment(JobProgress& progress, const int32_t* s, int16_t color)
{
    addSegment(progress.total, s[0], s[1], s[2], s[3], s[4], s[5], color);
    noteMark(progress);
    if (!progress.extentWanted) return;
    // A segment that starts where the last one ended widens the extent by its end alone.
    if (!progress.anyDrawn) {
        std::copy(s, s + 3, progress.low);
        std::copy(s, s + 3, progress.high);
        progress.anyDrawn = true;
    } else if (s[0] != progress.lastEnd[0] || s[1] != progress.lastEnd[1] || s[2] != progress.lastEnd[2]) {
        widenExtent(progress, s);
    }
    widenExtent(progress, s + 3);
    std::copy(s + 3, s + 6, progress.lastEnd);
}

inline void countRecordWithoutMove(JobProgress& progress)
{
    ++progress.total.records;
    noteMark(progress);
}

}  // namespace

void beginPathEstimate(PathEstimate& path)
{
    path = PathEstimate{};
    const PositionCounters& c = positionCounters;
    path.x = path.homeX = c.lastTargetX;
    path.y = path.homeY = c.lastTargetY;
    path.z = path.homeZ = program->threeAxis ? c.lastTargetZ : c.z;
    path.toolDown = plotJob.toolIsDown;
    path.backlashSide[0] = c.lastSignX;
    path.backlashSide[1] = c.lastSignY;
    path.backlashSide[2] = c.lastSignZ;
    const Axis axes[3] = {Axis::X, Axis::Y, Axis::Z};
    for (int axis = 0; axis < 3; ++axis)
        path.direction[axis] = (portLatch.directionLatch & directionBit(axes[axis])) != 0 ? -1 : 1;
    for (int line = 0; line < 4; ++line) {
        path.auxWanted[line] = portLatch.auxWanted[line];
        path.auxApplied[line] = portLatch.auxApplied[line];
    }
    path.auxPending = true;
    rampDelaySums[0] = 0;
    for (int i = 1; i < rampSlopeEntries; ++i) rampDelaySums[i] = rampDelaySums[i - 1] + delayMicrosecondsCost(rampSlope[i]);
    const MachineConfig& m = machineConfig;
    for (int16_t color = 0; color <= 255; ++color) walk.feedCost[color] = delayMicrosecondsCost(feedDelayOf(color));
    walk.travelCost = walk.feedCost[0];
    walk.pause = delayMicrosecondsCost(m.directionChangePauseUs);
    const double backlash[3] = {m.backlashX * m.workingStepsPerInchX, m.backlashY * m.workingStepsPerInchY,
                                m.backlashZ * m.workingStepsPerInchZ};
    for (int axis = 0; axis < 3; ++axis) walk.backlashSteps[axis] = roundHalfAway(std::fabs(backlash[axis]));
    walk.backlashAxes = program->threeAxis ? 3 : 2;
    walk.withTool = !program->threeAxis;
    walk.ramping = m.rampMode != 0;
    walk.pulses = m.pulseWidthFactorX != 0 || m.pulseWidthFactorY != 0 || m.pulseWidthFactorZ != 0;
    walk.emptyWalkRamp = walk.ramping ? rampTime(0.0, 1) : 0;
}

void addSegmentEstimate(PathEstimate& path, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                        int32_t z1, int16_t color)
{
    addSegment(path, x0, y0, z0, x1, y1, z1, color);
}

void addReturnHomeEstimate(PathEstimate& path)
{
    if (!program->threeAxis && path.toolDown) addToolMove(path, false);
    const int64_t dX = int64_t{path.homeX} - path.x, dY = int64_t{path.homeY} - path.y;
    const int64_t dZ = program->threeAxis ? int64_t{path.homeZ} - path.z : 0;
    if (dX == 0 && dY == 0 && dZ == 0) return;
    addTravel(path, dX, dY, dZ);
    path.x = path.homeX;
    path.y = path.homeY;
    path.z = program->threeAxis ? path.homeZ : path.z;
}

void beginCount(JobProgress& progress)
{
    beginPathEstimate(progress.total);
    progress.marks.assign(1, ProgressMark{0.0, 0.0});
    progress.markEvery = progress.untilMark = 1;
    progress.extentWanted = !previewName().empty();
    // Address space for the whole bound at once, not cleared: only what is used takes memory.
    progress.kept.reset(new RecordAction[keptActionLimit]);
    progress.keptCount = progress.nextKept = 0;
    progress.keptWhole = true;
}

void countAction(JobProgress& progress, const RecordAction& action)
{
    if (action.moves) {
        countSegment(progress, action.steps, action.color);
    } else {
        countRecordWithoutMove(progress);
    }
    if (action.fault == beyondStepRange) progress.beyondStepRangeRecord = progress.total.records;
}

void dropKeptActions(JobProgress& progress)
{
    progress.keptWhole = false;
    progress.kept.reset();
    progress.keptCount = 0;
}

bool openForCounting(TextFile& file, std::vector<char>& buffer, const std::string& name)
{
    buffer.assign(fileJobCountBufferBytes, 0);
    openForReading(file, name, buffer.data(), buffer.size());
    if (takeFileError() != 0) return false;
    if (!file.device) {
        file.interrupted = serveKeysWhileReading;
        return true;
    }
    closeFile(file);
    takeFileError();
    return false;
}

void startJobProgress(JobProgress& progress, TextFile& countedFile, bool counted)
{
    if (counted) {
        takeFileError();
        closeFile(countedFile);
        takeFileError();
    }
    progress.totalsKnown = counted && !plotJob.abortRequested;
    if (progress.totalsKnown) {
        progress.finished = progress.total;
        addReturnHomeEstimate(progress.finished);
        progress.returnHomeUs = progress.finished.microseconds - progress.total.microseconds;
    }
    noteJobStart(progress.totalsKnown ? progress.total.microseconds + progress.returnHomeUs : -1.0,
                 machineConfig.workingStepsPerInchX, machineConfig.workingStepsPerInchY);
    progress.recordsDone = 0;
    progress.startedUs = clockMicroseconds();
    showJobProgress(progress, progress.startedUs);
}

ProgressMark progressAt(const JobProgress& progress, int64_t records)
{
    const PathEstimate& total = progress.total;
    const ProgressMark end{total.drawnSteps + total.travelSteps, total.microseconds};
    if (progress.marks.empty() || records >= total.records) return end;
    const std::size_t i = static_cast<std::size_t>(records / progress.markEvery);
    const ProgressMark from = progress.marks[std::min(i, progress.marks.size() - 1)];
    const int64_t fromRecords = static_cast<int64_t>(i) * progress.markEvery;
    const bool lastStretch = i + 1 >= progress.marks.size();
    const ProgressMark to = lastStretch ? end : progress.marks[i + 1];
    const int64_t toRecords = lastStretch ? total.records : fromRecords + progress.markEvery;
    const double share = toRecords > fromRecords ? static_cast<double>(records - fromRecords) /
                                                       static_cast<double>(toRecords - fromRecords)
                                                 : 1.0;
    return {from.pathSteps + (to.pathSteps - from.pathSteps) * share,
            from.microseconds + (to.microseconds - from.microseconds) * share};
}

double timeLeftAfter(const JobProgress& progress, int64_t records)
{
    return std::max(0.0, progress.total.microseconds - progressAt(progress, records).microseconds) +
           progress.returnHomeUs;
}

std::string jobProgressText(const JobProgress& progress, uint64_t nowUs)
{
    const int64_t done = progress.recordsDone;
    std::string text = "Record " + std::to_string(done);
    if (progress.totalsKnown) {
        const PathEstimate& total = progress.total;
        text += " of " + std::to_string(total.records);
        const double length = total.drawnSteps + total.travelSteps;
        const double share = length > 0.0 ? 100.0 * progressAt(progress, done).pathSteps / length : 100.0;
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.1f", std::min(share, 100.0));
        text += "   Path " + std::string(percent) + " %";
    }
    text += "   Elapsed " + clockText(nowUs - progress.startedUs);
    if (progress.totalsKnown) text += "   Left " + clockText(static_cast<uint64_t>(timeLeftAfter(progress, done)));
    return text;
}

void advanceJobProgress(JobProgress& progress, bool force)
{
    ++progress.recordsDone;
    const uint64_t now = clockMicroseconds();
    if (force || now - progress.shownUs >= showIntervalUs) showJobProgress(progress, now);
}

void reportPreview(const JobProgress& progress, const std::string& name)
{
    if (previewName().empty()) return;
    const MachineConfig& m = machineConfig;
    const bool threeAxis = program->threeAxis;
    const int axes = threeAxis ? 3 : 2;
    const char* const axisNames[3] = {"X", "Y", "Z"};
    const double stepsPerInch[3] = {m.workingStepsPerInchX, m.workingStepsPerInchY, m.workingStepsPerInchZ};
    const double home[3] = {m.homePositionX, m.homePositionY, threeAxis ? m.homePositionZ : 0.0};
    auto inches = [&](int axis, int64_t steps) {
        return stepsPerInch[axis] != 0 ? static_cast<double>(steps) / stepsPerInch[axis] : 0.0;
    };
    char text[200];
    writePreviewLine("Preview of " + name + ":");
    writePreviewLine("  (in the machine's coordinates from the drawing's origin)");
    if (!progress.totalsKnown) {
        writePreviewLine("  a device: nothing counted before the job");
        return;
    }
    if (!progress.anyDrawn) writePreviewLine("  nothing drawn");
    for (int axis = 0; axis < axes && progress.anyDrawn; ++axis) {
        std::snprintf(text, sizeof text, "  drawing %s %.4f to %.4f in (%lld to %lld steps)", axisNames[axis],
                      inches(axis, progress.low[axis]), inches(axis, progress.high[axis]),
                      static_cast<long long>(progress.low[axis]), static_cast<long long>(progress.high[axis]));
        writePreviewLine(text);
    }
    std::snprintf(text, sizeof text, "  %lld records; travel %.4f in (%.0f steps)%s, the way home included",
                  static_cast<long long>(progress.total.records), progress.finished.travelInches,
                  progress.finished.travelSteps, threeAxis ? " between the cuts" : " with the tool up");
    writePreviewLine(text);
    const double foreseen = progress.finished.microseconds / 1e6;
    std::snprintf(text, sizeof text, "  foreseen machine time %s (%.1f s), the way home included",
                  clockText(static_cast<uint64_t>(foreseen * 1e6)).c_str(), foreseen);
    writePreviewLine(text);
    if (progress.beyondStepRangeRecord > 0) {
        writePreviewLine("  record " + std::to_string(progress.beyondStepRangeRecord) +
                         " lies beyond the step range: the job stops there");
    } else {
        writePreviewLine("  every point within the step range");
    }
    // The settings give the machine's travel on an axis whose home point lies away from the
    // drawing's origin: between the two.
    for (int axis = 0; axis < axes && progress.anyDrawn; ++axis) {
        const Axis a = axis == 0 ? Axis::X : (axis == 1 ? Axis::Y : Axis::Z);
        if (home[axis] == 0.0) {
            writePreviewLine(std::string("  ") + axisNames[axis] +
                             ": the settings give no travel (the home point lies at the origin)");
            continue;
        }
        const int64_t homeSteps = stepsFromInches(a, home[axis]);
        const int64_t from = std::min<int64_t>(0, homeSteps), to = std::max<int64_t>(0, homeSteps);
        const bool within = progress.low[axis] >= from && progress.high[axis] <= to;
        std::snprintf(text, sizeof text, "  %s: %s the machine's travel of %.4f to %.4f in", axisNames[axis],
                      within ? "within" : "BEYOND", inches(axis, from), inches(axis, to));
        writePreviewLine(text);
    }
}
