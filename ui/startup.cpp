#include "ui/startup.h"

#include <cstring>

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
    if (machineConfig.rampMode > 0) buildRampSlope(machineConfig.rampMode);
    restoreScreen();
    if (machineConfig.cpuSpeedFactor == 0) measureCpuSpeed();
}

[[noreturn]] void runProgram()
{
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

    fileName = commandParameter(1);
    modeText = commandParameter(2);
    // A file name alone means mode 1; NUL alone means the menu.
    if (fileName != "NUL" && aboveBlank(fileName) && belowBlank(modeText)) {
        modeText.assign(1, '1');
    }
    if (belowBlank(fileName) || belowBlank(modeText)) {
        runMainMenu();
    } else {
        dispatchMode(modeText[0]);
    }

    writeConfig();
    showTitleHeader();
    endProgram(0);
}
