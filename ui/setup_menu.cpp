/*
 * Shows the equipment menu, reads one key and runs the screen that belongs to it, again and again
 * until Escape. The flag program->threeAxis decides both which items are listed and which keys
 * work, so showSetupMenu and runSetupKey have to be changed together. The screens change the
 * settings in memory, and the file is written once, after the loop has ended.
 */
#include "ui/setup_menu.h"

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "motion/homing.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"
#include "ui/feed_rate_table.h"
#include "ui/motor_tests.h"
#include "ui/setup_screens.h"

namespace {

void showSetupMenu()
{
    const bool gravlin = !program->threeAxis;
    showTitleHeader();
    newLine();
    writeLine("This menu lets you install the values that fit your equipment.");
    newLine();
    writeLine("Note: Enter equipment data with this menu in the order of menu commands.");
    writeLine(gravlin ? "      Start with 1 then do 2, 3, 4, 5 & 6.  Always change scale factors in"
                      : "      Start with 1 then do 2, 3, 4, and 5.  Always enter changes scale factors");
    writeLine("      4. before you enter the feed rates table 5. After you have your equipment");
    writeLine("      installed you can make changes without going through all the prompts");
    writeLine("      if you want to, but remember that some changes will affect other prompts.");
    newLine();
    std::vector<const char*> items{
        "1. Motor driver board type.",
        "2. Motor pulse width factor test and install commands.",
        "3. Scaling factors for control of plotting and feed direction.",
        "4. Feed rates to drawing line colors table setup menu.",
        "5. Home switch set up menu.",
        "6. Auxiliary control relay set up menu for actuators or spindle start.",
    };
    // The three axis menu goes from 6 straight to 9, so a number means the same screen in both
    // programs.
    if (gravlin) {
        items.push_back("7. Manual z axis movement mode set up.");
        items.push_back("8. C axis set up menu for knife, saw, and spray type operations.");
    }
    items.push_back("9. Home up to home switches.");
    for (const char* item : items) {
        writeLine(item);
    }
    newLine();
    writeLine("[Escape] to return to the main menu.");
    newLine();
    writeAtCursor("Enter the number from the above menu: ");
}

// Each item answers to its digit and to a letter. The key is upper-cased only for this choice, so
// t and T both open the board screen.
void runSetupKey(uint8_t key)
{
    const bool gravlin = !program->threeAxis;
    switch (upperCaseKey(key)) {
    case '1': case 'T': setUpBoardAndPort(); break;
    case '2': case 'M': runMotorTestMenu(); break;
    case '3': case 'S': setUpScaling(); break;
    case '4': case 'F': showFeedRateTable(); break;
    case '5': case 'W': setUpHomeSwitches(); break;
    case '6': case 'A': setUpAuxRelays(); break;
    // The test stands inside the case, so in the three axis program 7 and Z are taken and do
    // nothing, like an unlisted key.
    case '7': case 'Z': if (gravlin) setUpManualZ(); break;
    case '8': case 'C': if (gravlin) setUpCAxis(); break;
    case '9': case 'H': homeAxes(); break;
    default: break;  // Escape and every other key: nothing
    }
}

}  // namespace

void runSetupMenu()
{
    // Declared outside the loop because the condition at its end still reads it.
    uint8_t key;
    do {
        showSetupMenu();
        // Drops keys typed ahead on the previous screen, which would otherwise be taken as a menu
        // choice.
        flushKeyboard();
        key = readKey();
        runSetupKey(key);
        // Whatever the key did, the outputs go idle and a Ctrl-X of a home-up is forgotten.
        resetOutputs();
        plotJob.abortRequested = false;
    } while (key != keyEscape);
    showTitleHeader();
    writeConfig();
}
