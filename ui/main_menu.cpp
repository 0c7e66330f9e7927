#include "ui/main_menu.h"

#include <cstring>
#include <vector>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "config/program_identity.h"
#include "machine/port_signals.h"
#include "motion/homing.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "plot/drawing_file.h"
#include "plot/plot_job_state.h"
#include "ui/jog_screen.h"
#include "ui/notice_block.h"
#include "ui/screen.h"

std::string fileName;
std::string modeText;

namespace {

// Command words and typed names count as given only when they sort above a single blank.
bool aboveBlank(const std::string& text)
{
    return text > " ";
}

bool belowBlank(const std::string& text)
{
    return text < " ";
}

const std::vector<std::string>& menuItems()
{
    static const std::vector<std::string> gravlin{
        "0. Exit to DOS.",
        "1. Read a KARVELIN v2.5+ ASCII drawing file (FILENAME.ASC) and drive motors.",
        "2. Read a KARVELIN file plotted with the GRAVLIN.PLT driver and drive motors.",
        "3. Move the motors manually with the arrow keys.",
        "4. Change the GRAVLIN.CFG config file to adjust how motors will move.",
        "5. Information on KARVELIN, and how to hook up GRAVLIN to run stepper motors.",
        "9. Home up using home switches.",
    };
    static const std::vector<std::string> molvek{
        "0. Exit to DOS.",
        "1. Read a KARVELIN v2.x+ ASCII drawing file and drive motors in 3 axis mode.",
        "   (Use GRAVLIN menu mode 2 to read plotter output files for engraving.)",
        "3. Move the motors manually with the arrow keys.",
        "4. Change the MOLVEK.CFG config file to adjust how motors will move.",
        "5. Information on KARVELIN, and how to connect MOLVEK to your parallel port.",
        "9. Home up to the home switches.",
    };
    return program->threeAxis ? molvek : gravlin;
}

}  // namespace

void showTitleHeader()
{
    takeFileError();  // an old file error must not reach the next file operation
    clearScreen();
    drawBox(1, 1, 80, 3);
    setCursor(2, 2);
    writeLine(program->threeAxis ? "MOLVEK 2.52  three-axis step motor controller for mills and routers"
                                 : "GRAVLIN 2.52  step motor controller for plotters, engravers and drag knives");
    setCursor(1, 4);
}

[[noreturn]] void runProgram()
{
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

void runMainMenu()
{
    char key;
    do {
        plotJob.abortRequested = false;
        key = showMainMenu();
        if (key == '1' || (key == '2' && !program->threeAxis)) {
            promptFileName();
        }
        dispatchMode(key);
    } while (key != '0');
}

char showMainMenu()
{
    showTitleHeader();
    for (const std::string& line : mainMenuNotice()) {
        writeLine(line);
    }
    for (const std::string& line : menuItems()) {
        writeLine(line);
    }
    newLine();  // ignored: the items end on row 24, so the prompt stands on row 25
    writeAtCursor("Enter the number for a selection from the above: ");
    flushKeyboard();  // only a key pressed after the prompt counts
    return static_cast<char>(readKey());
}

void promptFileName()
{
    MachineConfig& c = machineConfig;
    showTitleHeader();
    setCursor(1, 15);
    writeLine("To exit to the menu, enter no filename, just press [Return].");
    writeLine("To repeat file the last filename used, press [=] then [Return].");
    // Names are kept as the user's system spells them (UTF-8); the screen shows them in its code page.
    std::string lastNameLine = "The last filename used is: ";
    lastNameLine += cp437FromUtf8(c.lastFileName);
    lastNameLine += '.';
    writeAtCursor(lastNameLine);
    setCursor(1, 13);
    writeAtCursor("Enter filename to plot: ");
    fileName = utf8FromCp437(readLine());
    if (fileName == "=") {
        fileName = c.lastFileName;
    }
    if (aboveBlank(fileName)) {
        c.lastFileName = fileName;
    }
    clearScreen();
}

void dispatchMode(char digit)
{
    switch (digit) {
    case '1':
        if (!program->threeAxis) {
            plotDrawingFile(fileName);
        }
        break;
    case '3':
        runJogScreen(JogMode::menu);
        break;
    case '9':
        homeAxes();
        break;
    default:
        break;
    }
    resetOutputs();
    plotJob.abortRequested = false;
}
