// The simulated machine: motors stepped by rising edges of the data lines, home switches that
// close far from the power-on position, the switch chain, the auxiliary outputs over time, and
// the tool path kept as the vertices of a polyline.
#include "platform/sim_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/platform.h"

namespace {

using Point = std::array<int64_t, 3>;

void keepVertex(std::vector<Point>& path, const Point& vertex) { path.push_back(vertex); }

void keepVertex(SimPath& path, const Point& vertex)
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const uint64_t difference = static_cast<uint64_t>(vertex[axis]) - static_cast<uint64_t>(path.last[axis]);
        // Small differences of either sign take few bytes.
        uint64_t code = (difference << 1) ^ (static_cast<int64_t>(difference) < 0 ? ~uint64_t{0} : 0);
        while (code >= 0x80) {
            path.bytes.push_back(static_cast<uint8_t>(code | 0x80));
            code >>= 7;
        }
        path.bytes.push_back(static_cast<uint8_t>(code));
    }
    path.last = vertex;
    ++path.vertices;
}

SimMachine poweredOn()
{
    SimMachine fresh;
    keepVertex(fresh.path, Point{0, 0, 0});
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
template <class Path>
void cutRun(Path& path, std::vector<Point>& run, std::size_t corner)
{
    keepVertex(path, run[corner]);
    run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(corner));
}

// Cuts the run until what stays of it fits the band again, with a vertex where the motors turned
// each time; `fitting` is a position known to fit. Returns the last position of what stays.
template <class Path>
std::size_t closeRun(Path& path, std::vector<Point>& run, std::size_t fitting, double band)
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
void splitLongRun(SimPath& path, std::vector<Point>& run)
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

// Closed 500 steps or more from the power-on position, either way (the sum wraps below zero).
bool farFromPowerOn(int64_t position)
{
    return static_cast<uint64_t>(position) + (homeSwitchDistance - 1) > 2 * (homeSwitchDistance - 1);
}

bool homeSwitchClosed(SimMotor motor)
{
    const int override = machine.homeSwitchOverride[motor];
    if (override >= 0) return override == 1;
    return farFromPowerOn(machine.position[motor]);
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

// A data write whose aux changes are recorded at the time `now` gives.
template <class Time>
void writeData(uint8_t value, Time now)
{
    ++machine.dataWrites;
    const uint8_t before = machine.dataRegister;
    if (value == before) return;
    machine.dataRegister = value;
    const uint8_t rising = static_cast<uint8_t>(value & ~before);
    if (rising & 0x0Fu) {
        if (rising & 0x01u) stepMotor(simX, (value & 0x10u) == 0);
        if (rising & 0x02u) stepMotor(simY, (value & 0x20u) == 0);
        if (rising & 0x04u) stepMotor(simZ, (value & 0x40u) == 0);
        if (rising & 0x08u) stepMotor(simC, (value & 0x80u) != 0);
        if (rising & 0x07u) followPath(Point{machine.position[simX], machine.position[simY], machine.position[simZ]});
    }
    const uint8_t changed = static_cast<uint8_t>(value ^ before);
    if (changed & 0x88u) {
        const uint64_t microseconds = now();
        if (changed & 0x08u) recordAux(0, (value >> 3) & 1, microseconds);
        if (changed & 0x80u) recordAux(1, (value >> 7) & 1, microseconds);
    }
}

}  // namespace

SimMachine& simMachine() { return machine; }

void resetSimMachine() { machine = poweredOn(); }

void simWriteData(uint8_t value) { writeData(value, clockMicroseconds); }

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
    const bool overridden = machine.switchChainOverride != -1 || machine.homeSwitchOverride[0] != -1 ||
                            machine.homeSwitchOverride[1] != -1 || machine.homeSwitchOverride[2] != -1 ||
                            machine.homeSwitchOverride[3] != -1;
    const auto closed = [&](SimMotor motor) {
        return overridden ? homeSwitchClosed(motor) : farFromPowerOn(machine.position[motor]);
    };
    uint8_t status = 0;
    if (!closed(simC)) status |= 0x08;
    if (!closed(simZ)) status |= 0x10;
    if (!closed(simY)) status |= 0x20;
    if (machine.switchChainOverride == 1) status |= 0x40;
    if (closed(simX)) status |= 0x80;
    return status;
}

bool simMachineTouched() { return machine.dataWrites + machine.controlWrites + machine.statusReads > 0; }

void simPutOutputsIdle(uint64_t microseconds)
{
    // A program that never drove the port (sent away at start) leaves it as it found it, as the
    // real port is left.
    if (!simMachineTouched()) return;
    writeData(machine.idleDataByte, [microseconds] { return microseconds; });
    simWriteControl(machine.idleControlByte, microseconds);
}

SimPathReader simReadFinishedPath()
{
    SimPathReader reader{&machine.path, 0, Point{0, 0, 0}, {}, 0};
    std::vector<Point> run = machine.pendingRun;
    if (run.size() > 1) {
        closeRun(reader.closing, run, machine.lastFittingPosition, straightBand);
        closeRun(reader.closing, run, 1, withinOneStep);
    }
    if (run.size() > 1) reader.closing.push_back(run.back());
    return reader;
}

bool simNextVertex(SimPathReader& reader, Point& vertex)
{
    const std::vector<uint8_t>& bytes = reader.kept->bytes;
    if (reader.offset < bytes.size()) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            uint64_t code = 0;
            for (int shift = 0;; shift += 7) {
                const uint8_t byte = bytes[reader.offset++];
                code |= uint64_t{byte & 0x7Fu} << shift;
                if (byte < 0x80) break;
            }
            const uint64_t difference = (code >> 1) ^ (0 - (code & 1));
            reader.at[axis] = static_cast<int64_t>(static_cast<uint64_t>(reader.at[axis]) + difference);
        }
        vertex = reader.at;
        return true;
    }
    if (reader.closingIndex == reader.closing.size()) return false;
    vertex = reader.closing[reader.closingIndex++];
    return true;
}

std::vector<std::array<int64_t, 3>> simFinishedPath()
{
    std::vector<Point> finished;
    SimPathReader reader = simReadFinishedPath();
    for (Point vertex; simNextVertex(reader, vertex);) finished.push_back(vertex);
    return finished;
}
