// The simulated machine: motors stepped by rising edges of the data lines, home switches that
// close far from the power-on position, the switch chain, the auxiliary outputs over time, and
// the tool path kept as the vertices of a polyline.
#include "platform/sim_machine.h"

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

// A straight run is closed after this many positions, so that one step costs bounded work even
// on a very long straight line.
constexpr std::size_t longestRun = 1000;
constexpr int64_t homeSwitchDistance = 500;
constexpr uint8_t controlNotDriven = 12;

// Distance of q from the segment from a to b, within one step.
bool withinOneStep(const Point& a, const Point& b, const Point& q)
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
    for (int i = 0; i < 3; ++i) {
        const double off = w[i] - t * d[i];
        distanceSquared += off * off;
    }
    return distanceSquared <= 1.0 + 1e-9;
}

// Extends the current run by the new position while every position of the run stays within one
// step of the segment from the run's start to it; otherwise the run ends at the previous
// position, which becomes a vertex and the start of the next run.
void followPath(const Point& position)
{
    std::vector<Point>& run = machine.pendingRun;
    bool fits = run.size() < longestRun;
    for (std::size_t i = 1; fits && i < run.size(); ++i) fits = withinOneStep(run.front(), position, run[i]);
    if (!fits) {
        const Point corner = run.back();
        machine.path.push_back(corner);
        run.clear();
        run.push_back(corner);
    }
    run.push_back(position);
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
    if (machine.pendingRun.size() > 1) finished.push_back(machine.pendingRun.back());
    return finished;
}
