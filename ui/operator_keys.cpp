#include "ui/operator_keys.h"

#include <cstdint>

#include "config/run_records.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"
#include "ui/jog_screen.h"

uint8_t lastOperatorKey = ' ';

namespace {

// The pause a segment of the pause color asks for: only Return or A goes on.
uint8_t waitForPauseColorAnswer()
{
    showStatus("PAUSE color line segment found in file,  Press [Return] to continue,");
    setCursor(1, 15);
    writeCentred("Or press the [A] key to adjust the tool position while in pause.");
    uint8_t key = 0;
    do {
        flushKeyboard();
        waitUntilKeyWaiting();
        key = upperCaseKey(readKey());
    } while (key != keyReturn && key != 'A');
    plotJob.pausePending = false;
    restoreScreen();
    return key;
}

bool serveOperatorKey()
{
    if (plotJob.abortRequested) {
        flushKeyboard();
        return false;
    }
    const uint8_t key = upperCaseKey(plotJob.pausePending ? waitForPauseColorAnswer() : readKey());
    lastOperatorKey = key;

    bool aborted = false;
    if (key == keyCtrlX) {
        if (!plotJob.jogScreenActive && plotJob.plotRunning) {
            showTitleHeader();
            showStatus("Working: Doing Abort, going to home point.");
        }
        plotJob.abortRequested = true;
        // MOLVEK keeps the colors: it does not go home after an abort.
        if (!program->threeAxis) clearLineColors();
        aborted = true;
    } else if (key == 'P' && !plotJob.jogScreenActive) {
        showStatus("[P] key was pressed, now in PAUSE.  Press [Any-Key] to continue.");
        waitAnyKey();
        restoreScreen();
    } else if (key == 'A' && !plotJob.jogScreenActive) {
        showStatus("Loading Jog menu.");
        runJogScreen(JogMode::adjust);
        restoreScreen();
    }
    // Drops the rest of an extended key too, so an arrow's scan code is never taken for a letter.
    flushKeyboard();
    return aborted;
}

}  // namespace

bool checkOperatorKeys()
{
    // A pause, an adjust or the pause color's prompt: the operator's time, not the job's.
    const MachineTask before = noteMachineTask(MachineTask::paused);
    const bool aborted = serveOperatorKey();
    noteMachineTask(before);
    return aborted;
}
