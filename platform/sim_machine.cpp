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

// A straight run is split when it holds this many positions, which bounds the memory one run
// takes however long the line.
constexpr std::size_t longestRun = 8192;
// Positions on either side of a corner that decide where exactly the motors turned.
constexpr std::size_t cornerWindow = 16;
constexpr int64_t homeSwitchDistance = 500;
constexpr uint8_t controlNotDriven = 12;

// The path passes within one step of every position the motors went through.
constexpr double withinOneStep = 1.0 + 1e-9;  // squared
// Every position of a straight move lies within half a step per axis of its line, so the segment
// between two of them holds the others within the square root of 3: a run counts as straight while
// it fits this wider band. A vertex is only ever placed where the one-step band holds.
constexpr double straightBand = 4.0;  // squared

// The segment between two positions, prepared for many distance queries.
struct Segment {
    Point start;
    double d[3];
    double inverseLengthSquared;  // 0 for a segment of no length
};

Segment segmentBetween(const Point& a, const Point& b)
{
    Segment s{a, {}, 0};
    double lengthSquared = 0;
    for (int i = 0; i < 3; ++i) {
        s.d[i] = static_cast<double>(b[i] - a[i]);
        lengthSquared += s.d[i] * s.d[i];
    }
    if (lengthSquared > 0) s.inverseLengthSquared = 1 / lengthSquared;
    return s;
}

double distanceSquared(const Segment& s, const Point& q)
{
    // Written out per axis: this runs for every position of a run at each check.
    const double wx = static_cast<double>(q[0] - s.start[0]);
    const double wy = static_cast<double>(q[1] - s.start[1]);
    const double wz = static_cast<double>(q[2] - s.start[2]);
    double t = (s.d[0] * wx + s.d[1] * wy + s.d[2] * wz) * s.inverseLengthSquared;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = wx - t * s.d[0], ey = wy - t * s.d[1], ez = wz - t * s.d[2];
    return ex * ex + ey * ey + ez * ez;
}

// Whether every position of the run between its start and position `to` lies within the band
// (a squared distance) of the segment between the two.
bool fitsSegment(const std::vector<Point>& run, std::size_t to, double band)
{
    const Segment s = segmentBetween(run.front(), run[to]);
    for (std::size_t i = 1; i < to; ++i)
        if (distanceSquared(s, run[i]) > band) return false;
    return true;
}

// Between a position whose segment holds the positions before it within the band (`fitting`) and a
// later one whose segment does not, by bisection: the last such position before a failing one.
std::size_t lastFitting(const std::vector<Point>& run, std::size_t fitting, std::size_t failing, double band)
{
    while (failing - fitting > 1) {
        const std::size_t middle = fitting + (failing - fitting) / 2;
        (fitsSegment(run, middle, band) ? fitting : failing) = middle;
    }
    return fitting;
}

// The squared distances of the positions strictly between `from` and `to` from the segment
// between `start` and `to`, summed.
double squaredDeviations(const std::vector<Point>& run, std::size_t start, std::size_t from, std::size_t to)
{
    const Segment s = segmentBetween(run[start], run[to]);
    double sum = 0;
    for (std::size_t i = from + 1; i < to; ++i) sum += distanceSquared(s, run[i]);
    return sum;
}

// Within a few positions before `last`, the position where the two pieces on either side fit the
// positions around it best: the turn itself, not a position a step along either line that the
// tolerance would also allow.
std::size_t refinedCorner(const std::vector<Point>& run, std::size_t last)
{
    const std::size_t ahead = std::min(run.size() - 1, last + cornerWindow);
    const std::size_t behind = last > cornerWindow ? last - cornerWindow : 1;
    std::size_t best = last;
    double bestSum = INFINITY;
    for (std::size_t c = behind; c <= last && c < ahead; ++c) {
        const double sum = squaredDeviations(run, 0, behind - 1, c) + squaredDeviations(run, c, c, ahead);
        if (sum < bestSum - 1e-9) {
            best = c;
            bestSum = sum;
        }
    }
    return best;
}

// The vertex that ends the first straight piece of a run whose last position no longer fits the
// band: where the motors turned, within one step of every position before it.
std::size_t cornerOf(const std::vector<Point>& run, std::size_t fitting, double band)
{
    std::size_t last = lastFitting(run, fitting, run.size() - 1, band);
    for (;;) {
        const std::size_t corner = refinedCorner(run, last);
        if (fitsSegment(run, corner, withinOneStep)) return corner;
        if (fitsSegment(run, last, withinOneStep)) return last;
        last = lastFitting(run, 1, last, withinOneStep);
    }
}

// Cuts the run at the vertex `corner`; the positions after it stay in the run.
void cutRun(std::vector<Point>& path, std::vector<Point>& run, std::size_t corner)
{
    path.push_back(run[corner]);
    run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(corner));
}

// Cuts the run until what stays of it fits the band again, with a vertex where the motors turned
// each time; `fitting` is a position known to fit. Returns the last position of what stays.
std::size_t closeRun(std::vector<Point>& path, std::vector<Point>& run, std::size_t fitting, double band)
{
    fitting = std::max<std::size_t>(1, fitting);
    while (!fitsSegment(run, run.size() - 1, band)) {
        cutRun(path, run, cornerOf(run, fitting, band));
        fitting = 1;
    }
    return run.size() - 1;
}

// Splits a long straight run near its end, at a position that lies nearest to the line the motors
// follow and holds the positions before it within one step, so that the next run starts on the
// line. The means of the run's two halves lie on that line to a small fraction of a step.
void splitLongRun(std::vector<Point>& path, std::vector<Point>& run)
{
    const std::size_t half = run.size() / 2;
    double origin[3] = {}, direction[3] = {}, lengthSquared = 0;
    for (std::size_t i = 0; i < run.size(); ++i)
        for (int k = 0; k < 3; ++k) (i < half ? origin : direction)[k] += static_cast<double>(run[i][k]);
    for (int k = 0; k < 3; ++k) {
        origin[k] /= static_cast<double>(half);
        direction[k] = direction[k] / static_cast<double>(run.size() - half) - origin[k];
        lengthSquared += direction[k] * direction[k];
    }
    const auto offLineSquared = [&](const Point& q) {
        double w[3], along = 0, sum = 0;
        for (int k = 0; k < 3; ++k) {
            w[k] = static_cast<double>(q[k]) - origin[k];
            along += w[k] * direction[k];
        }
        for (int k = 0; k < 3; ++k) {
            const double e = w[k] - along / lengthSquared * direction[k];
            sum += e * e;
        }
        return sum;
    };
    constexpr std::size_t tries = 8;
    std::vector<std::pair<double, std::size_t>> nearest;
    for (std::size_t i = run.size() - run.size() / 4; i < run.size(); ++i) nearest.emplace_back(offLineSquared(run[i]), i);
    const auto tried = nearest.begin() + static_cast<std::ptrdiff_t>(std::min(tries, nearest.size()));
    std::partial_sort(nearest.begin(), tried, nearest.end());
    for (auto candidate = nearest.begin(); candidate != tried; ++candidate)
        if (fitsSegment(run, candidate->second, withinOneStep)) return cutRun(path, run, candidate->second);
    cutRun(path, run, cornerOf(run, 1, withinOneStep));
}

// Extends the run (its start is the last vertex) by each new position. The run is checked against
// its segment only when its length has doubled since the last check, so a step costs little on
// average; the memory kept follows the vertices, not the steps.
void followPath(const Point& position)
{
    std::vector<Point>& run = machine.pendingRun;
    run.push_back(position);
    const std::size_t last = run.size() - 1;
    if (last < machine.nextCheck && run.size() < longestRun) return;
    std::size_t fitting = last;
    if (!fitsSegment(run, last, straightBand)) {
        fitting = closeRun(machine.path, run, machine.lastFittingPosition, straightBand);
    } else if (run.size() >= longestRun) {
        splitLongRun(machine.path, run);
        fitting = closeRun(machine.path, run, 1, straightBand);
    }
    machine.lastFittingPosition = fitting;
    machine.nextCheck = std::max<std::size_t>(2, 2 * fitting);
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
    const uint8_t changed = static_cast<uint8_t>(value ^ machine.dataRegister);
    machine.dataRegister = value;
    ++machine.dataWrites;
    for (SimMotor motor : {simX, simY, simZ})
        if (rising & (1u << motor)) stepMotor(motor, (value & (0x10u << motor)) == 0);
    if (rising & 0x08u) stepMotor(simC, (value & 0x80u) != 0);
    if (rising & 0x07u) followPath(Point{machine.position[simX], machine.position[simY], machine.position[simZ]});
    if (changed & 0x08u) recordAux(0, (value >> 3) & 1, microseconds);
    if (changed & 0x80u) recordAux(1, (value >> 7) & 1, microseconds);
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

bool simMachineTouched() { return machine.dataWrites + machine.controlWrites + machine.statusReads > 0; }

void simPutOutputsIdle(uint64_t microseconds)
{
    // A program that never drove the port (sent away at start) leaves it as it found it, as the
    // real port is left.
    if (!simMachineTouched()) return;
    simWriteData(machine.idleDataByte, microseconds);
    simWriteControl(machine.idleControlByte, microseconds);
}

std::vector<std::array<int64_t, 3>> simFinishedPath()
{
    std::vector<Point> finished = machine.path;
    std::vector<Point> run = machine.pendingRun;
    if (run.size() > 1) {
        closeRun(finished, run, machine.lastFittingPosition, straightBand);
        closeRun(finished, run, 1, withinOneStep);
    }
    if (run.size() > 1) finished.push_back(run.back());
    return finished;
}
