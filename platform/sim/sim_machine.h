// The simulated machine behind the three port registers: step motors on the data lines, home
// switches and the switch chain on the status lines, auxiliary outputs A to D, and the record of
// what it did.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr uint16_t simDataPort = 0x378;
constexpr uint16_t simStatusPort = 0x379;
constexpr uint16_t simControlPort = 0x37A;

enum SimMotor { simX = 0, simY = 1, simZ = 2, simC = 3 };

struct AuxChange {
    uint64_t microseconds;
    int level;
};

// The vertices of the tool path, each kept as its difference from the one before in a few bytes
// (on every axis the difference doubled, minus one if negative, in 7-bit groups, low group first).
struct SimPath {
    std::vector<uint8_t> bytes;
    std::array<int64_t, 3> last{};  // the last vertex
    std::size_t vertices = 0;
};

// The positions since the last vertex (the first of them), one axis after the other so that the
// fitting loops read each axis in a row, as doubles: motor positions stay far below 2^53, where
// every whole number is exact, so nothing is converted inside those loops.
struct SimRun {
    std::vector<double> coordinates;  // x of every position, then y, then z: `capacity` each
    std::size_t capacity = 0;
    std::size_t front = 0;            // where the run starts: the part before it is cut off
    std::size_t end = 0;
    // Where Z changes, as indices of the arrays: the positions from `planeFrom` to the end share
    // one Z, and so do those from the front to before `planeUntil` (without a limit: all of them).
    // A Z step or a Z placed moves them.
    std::size_t planeFrom = 0;
    std::size_t planeUntil = SIZE_MAX;
    // What the last fitting check proved: the positions between the start and position `fitTo`
    // lie within the squared distance `fitBound` of the segment between the two (0: nothing
    // known). A cut forgets it.
    std::size_t fitTo = 0;
    double fitBound = 0;
    // Where the arrays hold the last position a fitting check found outside its band (0: none);
    // the next check looks at it first.
    std::size_t straying = 0;
};

// The machine's time of one file job, by what the program said it was spent on (MachineTask).
struct SimJobRun {
    uint64_t startedUs = 0;
    std::array<uint64_t, 5> spentUs{};  // other, homing, drawing, travel, paused
    double estimateUs = -1.0;           // what the run screen foresaw; negative when it could not
    std::array<int64_t, 2> home{};      // the motors' X and Y where its moves began
    double stepsPerInchX = 0.0, stepsPerInchY = 0.0;  // 0 until its moves begin
};

// Where the drawing went on at another line color, for the picture: the motors' position and the
// vertices the path had kept by then (the color's first vertex comes no earlier).
struct SimColorChange {
    std::array<int64_t, 3> at;
    std::size_t fromVertex;
    int color;
};
// A drawing whose colors change more often than this is drawn in one color.
constexpr std::size_t mostColorChanges = 100000;

struct SimMachine {
    uint8_t dataRegister = 0;
    uint8_t controlRegister = 12;  // as a PC's start leaves it: pins 1 and 31 high
    std::array<int64_t, 4> position{};         // motor steps from the power-on position (see simPlaceMotor)
    std::array<int64_t, 4> stepsPlus{};
    std::array<int64_t, 4> stepsMinus{};
    std::array<std::vector<AuxChange>, 4> aux;  // A to D, each change of level with its time
    SimPath path;                               // simplified XYZ polyline, first vertex 0, 0, 0
    uint64_t dataWrites = 0;
    uint64_t controlWrites = 0;
    uint64_t statusReads = 0;
    // Switch overrides for tests (see simOverrideSwitches): -1 = as the motor position says,
    // 0 = open, 1 = closed.
    std::array<int, 4> homeSwitchOverride{-1, -1, -1, -1};
    int switchChainOverride = -1;            // -1 = closed; 1 = open
    // The status lines as the switches set them, kept as the motors step: a read only fetches it.
    uint8_t statusLines = 0x38;
    // The bytes last given to setIdlePortLevels, written when the program ends.
    uint8_t idleDataByte = 0;
    uint8_t idleControlByte = 12;
    // The data lines of outputs A and B (bits 3 and 7), or none while they carry the C motor.
    uint8_t auxDataLines = 0x88;
    bool cAxisUsed = false;  // the C motor was on the port at some time of the run
    int64_t toolUpZ = 0;     // where the program last said its tool was up (portToolUpHere)
    std::vector<SimJobRun> jobs;         // every file job of the run, the open one last
    std::vector<SimColorChange> colorChanges;
    bool tooManyColorChanges = false;
    int drawingColor = 0;                // the line color of the last drawing move
    // Where the moves went from drawing to travel (color 0) and back (color 1), for MOLVEK's
    // picture, which draws its travel dashed.
    std::vector<SimColorChange> travelChanges;
    bool tooManyTravelChanges = false;
    int moveKind = -1;                   // 0 travel, 1 drawing, -1 none yet
    bool jobOpen = false;
    int task = 0;                        // the MachineTask the time goes to now
    uint64_t taskSinceUs = 0;            // since when
    // Internal state of the path simplification (not part of the record).
    SimRun pendingRun;
    std::size_t lastFittingPosition = 0;  // the run fits the segment to this position
    std::size_t nextCheck = 2;            // the run is checked again when its last index reaches this
};

// The one simulated machine of the process; the port reaches it on every step, so its accesses
// below are inline.
extern SimMachine simulatedMachine;
inline SimMachine& simMachine() { return simulatedMachine; }

// Back to power-on: motors at 0, no steps, no record.
void resetSimMachine();

// For tests: a motor put at a position without stepping, and switches held open or closed; the
// status lines follow. Writing the fields directly would leave the status lines behind.
void simPlaceMotor(SimMotor motor, int64_t position);
void simOverrideSwitches(const std::array<int, 4>& homeSwitches, int switchChain);

// Whether data lines 3 and 7 carry the C motor (setCAxisOnPort): its steps are then counted as
// those of X, Y and Z are, not kept as changes of outputs A and B.
void simCarryCAxis(bool inUse);

// A data write that steps a motor or changes an aux line, at the virtual time now.
void simChangeData(uint8_t value);

// The register accesses as the hardware sees them: a data write at the virtual time now, a control
// write at the given time.
inline void simWriteData(uint8_t value)
{
    SimMachine& machine = simulatedMachine;
    ++machine.dataWrites;
    const uint8_t before = machine.dataRegister;
    // Most writes change nothing or only lower step lines: no motor steps, no aux line changes. A
    // changed line counts where it rose (step lines 0 to 3) or is an aux line (3 and 7).
    const bool stepsOrAux = ((value ^ before) & (value | 0x88u) & 0x8Fu) != 0;
    if (stepsOrAux) simChangeData(value);
    else machine.dataRegister = value;
}
void simWriteControl(uint8_t value, uint64_t microseconds);
inline uint8_t simReadStatus()
{
    ++simulatedMachine.statusReads;
    return simulatedMachine.statusLines;
}

// Whether the program has written or read a register at all.
bool simMachineTouched();

// Writes the idle bytes to the data and control registers, as every way out of the program does
// once it has driven the port.
void simPutOutputsIdle(uint64_t microseconds);

// The path with its last run closed, read one vertex at a time from the start: the kept vertices,
// then those that closing the run adds.
struct SimPathReader {
    const SimPath* kept;
    std::size_t offset;
    std::array<int64_t, 3> at;
    std::vector<std::array<int64_t, 3>> closing;
    std::size_t closingIndex;
};
SimPathReader simReadFinishedPath();
// The next vertex into `vertex`; false after the last.
bool simNextVertex(SimPathReader& reader, std::array<int64_t, 3>& vertex);
// The whole path with its last run closed.
std::vector<std::array<int64_t, 3>> simFinishedPath();

// The record as one JSON object (fields "program", "virtual_us", "steps", "position", "path",
// "aux", "port"), the XY picture as SVG, and the summary for the terminal (one line within 80
// columns; long figures break it into more). The record and the picture are written as they are
// made, to a file or into a text; the writers return false when the file took not all of it.
bool simWriteRecordJson(std::FILE* out, const std::string& programName, uint64_t virtualMicroseconds);
bool simWritePictureSvg(std::FILE* out, const std::string& programName);
std::string simRecordJson(const std::string& programName, uint64_t virtualMicroseconds);
std::string simPictureSvg(const std::string& programName);
// The summary names the files under `fileBase`: the program's own (gravlin-sim) when empty.
std::string simSummaryLine(const std::string& programName, const std::string& fileBase = std::string());
// "gravlin-sim" for "GRAVLIN": the name of the record files without the extension.
std::string simFileBase(const std::string& programName);
