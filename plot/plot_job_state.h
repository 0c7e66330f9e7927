// The run state of file jobs and moves, shared by both programs.
#pragma once

#include <cstdint>
#include <string>

struct RawSegment {
    double startX, startY, endX, endY;  // file units, Y as the reader stores it
};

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

bool isBlankName(const std::string& name);
void clearLineColors();
void clearAdjustOffsets();
