// The settings record of the machine and the operator, its defaults and its derived working values.
#pragma once

#include <cstdint>
#include <string>

#include "config/axis.h"

enum AuxLine { auxA = 0, auxB = 1, auxC = 2, auxD = 3 };

struct AuxLineSettings {
    uint8_t defaultLevel;      // idle TTL level, 0 or 1
    uint8_t onColor;           // line color that makes the line active
    uint8_t offColor;          // line color that makes it inactive
    int32_t delayAfterHighUs;  // wait after the line is driven high
    int32_t delayAfterLowUs;   // wait after the line is driven low
};

struct RampPoint {
    int32_t steps;    // distance from a segment end point
    int32_t delayUs;
};

struct MachineConfig {
    // Axes and scale.
    double stepsPerInchX, stepsPerInchY, stepsPerInchZ;
    double plotScale;
    double backlashX, backlashY, backlashZ;  // backlashZ: MOLVEK
    double homePositionX, homePositionY, homePositionZ;  // homePositionZ: MOLVEK
    double zToolTravel;  // GRAVLIN

    // Motor timing and port.
    uint16_t pulseWidthFactorX, pulseWidthFactorY, pulseWidthFactorZ;
    int16_t pulsesPerStep;
    int32_t directionChangePauseUs;
    uint16_t cpuSpeedFactor;
    uint8_t parallelPort;

    // Homing.
    uint8_t autoHomeUp;  // 1 = home at the start of each file run, 2 = off
    uint8_t homeRotationX, homeRotationY, homeRotationZ;  // 0 = CW, 1 = CCW, 2 = no switch

    // Tool (Z) handling.
    int32_t zToolDelayCwUs, zToolDelayCcwUs;  // GRAVLIN
    uint8_t manualZ;                          // GRAVLIN
    uint8_t zDirDefaultLevel;

    // Feed and line colors.
    int32_t feedDelayUs[256];
    uint8_t pauseColor;

    // Auxiliary outputs.
    uint8_t auxCDEnabled;
    AuxLineSettings auxLines[4];  // A, B, C, D

    // C axis (GRAVLIN).
    int16_t cAxisEnabled;
    int16_t cAxisHomeSwitch;  // 1 = used, 2 = not used
    int16_t cAxisPulseWidthFactor;
    double cAxisStepsPerRev;
    double cAxisToleranceDeg;
    uint8_t showCAngle;

    // Motor tests.
    char testAxis;
    uint16_t startStopMultiplier;
    uint16_t startStopCycles;
    uint16_t stepsPerRevolution;

    // Speed ramping.
    uint8_t rampMode;  // 0 off, 1..10 presets, 11 the operator's points
    RampPoint rampPoints[9];
    int32_t shortSegmentSteps;
    int32_t shortSegmentStartDelayUs;
    uint16_t shortSegmentStartIndex;

    // Operator memory.
    std::string lastFileName;
    int32_t lastJogSteps;

    // Working values, recomputed by deriveConfigValues and never stored.
    double workingStepsPerInchX, workingStepsPerInchY, workingStepsPerInchZ;
    int32_t zToolSteps;       // GRAVLIN
    double cDegreesPerStep;   // GRAVLIN
};

extern MachineConfig machineConfig;

// Every field to its default for the running program, the run state reset, then derived.
void setConfigDefaults();

// Working values from the settings; also declares the current position the home point and
// resets the auxiliary levels.
void deriveConfigValues();

// GRAVLIN's C axis is driven only when switched on and given a positive count of steps per turn;
// a count of 0 (or below) leaves it unusable without switching it off, so a real count entered
// later brings it back; nothing may step it or wait for it to turn meanwhile.
bool cAxisInUse();

// Nearest whole number, halves away from zero, for the walk's offsets (which may exceed 32 bits
// when a move spans the whole counter range); |value| below 2^63.
inline int64_t roundHalfAway(double value)
{
    int64_t whole = static_cast<int64_t>(value);
    const double rest = value - static_cast<double>(whole);
    if (rest >= 0.5) {
        ++whole;
    } else if (rest <= -0.5) {
        --whole;
    }
    return whole;
}

// Rounds to the nearest whole number, halves away from zero, into a signed 32-bit count; values
// beyond that range (and NaN, as 0) are clamped, never undefined.
int32_t roundToSteps(double value);

// Position of an axis in inches from its counter, and back, by the working steps per inch.
double workingStepsPerInch(Axis axis);
double inchesFromSteps(Axis axis, int32_t steps);
int32_t stepsFromInches(Axis axis, double inches);
// The home position of an axis in inches; GRAVLIN's tool axis is at home at count 0.
double homePositionOf(Axis axis);
// Position of an axis in inches from the home point; GRAVLIN's tool axis has no home offset.
double inchesFromHome(Axis axis, int32_t steps);

// What the settings set in the run records (config/run_records.h), kept here so that the records
// need nothing of the settings: the home point and the aux levels, and a jog move's snapshot,
// which holds the pulse widths too.

// Wanted and applied levels of outputs A to D back to their idle levels.
void resetAuxLevels();

// Declares the current position the home point.
void resetPositionToHome();

// What a jog move changes and an adjust puts back, so that the interrupted move goes on as if
// nothing had happened.
struct MotionState {
    int32_t x, y, z;
    int32_t lastTargetX, lastTargetY, lastTargetZ;
    int8_t lastSignX, lastSignY, lastSignZ;
    uint16_t pulseWidthFactorX, pulseWidthFactorY, pulseWidthFactorZ;
    int16_t feedColor, lineColor;
    uint8_t directionLatch, auxDataBits;
    bool refreshPending;
    bool counting;
    bool toolIsDown;
    double cAngle;
};
MotionState saveMotionState();
void restoreMotionState(const MotionState& state);
