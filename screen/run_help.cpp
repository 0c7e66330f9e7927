/*
 * Writes three fixed help lines on the bottom rows, leaving the cursor after the last one.
 */
#include "screen/screen.h"

void showRunHelp()
{
    writeAt(1, 23, "Press [P] to pause, [Any-Key] to restart.  Press [A] to adjust tool position.");
    writeAt(1, 24, "Press [Control] and [X] to Break and exit this command.");
    writeAt(1, 25, "To stop motor drive current in an emergency, turn off the motor power supply.");
}
