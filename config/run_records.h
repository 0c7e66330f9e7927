// The shared records of a run, defined low so that every layer that reads them may include them:
// the output image of the port, the position counters, the run state of jobs and moves and the
// C angle. One reset puts them, the ramp slope and the saved screen back to a fresh run. What the
// settings set in them is config/machine_config.h's.
#pragma once

#include <cstdint>
#include <string>

// The image of the outputs that every step call merges into its port writes.
struct PortLatch {
    uint8_t directionLatch;  // data byte put out at the last reset or refresh (bit 7: C direction)
    uint8_t auxDataBits;     // aux A (bit 3) and aux B (bit 7) levels
    bool refreshPending;     // the next step call re-puts the aux outputs and direction lines
    uint8_t auxWanted[4];    // A to D
    uint8_t auxApplied[4];   // A to D, levels whose delay has been served
};
extern PortLatch portLatch;

// Where the machine is, in motor steps.
struct PositionCounters {
    int32_t x, y, z;
    bool counting;  // off only while a backlash take-up runs
    int32_t lastTargetX, lastTargetY, lastTargetZ;
    int8_t lastSignX, lastSignY, lastSignZ;  // -1, 0 (none since reset) or +1; lastSignZ: MOLVEK
    int32_t uncountedX, uncountedY, uncountedZ;  // steps made while counting was off (take-ups)
};
extern PositionCounters positionCounters;

struct RawSegment {
    double startX, startY, endX, endY;  // file units, Y as the reader stores it
};

// The run state of file jobs and moves, shared by both programs.
struct PlotJobState {
    bool abortRequested;
    bool plotRunning;
    bool toolIsDown;
    int32_t toolLoweredSteps;  // Z steps the last lowering made, which the next lift takes back
    int16_t lineColor;
    int16_t feedColor;
    bool pausePending;
    bool jogScreenActive;
    double adjustOffsetX, adjustOffsetY, adjustOffsetZ;
    RawSegment rawSegment;
};
extern PlotJobState plotJob;

// Angle of the tangential C axis in degrees, 0 to 360 (GRAVLIN).
extern double cAngle;

// Everything above, the ramp slope and the saved screen as at the start of a run: counting on,
// outputs to be refreshed at the next step, no job, no abort.
void resetRunRecords();

bool isBlankName(const std::string& name);
void clearLineColors();
void clearAdjustOffsets();
