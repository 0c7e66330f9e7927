#include "motion/tool_moves.h"

#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/positioning.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/screen.h"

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

}  // namespace

// Takes back the whole lowering. A Ctrl-X during the lift, or one already pending, is held until
// the tool is up, so that nothing travels home with the tool half down.
void liftTool()
{
    if (machineConfig.manualZ == 1) {
        moveToolAxis(-machineConfig.zToolSteps);  // only switches the tool device
        plotJob.toolIsDown = false;
        return;
    }
    bool aborted = plotJob.abortRequested;
    int32_t left = -plotJob.toolLoweredSteps;
    while (left != 0) {
        plotJob.abortRequested = false;
        const int32_t before = positionCounters.z;
        moveToolAxis(left);
        const int32_t moved = positionCounters.z - before;
        aborted = aborted || plotJob.abortRequested;
        // Only a move the counters follow can be resumed: an uncounted one is never repeated.
        if (!positionCounters.counting || (moved == 0 && !plotJob.abortRequested)) break;
        left -= moved;
    }
    plotJob.toolLoweredSteps = 0;
    plotJob.toolIsDown = false;
    plotJob.abortRequested = aborted;
}

void liftToolUntilStopped()
{
    if (machineConfig.manualZ == 1) return liftTool();
    const int32_t before = positionCounters.z;
    moveToolAxis(-plotJob.toolLoweredSteps);
    plotJob.toolLoweredSteps += positionCounters.z - before;
    plotJob.toolIsDown = plotJob.toolLoweredSteps != 0;
}

void lowerTool()
{
    portToolUpHere();  // every lowering starts from the up position
    const int32_t before = positionCounters.z;
    moveToolAxis(machineConfig.zToolSteps);
    // A Ctrl-X can cut the lowering short; the lift then takes back only what was lowered.
    plotJob.toolLoweredSteps = positionCounters.z - before;
    plotJob.toolIsDown = true;
}

void toolUp()
{
    if (!plotJob.toolIsDown) return;
    liftTool();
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
