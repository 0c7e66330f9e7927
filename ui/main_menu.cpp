/*
 * Runs the top loop of the program: show the menu, read one key, ask for a file name if the key
 * starts a plot, run the chosen mode, and repeat until 0 is pressed. The name travels from
 * promptFileName to dispatchMode through the global fileName, so the prompt has to come first.
 * program->threeAxis picks one of two menus and decides what keys 1 and 2 do. dispatchMode ends by
 * resetting the outputs and clearing the abort request, so an abort in one mode does not carry
 * over into the next.
 */
#include "ui/main_menu.h"

#include <cstring>
#include <vector>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion/homing.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "plot/drawing_file.h"
#include "plot/plotter_file.h"
#include "screen/screen.h"
#include "threeaxis/tool_path_file.h"
#include "ui/information.h"
#include "ui/jog_screen.h"
#include "ui/notice_block.h"
#include "ui/setup_menu.h"

std::string fileName;
std::string modeText;

// The comparison goes byte by byte: an empty string and a lone blank both fail, while a blank
// followed by a letter passes because it is the longer text.
bool aboveBlank(const std::string& text)
{
    return text > " ";
}

// True for empty text and for text that starts with a control character. A lone blank is neither
// above nor below.
bool belowBlank(const std::string& text)
{
    return text < " ";
}

namespace {

// Both lists hold seven lines, which fill rows 18 to 24 under the notice; another line would push
// the prompt off row 25.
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

void runMainMenu()
{
    char key;
    do {
        plotJob.abortRequested = false;
        key = showMainMenu();
        // Key 2 is no choice on the three axis menu: no name is asked for, and dispatchMode
        // ignores the key as well.
        if (key == '1' || (key == '2' && !program->threeAxis)) {
            promptFileName();
        }
        // 0 passes through here too, so the outputs are also reset on the way out.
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
    // The help text already stands on rows 15 to 17; the cursor goes back up so that the name is
    // typed above it.
    setCursor(1, 13);
    writeAtCursor("Enter filename to plot: ");
    fileName = readLineAsTyped();
    if (fileName == "=") {
        fileName = c.lastFileName;
    }
    // An empty answer leaves the remembered name alone, so = still finds it next time. fileName is
    // then empty and is handed to the plot function as it is.
    if (aboveBlank(fileName)) {
        c.lastFileName = fileName;
    }
    clearScreen();
}

void dispatchMode(char digit)
{
    switch (digit) {
    case '1':
        if (program->threeAxis) {
            plotToolPathFile(fileName);
        } else {
            plotDrawingFile(fileName);
        }
        break;
    case '2':
        if (!program->threeAxis) {
            plotPlotterFile(fileName);
        }
        break;
    case '3':
        runJogScreen(JogMode::menu);
        break;
    case '4':
        runSetupMenu();
        break;
    case '5':
        showInformation();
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
