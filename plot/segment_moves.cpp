#include "plot/segment_moves.h"

#include <cmath>
#include <limits>

#include "config/machine_config.h"
#include "machine/port_signals.h"
#include "motion/line_engine.h"
#include "motion/position_counters.h"
#include "motion/positioning.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "plot/operator_keys.h"
#include "plot/plot_job_state.h"
#include "ui/screen.h"

namespace {

// Large UP and DOWN letters, 22 columns wide each, so that one banner overwrites the other.
const char* const upBanner[4] = {
    "█    █  █▀▀▀▄         ",
    "█    █  █   █         ",
    "█    █  █▀▀▀          ",
    " ▀▄▄▀   █             ",
};
const char* const downBanner[4] = {
    "█▀▄    █   █   █  █  █",
    "█  █  █ █  █ █ █  ██ █",
    "█  █  █ █  █ █ █  █ ██",
    "█▄▀    █    █ █   █  █",
};

void writeAt(int column, int row, const std::string& text)
{
    setCursor(column, row);
    writeAtCursor(text);
}

void lowerTool()
{
    const int32_t before = positionCounters.z;
    moveToolAxis(machineConfig.zToolSteps);
    // A Ctrl-X can cut the lowering short; the lift then takes back only what was lowered.
    plotJob.toolLoweredSteps = positionCounters.z - before;
    plotJob.toolIsDown = true;
}

// Takes back the whole lowering. A Ctrl-X during the lift, or one already pending, is held until
// the tool is up, so that nothing travels home with the tool half down.
void liftTool()
{
    if (machineConfig.manualZ == 1) {
        moveToolAxis(-machineConfig.zToolSteps);  // only switches the tool device
        return;
    }
    bool aborted = plotJob.abortRequested;
    int32_t left = -plotJob.toolLoweredSteps;
    while (left != 0) {
        plotJob.abortRequested = false;
        const int32_t before = positionCounters.z;
        moveToolAxis(left);
        left -= positionCounters.z - before;
        aborted = aborted || plotJob.abortRequested;
    }
    plotJob.toolLoweredSteps = 0;
    plotJob.abortRequested = aborted;
}

}  // namespace

int16_t roundLineColor(double field)
{
    const int32_t color = roundToSteps(field);
    if (color > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (color < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(color);
}

bool isPlottedColor(int16_t lineColor)
{
    return lineColor >= 1 && lineColor <= 255;
}

void plotSegment(int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    if (plotJob.lineColor == machineConfig.pauseColor) pauseForColor();
    applyLineColorActions();

    PositionCounters& counters = positionCounters;
    // With the tangential C axis and no tolerance every segment is lifted, so the knife turns free.
    const bool connected = startX == counters.lastTargetX && startY == counters.lastTargetY &&
                           (!cAxisInUse() || machineConfig.cAxisToleranceDeg != 0);
    if (connected) {
        // The C axis turns to the segment's direction here, once the tangential tool is built.
        toolDown();
    } else {
        toolUp();
        plotJob.feedColor = 0;
        moveLine(counters.lastTargetX, counters.lastTargetY, counters.z, startX, startY, counters.z);
        // The C axis turns to the segment's direction here, once the tangential tool is built.
        if (!plotJob.toolIsDown && !plotJob.abortRequested) lowerTool();
        // Asked even after an abort, so that the operator is told to keep the tool up.
        promptManualZ();
    }
    plotJob.feedColor = plotJob.lineColor;
    moveLine(startX, startY, counters.z, endX, endY, counters.z);
}

void applyLineColorActions()
{
    // Outputs C and D are switched only when they are wired as outputs; any value but 1 keeps
    // them on the switch pull-ups.
    const int outputs = machineConfig.auxCDEnabled == 1 ? 4 : 2;
    for (int line = 0; line < outputs; ++line) {
        const AuxLineSettings& settings = machineConfig.auxLines[line];
        if (settings.onColor == plotJob.lineColor)
            portLatch.auxWanted[line] = settings.defaultLevel == 0 ? 1 : 0;
        else if (settings.offColor == plotJob.lineColor)
            portLatch.auxWanted[line] = settings.defaultLevel;
    }
}

void pauseForColor()
{
    plotJob.pausePending = true;
    checkOperatorKeys();
    flushKeyboard();
}

void toolUp()
{
    if (!plotJob.toolIsDown) return;
    liftTool();
    plotJob.toolIsDown = false;
    promptManualZ();
}

void toolDown()
{
    // Never lowered while an abort is pending, so toolIsDown stays true to the tool for the return.
    if (plotJob.toolIsDown || plotJob.abortRequested) return;
    lowerTool();
    promptManualZ();
}

void promptManualZ()
{
    if (machineConfig.manualZ != 1) return;
    writeAt(1, 4, "Manual z axis movement mode was selected from set up config menu.");
    writeAt(1, 5, "Select 4. from the GRAVLIN main menu then 7. to set z axis movement mode.");
    const bool down = plotJob.toolIsDown;
    writeAt(1, 6, down ? "+ << Manually MOVE THE TOOL or pen DOWN NOW. Press [Any-Key] when done. >> +"
                       : "- << Manually MOVE THE TOOL or pen UP NOW.   Press [Any-Key] when done. >> -");
    const char* const* banner = down ? downBanner : upBanner;
    for (int line = 0; line < 4; ++line) writeAt(1, 8 + line, cp437FromUtf8(banner[line]));

    // The answer stays waiting, so a P, A or Ctrl-X given here acts at the next step.
    flushKeyboard();
    waitUntilKeyWaiting();
    setCursor(1, 6);
    clearToEndOfLine();
}
