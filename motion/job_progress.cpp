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
#include "motion/line_engine.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

namespace {

constexpr uint64_t showIntervalUs = 250000;
constexpr int64_t walkedIterations = 65536;

// rampDelaySums[i]: the time of the ramp delays at entries 1 to i, for the settings of this job.
uint64_t rampDelaySums[rampSlopeEntries];

uint64_t rampDelaysBetween(int64_t first, int64_t last)
{
    first = std::max<int64_t>(first, 1);
    last = std::min<int64_t>(last, rampSlopeEntries - 1);
    if (last < first) return 0;
    return rampDelaySums[last] - rampDelaySums[first - 1];
}

// The ramp's share of a walk of `iterations` steps along a line of `length` steps, the same
// index walk as the line engine's.
uint64_t rampTime(double length, int64_t iterations)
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

int8_t signOf(int64_t delta) { return delta > 0 ? 1 : (delta < 0 ? -1 : 0); }

// The pulse width a step of these axes is held for: the widest of them.
uint16_t widthOf(bool x, bool y, bool z)
{
    const MachineConfig& m = machineConfig;
    uint16_t width = 0;
    if (x) width = std::max(width, m.pulseWidthFactorX);
    if (y) width = std::max(width, m.pulseWidthFactorY);
    if (z) width = std::max(width, m.pulseWidthFactorZ);
    return width;
}

// The pulse widths of a walk, each step held twice: exactly, iteration by iteration as the line
// engine decides which axes step, or (cheap enough for between the segments of a running job)
// the widest pulse on each step of the longest axis.
uint64_t pulseTime(int64_t dX, int64_t dY, int64_t dZ, double length, int64_t iterations, Estimate how)
{
    if (how == Estimate::quick) {
        const int64_t steps = std::max({std::llabs(dX), std::llabs(dY), std::llabs(dZ)});
        return 2 * uint64_t{widthOf(dX != 0, dY != 0, dZ != 0)} * static_cast<uint64_t>(steps);
    }
    const double uX = static_cast<double>(dX) / length, uY = static_cast<double>(dY) / length,
                 uZ = static_cast<double>(dZ) / length;
    // A long line repeats the pattern of its steps: its first stretch stands for the rest.
    const int64_t walked = std::min(iterations, walkedIterations);
    uint64_t time = 0;
    int64_t oX = 0, oY = 0, oZ = 0;
    for (int64_t t = 1; t < walked; ++t) {
        const double at = static_cast<double>(t);
        const int64_t nX = roundHalfAway(uX * at), nY = roundHalfAway(uY * at), nZ = roundHalfAway(uZ * at);
        time += widthOf(nX != oX, nY != oY, nZ != oZ);
        oX = nX;
        oY = nY;
        oZ = nZ;
    }
    if (walked < iterations) {
        time = static_cast<uint64_t>(std::llround(static_cast<double>(time) * static_cast<double>(iterations - 1) /
                                                  static_cast<double>(walked - 1)));
        return 2 * (time + widthOf(dX != 0, dY != 0, dZ != 0));
    }
    time += widthOf(dX != oX, dY != oY, dZ != oZ);  // the landing step
    return 2 * time;
}

// The walk of one line at a feed delay, without its start: feed and ramp delays per unit of
// length and the pulse widths.
uint64_t walkTime(int64_t dX, int64_t dY, int64_t dZ, int32_t feedDelay, Estimate how)
{
    const double fX = static_cast<double>(dX), fY = static_cast<double>(dY), fZ = static_cast<double>(dZ);
    const double length = std::sqrt(fX * fX + fY * fY + fZ * fZ);
    const int64_t iterations = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(length)));
    uint64_t time = static_cast<uint64_t>(iterations) * delayMicrosecondsCost(feedDelay);
    if (machineConfig.rampMode != 0) time += rampTime(length, iterations);
    if (length > 0.0) time += pulseTime(dX, dY, dZ, length, iterations, how);
    return time;
}

// The machine's time for one move of the line engine, in microseconds: the backlash take-up
// of each axis that moves another way than its last move (X and Y; Z too in MOLVEK), a walk
// even where the backlash is 0, the direction change pause before the first step of each walk
// that turns a direction line, and the walk.
double lineTime(PathEstimate& path, int64_t dX, int64_t dY, int64_t dZ, int32_t feedDelay)
{
    const MachineConfig& m = machineConfig;
    const int64_t delta[3] = {dX, dY, dZ};
    int8_t* const lastSign[3] = {&path.signX, &path.signY, &path.signZ};
    const double backlash[3] = {m.backlashX * m.workingStepsPerInchX, m.backlashY * m.workingStepsPerInchY,
                                m.backlashZ * m.workingStepsPerInchZ};
    const uint64_t pause = delayMicrosecondsCost(m.directionChangePauseUs);
    uint64_t time = 0;
    for (int axis = 0; axis < (program->threeAxis ? 3 : 2); ++axis) {
        const int8_t sign = signOf(delta[axis]);
        if (sign == 0 || sign == *lastSign[axis]) continue;
        *lastSign[axis] = sign;
        const int64_t steps = sign * roundHalfAway(std::fabs(backlash[axis]));
        if (steps != 0 && sign != path.direction[axis]) {
            time += pause;
            path.direction[axis] = sign;
        }
        time += walkTime(axis == 0 ? steps : 0, axis == 1 ? steps : 0, axis == 2 ? steps : 0, feedDelay, path.how);
    }
    bool turns = false;
    for (int axis = 0; axis < 3; ++axis) {
        const int8_t sign = signOf(delta[axis]);
        if (sign == 0 || sign == path.direction[axis]) continue;
        turns = true;
        path.direction[axis] = sign;
    }
    if (turns) time += pause;
    return static_cast<double>(time + walkTime(dX, dY, dZ, feedDelay, path.how));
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
    path.microseconds += lineTime(path, 0, 0, steps, delay);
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


}  // namespace

void beginPathEstimate(PathEstimate& path, Estimate how)
{
    path = PathEstimate{};
    path.how = how;
    const PositionCounters& c = positionCounters;
    path.x = path.homeX = c.lastTargetX;
    path.y = path.homeY = c.lastTargetY;
    path.z = path.homeZ = program->threeAxis ? c.lastTargetZ : c.z;
    path.toolDown = plotJob.toolIsDown;
    path.signX = c.lastSignX;
    path.signY = c.lastSignY;
    path.signZ = c.lastSignZ;
    const Axis axes[3] = {Axis::X, Axis::Y, Axis::Z};
    for (int axis = 0; axis < 3; ++axis)
        path.direction[axis] = (portLatch.directionLatch & directionBit(axes[axis])) != 0 ? -1 : 1;
    rampDelaySums[0] = 0;
    for (int i = 1; i < rampSlopeEntries; ++i) rampDelaySums[i] = rampDelaySums[i - 1] + delayMicrosecondsCost(rampSlope[i]);
}

void addSegmentEstimate(PathEstimate& path, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                        int32_t z1, int16_t color)
{
    ++path.records;
    const bool withTool = !program->threeAxis;
    if (withTool) z0 = z1 = path.z;  // the tool's own height
    if (x0 != path.x || y0 != path.y || z0 != path.z) {
        if (withTool && path.toolDown) addToolMove(path, false);
        if (withTool) z0 = z1 = path.z;
        const int64_t dX = int64_t{x0} - path.x, dY = int64_t{y0} - path.y, dZ = int64_t{z0} - path.z;
        path.travelSteps += std::sqrt(double(dX) * double(dX) + double(dY) * double(dY) + double(dZ) * double(dZ));
        path.microseconds += lineTime(path, dX, dY, dZ, feedDelayOf(0));
    }
    if (withTool && !path.toolDown) {
        addToolMove(path, true);
        z0 = z1 = path.z;
    }
    const int64_t dX = int64_t{x1} - x0, dY = int64_t{y1} - y0, dZ = int64_t{z1} - z0;
    path.drawnSteps += std::sqrt(double(dX) * double(dX) + double(dY) * double(dY) + double(dZ) * double(dZ));
    path.microseconds += lineTime(path, dX, dY, dZ, feedDelayOf(color));
    path.x = x1;
    path.y = y1;
    path.z = z1;
}

void addReturnHomeEstimate(PathEstimate& path)
{
    if (!program->threeAxis && path.toolDown) addToolMove(path, false);
    const int64_t dX = int64_t{path.homeX} - path.x, dY = int64_t{path.homeY} - path.y;
    const int64_t dZ = program->threeAxis ? int64_t{path.homeZ} - path.z : 0;
    if (dX == 0 && dY == 0 && dZ == 0) return;
    path.travelSteps += std::sqrt(double(dX) * double(dX) + double(dY) * double(dY) + double(dZ) * double(dZ));
    path.microseconds += lineTime(path, dX, dY, dZ, feedDelayOf(0));
    path.x = path.homeX;
    path.y = path.homeY;
    path.z = program->threeAxis ? path.homeZ : path.z;
}

void beginCount(JobProgress& progress)
{
    beginPathEstimate(progress.total, Estimate::exact);
    beginPathEstimate(progress.totalQuick, Estimate::quick);
}

void countSegment(JobProgress& progress, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                  int16_t color)
{
    addSegmentEstimate(progress.total, x0, y0, z0, x1, y1, z1, color);
    addSegmentEstimate(progress.totalQuick, x0, y0, z0, x1, y1, z1, color);
}

void countRecordWithoutMove(JobProgress& progress)
{
    ++progress.total.records;
    ++progress.totalQuick.records;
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
        PathEstimate home = progress.total;
        addReturnHomeEstimate(home);
        progress.returnHomeUs = home.microseconds - progress.total.microseconds;
    }
    beginPathEstimate(progress.done, Estimate::quick);
    progress.startedUs = clockMicroseconds();
    showJobProgress(progress, true);
}

std::string jobProgressText(const JobProgress& progress, uint64_t nowUs)
{
    const PathEstimate& done = progress.done;
    std::string text = "Record " + std::to_string(done.records);
    if (progress.totalsKnown) {
        const PathEstimate& total = progress.total;
        text += " of " + std::to_string(total.records);
        const double length = total.drawnSteps + total.travelSteps;
        const double share = length > 0.0 ? 100.0 * (done.drawnSteps + done.travelSteps) / length : 100.0;
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.1f", std::min(share, 100.0));
        text += "   Path " + std::string(percent) + " %";
    }
    text += "   Elapsed " + clockText(nowUs - progress.startedUs);
    if (progress.totalsKnown) {
        // The exact total, less the share of it that the quick estimate of the records done makes.
        const double quick = progress.totalQuick.microseconds;
        const double doneShare = quick > 0.0 ? std::min(1.0, done.microseconds / quick) : 1.0;
        const double left = progress.total.microseconds * (1.0 - doneShare) + progress.returnHomeUs;
        text += "   Left " + clockText(static_cast<uint64_t>(left));
    }
    return text;
}

void showJobProgress(JobProgress& progress, bool force)
{
    const uint64_t now = clockMicroseconds();
    if (!force && now - progress.shownUs < showIntervalUs) return;
    progress.shownUs = now;
    std::string text = jobProgressText(progress, now);
    text.resize(79, ' ');
    writeAt(1, progressRow, text);
}
