/*
 * Starts the program, runs one mode or the main menu, and writes the settings back before it ends.
 * The command line is read and checked against batch mode before the screen is set up. The
 * settings are read before resetOutputs, since they name the port and the idle levels.
 */
#include "ui/startup.h"

#include <cstring>
#include <string>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "machine/timing.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"
#include "ui/main_menu.h"
#include "ui/operator_keys.h"

void readConfig()
{
    readConfigFile();
    findParallelPort(machineConfig.parallelPort);
    deriveConfigValues();
    // Mode 0 needs no slope at start-up, so none is built.
    if (machineConfig.rampMode > 0) buildRampSlope(machineConfig.rampMode);
    restoreScreen();
    if (machineConfig.cpuSpeedFactor == 0) measureCpuSpeed();
}

namespace {

// Without a screen only what needs no operator runs: a file job or homing. The menu, the jog
// screen, the setup and the information pages wait for keys that nobody types.
void refuseScreenModesInBatch()
{
    if (!batchMode()) return;
    // This is the test by which runProgram opens the menu, and the two must stay alike. It also
    // keeps modeText[0] from being read when no mode was given.
    const bool menu = belowBlank(fileName) || belowBlank(modeText);
    const char mode = menu ? '0' : modeText[0];
    if (menu || mode == '3' || mode == '4' || mode == '5') {
        refuseToStart(std::string("batch mode (no terminal, or --batch) runs only ") +
                      (program->threeAxis ? "a drawing file (mode 1)" : "a drawing or plotter file (mode 1 or 2)") +
                      " or homing (mode 9); the menu and modes 3, 4 and 5 need a terminal");
    }
}

}  // namespace

[[noreturn]] void runProgram()
{
    fileName = commandParameter(1);
    modeText = commandParameter(2);
    // A file name alone means mode 1; NUL alone means the menu.
    if (fileName != "NUL" && aboveBlank(fileName) && belowBlank(modeText)) {
        modeText.assign(1, '1');
    }
    refuseScreenModesInBatch();

    // Set before a mode can start, so the key check is in place for the first move.
    operatorKeyCheck = checkOperatorKeys;
    setTextAttribute(15);
    std::memset(monoScreenBuffer(), 0, screenBufferBytes);
    std::memset(colourScreenBuffer(), 0, screenBufferBytes);
    if (!program->threeAxis) {
        clearScreen();
    }
    showTitleHeader();
    showStatus(program->threeAxis ? "Working: booting MOLVEK.COM." : "Working: Booting GRAVLIN.COM.");

    plotJob.abortRequested = false;
    plotJob.jogScreenActive = false;
    plotJob.plotRunning = false;
    plotJob.pausePending = false;

    readConfig();
    resetOutputs();

    if (belowBlank(fileName) || belowBlank(modeText)) {
        runMainMenu();
    } else {
        // Only the first character counts, so a mode typed as 12 runs as mode 1.
        dispatchMode(modeText[0]);
    }

    writeConfig();
    showTitleHeader();
    endProgram(0);
}
