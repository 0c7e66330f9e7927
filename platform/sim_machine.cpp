// The simulated machine: motors stepped by rising edges of the data lines, home switches that
// close far from the power-on position, the switch chain, the auxiliary outputs over time, and
// the tool path kept as the vertices of a polyline.
#include "platform/sim_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Point = std::array<int64_t, 3>;

SimMachine poweredOn()
{
    SimMachine fresh;
    fresh.path.push_back(Point{0, 0, 0});
    fresh.pendingRun.push_back(Point{0, 0, 0});
    return fresh;
}

SimMachine machine = poweredOn();

// A straight run is split after this many positions, which bounds the memory a very long line
// holds while it is followed.
constexpr std::size_t longestRun = 100'000;
// A long run is checked against its segment only every run length / this many positions (and at
// every position while it strays), so that a step costs bounded work on average.
constexpr std::size_t checksPerRun = 64;
// A discrete straight line in three axes strays a little more than one step from the segment to
// some of its own positions and then comes back; only this many positions in a row outside the
// tolerance show that the motors turned.
constexpr std::size_t strayPositions = 64;
constexpr int64_t homeSwitchDistance = 500;
constexpr uint8_t controlNotDriven = 12;

// The path passes within one step of every position the motors went through.
constexpr double tolerance = 1.0;

double distanceSquaredFromSegment(const Point& a, const Point& b, const Point& q)
{
    double d[3], w[3], lengthSquared = 0, along = 0;
    for (int i = 0; i < 3; ++i) {
        d[i] = static_cast<double>(b[i] - a[i]);
        w[i] = static_cast<double>(q[i] - a[i]);
        lengthSquared += d[i] * d[i];
        along += d[i] * w[i];
    }
    const double t = lengthSquared > 0 ? std::fmin(1.0, std::fmax(0.0, along / lengthSquared)) : 0.0;
    double distanceSquared = 0;
    for (int i = 0; i < 3; ++i) distanceSquared += (w[i] - t * d[i]) * (w[i] - t * d[i]);
    return distanceSquared;
}

// Whether every position of the run between its start and position `to` lies within the
// tolerance of the segment between the two.
bool fitsSegment(const std::vector<Point>& run, std::size_t to)
{
    for (std::size_t i = 1; i < to; ++i)
        if (distanceSquaredFromSegment(run.front(), run[to], run[i]) > tolerance * tolerance + 1e-9) return false;
    return true;
}

std::size_t farthestBefore(const std::vector<Point>& run, std::size_t to)
{
    std::size_t farthest = 1;
    double most = -1;
    for (std::size_t i = 1; i < to; ++i) {
        const double distance = distanceSquaredFromSegment(run.front(), run[to], run[i]);
        if (distance > most) {
            most = distance;
            farthest = i;
        }
    }
    return farthest;
}

// Cuts the run at the vertex `corner`; the positions after it stay in the run.
void cutRun(std::vector<Point>& path, std::vector<Point>& run, std::size_t& lastFit, std::size_t corner)
{
    path.push_back(run[corner]);
    run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(corner));
    lastFit = run.size() - 1;
    while (!fitsSegment(run, lastFit)) --lastFit;
}

// The squared distances of the positions strictly between `from` and `to` from the segment
// between `start` and `to`, summed.
double squaredDeviations(const std::vector<Point>& run, std::size_t start, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from + 1; i < to; ++i) sum += distanceSquaredFromSegment(run[start], run[to], run[i]);
    return sum;
}

// Within a few positions of a corner, the one where the two pieces on either side fit the
// positions around it best: the turn itself, not a position a step along either line that the
// tolerance would also allow.
std::size_t refinedCorner(const std::vector<Point>& run, std::size_t corner)
{
    constexpr std::size_t window = 16;
    const std::size_t ahead = std::min(run.size() - 1, corner + window);
    const std::size_t behind = corner > window ? corner - window : 1;
    std::size_t best = corner;
    double bestSum = INFINITY;
    for (std::size_t c = behind; c < ahead; ++c) {
        if (!fitsSegment(run, c)) continue;
        const double sum = squaredDeviations(run, 0, behind - 1, c) + squaredDeviations(run, c, c, ahead);
        if (sum < bestSum - 1e-9) {
            best = c;
            bestSum = sum;
        }
    }
    return best;
}

// Ends the first straight piece of a run that no longer fits one segment: the vertex is where
// the motors turned, the first corner a one-step simplification of the run finds.
void closeRun(std::vector<Point>& path, std::vector<Point>& run, std::size_t& lastFit)
{
    std::size_t corner = run.size() - 1;
    while (!fitsSegment(run, corner)) {
        const std::size_t end = corner;
        corner = farthestBefore(run, end);
        if (fitsSegment(run, corner)) break;
        // Near a shallow turn the steps' own scatter decides which position lies farthest; the
        // corner is the farthest nearby one whose segment holds the positions before it.
        const std::size_t from = corner > strayPositions ? corner - strayPositions : 1;
        const std::size_t to = std::min(end - 1, corner + strayPositions);
        double most = -1;
        for (std::size_t i = from; i <= to; ++i) {
            const double distance = distanceSquaredFromSegment(run.front(), run[end], run[i]);
            if (distance > most && fitsSegment(run, i)) {
                most = distance;
                corner = i;
            }
        }
    }
    cutRun(path, run, lastFit, refinedCorner(run, corner));
}

// Splits a long run that still fits its segment, at a position of its later half that lies
// nearest to the segment, so that the next run starts on the line and does not stray.
void splitLongRun(std::vector<Point>& path, std::vector<Point>& run, std::size_t& lastFit)
{
    std::size_t split = run.size() - 1;
    double nearest = INFINITY;
    for (std::size_t i = run.size() / 2; i + 1 < run.size(); ++i) {
        const double distance = distanceSquaredFromSegment(run.front(), run.back(), run[i]);
        if (distance <= nearest) {  // the latest of equals: fewer splits
            nearest = distance;
            split = i;
        }
    }
    if (!fitsSegment(run, split)) split = run.size() - 1;
    cutRun(path, run, lastFit, split);
}

// Extends the run (its start is the last vertex) by each new position; the memory kept follows
// the vertices, not the steps.
void followPath(const Point& position)
{
    std::vector<Point>& run = machine.pendingRun;
    run.push_back(position);
    const std::size_t last = run.size() - 1;
    const bool straying = machine.strayingSince != 0;
    if (!straying && last - machine.lastFittingPosition < std::max<std::size_t>(1, run.size() / checksPerRun)) return;
    if (fitsSegment(run, last)) {
        machine.lastFittingPosition = last;
        machine.strayingSince = 0;
        if (run.size() >= longestRun) splitLongRun(machine.path, run, machine.lastFittingPosition);
        return;
    }
    if (!straying) machine.strayingSince = last;
    if (last - machine.strayingSince >= strayPositions) {
        closeRun(machine.path, run, machine.lastFittingPosition);
        machine.strayingSince = machine.lastFittingPosition == run.size() - 1 ? 0 : run.size() - 1;
    }
}

void recordAux(int output, int level, uint64_t microseconds)
{
    std::vector<AuxChange>& changes = machine.aux[static_cast<std::size_t>(output)];
    if (changes.empty() ? (output < 2 && level == 0) : changes.back().level == level) return;
    changes.push_back(AuxChange{microseconds, level});
}

bool homeSwitchClosed(SimMotor motor)
{
    const int override = machine.homeSwitchOverride[motor];
    if (override >= 0) return override == 1;
    return std::llabs(machine.position[motor]) >= homeSwitchDistance;
}

void stepMotor(SimMotor motor, bool plus)
{
    if (plus) {
        ++machine.position[motor];
        ++machine.stepsPlus[motor];
    } else {
        --machine.position[motor];
        ++machine.stepsMinus[motor];
    }
}

}  // namespace

SimMachine& simMachine() { return machine; }

void resetSimMachine() { machine = poweredOn(); }

void simWriteData(uint8_t value, uint64_t microseconds)
{
    const uint8_t rising = static_cast<uint8_t>(value & ~machine.dataRegister);
    machine.dataRegister = value;
    ++machine.dataWrites;
    for (SimMotor motor : {simX, simY, simZ})
        if (rising & (1u << motor)) stepMotor(motor, (value & (0x10u << motor)) == 0);
    if (rising & 0x08u) stepMotor(simC, (value & 0x80u) != 0);
    if (rising & 0x07u) followPath(Point{machine.position[simX], machine.position[simY], machine.position[simZ]});
    recordAux(0, (value >> 3) & 1, microseconds);
    recordAux(1, (value >> 7) & 1, microseconds);
}

void simWriteControl(uint8_t value, uint64_t microseconds)
{
    machine.controlRegister = value;
    ++machine.controlWrites;
    if (value == controlNotDriven) return;
    recordAux(2, 1 - (value & 1), microseconds);
    recordAux(3, (value >> 2) & 1, microseconds);
}

uint8_t simReadStatus()
{
    ++machine.statusReads;
    uint8_t status = 0;
    if (!homeSwitchClosed(simC)) status |= 0x08;
    if (!homeSwitchClosed(simZ)) status |= 0x10;
    if (!homeSwitchClosed(simY)) status |= 0x20;
    if (machine.switchChainOverride == 1) status |= 0x40;
    if (homeSwitchClosed(simX)) status |= 0x80;
    return status;
}

void simPutOutputsIdle(uint64_t microseconds)
{
    simWriteData(machine.idleDataByte, microseconds);
    simWriteControl(machine.idleControlByte, microseconds);
}

std::vector<std::array<int64_t, 3>> simFinishedPath()
{
    std::vector<Point> finished = machine.path;
    std::vector<Point> run = machine.pendingRun;
    std::size_t lastFit = machine.lastFittingPosition;
    while (run.size() > 1 && !fitsSegment(run, run.size() - 1)) closeRun(finished, run, lastFit);
    if (run.size() > 1) finished.push_back(run.back());
    return finished;
}
