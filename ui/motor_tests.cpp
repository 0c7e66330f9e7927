/*
 * Offers the motor tests and related settings in a loop that ends with Escape. Each key press runs
 * one test or screen to its end, then the outputs are reset, the abort request is cleared and the
 * menu is drawn again. The tests share their settings through machineConfig, so a factor found in
 * one is offered as the start value in the next.
 */
#include "ui/motor_tests.h"

#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/timing.h"
#include "motion/homing.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"
#include "ui/jog_screen.h"
#include "ui/motor_test_runs.h"
#include "ui/ramp_setup.h"

namespace {

void showMotorTestMenu()
{
    showTitleHeader();
    // GRAVLIN's test moves run at feed entry 0; MOLVEK keeps the colors of its last move.
    if (!program->threeAxis) clearLineColors();
    newLine();
    writeLine("This menu lets you find and set the fastest useful speed for each motor.");
    newLine();
    writeLine("1. Motor test, adjust pulse width factor up and-or down while running.");
    writeLine("2. Motor test, start and stop, check for lost steps under load.");
    writeLine(cp437FromUtf8("3. Motor test, measure motor shaft RPM, steps per second, and µs per step."));
    writeLine("4. Move motors manually (optional use if needed to position motor shafts.)");
    writeLine("5. Re-set CPU speed test.");
    writeLine("6. Set use of motor speed ramping.");
    writeLine("9. Home up to home switches.");
    newLine();
    writeLine("[Escape] to return to the sub menu.");
    newLine();
    writeAtCursor("Enter the number from the above menu: ");
}

}  // namespace

void runMotorTestMenu()
{
    showTitleHeader();
    uint8_t key = 0;
    do {
        showMotorTestMenu();
        flushKeyboard();
        key = upperCaseKey(readKey());
        // Some items also answer to a letter: A, S, R and H. upperCaseKey has already folded small
        // letters, so capitals are enough here.
        switch (key) {
        case '1':
        case 'A': runPwfAdjustTest(); break;
        case '2':
        case 'S': runStartStopTest(); break;
        case '3':
        case 'R': runRpmTest(); break;
        case '4': runJogScreen(JogMode::menu); break;
        case '5': measureCpuSpeed(); break;
        case '6': setupRamping(); break;
        case '9':
        case 'H': homeAxes(); break;
        default: break;
        }
        resetOutputs();
        // A test stopped with Ctrl+X returns with the request still set. Left that way, the next
        // test would end after its first move, and serveOperatorKey would discard keys instead of
        // acting on them.
        plotJob.abortRequested = false;
    } while (key != keyEscape);
    showTitleHeader();
    flushKeyboard();
    screenDelayMilliseconds(250);  // an Escape typed twice leaves this menu only
    flushKeyboard();
}
