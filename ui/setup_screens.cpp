/*
 * Takes the operator through the machine's settings, one prompt after another, and puts the
 * answers into machineConfig. The flag program->threeAxis selects wording and prompts where the
 * two programs differ. Some answers take effect midway: resetOutputs follows the port and the
 * default levels, so the lines idle by the new values while the screen is still up. The scaling
 * and C axis screens end with deriveConfigValues, because other values are worked out from what
 * they ask. Nothing here writes the settings file; that is left to the caller.
 */
#include "ui/setup_screens.h"

#include <cmath>
#include <string>

#include "config/machine_config.h"
#include "machine/port_signals.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"
#include "ui/setup_prompts.h"

namespace {

// The backlash of an axis takes the sign of its steps per inch, whatever sign was typed.
void giveSignOf(double stepsPerInch, double& backlash)
{
    if (backlash == 0) {
        backlash = 0;  // also a typed -0
    } else {
        // With -2000 steps per inch a typed 0.01 becomes -0.01, and with 2000 a typed -0.01
        // becomes 0.01. The old sign is dropped first, so a second call changes nothing. Zero
        // steps per inch counts as positive.
        backlash = stepsPerInch < 0 ? -std::fabs(backlash) : std::fabs(backlash);
    }
}

// The off color of a line may not be its on color: the prompt is asked again on its own row,
// with a tone, until the two differ.
void promptOffColor(const std::string& prompt, AuxLineSettings& line)
{
    // Taken before the prompt is written, since writing and answering move the cursor.
    const int row = cursorRow();
    for (;;) {
        setCursor(1, row);
        writeSetupPrompt(prompt);
        // The bounds 1 to 127 fit into uint8_t, so the cast loses nothing. The default offered is
        // the stored off color, not the answer that was just refused.
        const auto offColor = static_cast<uint8_t>(roundToSteps(promptNumber(line.offColor, 1, 127)));
        // The field is written only once the colors differ, so a refused answer leaves the old one
        // in place. If the operator has just made the on color equal to the stored off color, the
        // default is refused as well and another number has to be typed.
        if (offColor != line.onColor) {
            line.offColor = offColor;
            return;
        }
        setCursor(1, row);
        startTone(440);
        // The tone lasts from startTone to stopTone, so this wait sets its length.
        screenDelayMilliseconds(100);
        stopTone();
    }
}

// Asks for one auxiliary line's level, colors and delays. The on color must come before the off
// color, because promptOffColor compares with the value already stored in the line.
void setUpAuxLine(int index)
{
    AuxLineSettings& line = machineConfig.auxLines[index];
    // The letter is counted up from A, so index 0 is shown as \"A\" and index 3 as \"D\". The
    // order of machineConfig.auxLines has to match.
    const std::string name(1, static_cast<char>('A' + index));
    const std::string quoted = "\"" + name + "\"";

    showTitleHeader();
    blankLines(1);
    writeLine("Set up for Auxiliary line " + quoted + ".");
    blankLines(2);
    promptWhole("Default TTL signal for Auxiliary " + quoted + ", 0=LOW=0v, 1=HIGH=3volts.:", line.defaultLevel, 0, 1);
    // Puts the line at its new idle level at once, before the colors and delays are asked.
    resetOutputs();
    blankLines(1);
    promptWhole("Line color to turn on or make active Auxiliary " + quoted + " device.....:", line.onColor, 1, 127);
    blankLines(1);
    writeLines({"Please make the turn off color for each relay different than the turn on",
                "color. It is all right to have the turn on or off color the same the color",
                "used for one of the other relays, as long as you want to or more to turn",
                "on or off at the same time."});
    blankLines(1);
    promptOffColor("Line color to turn off or make inactive Auxiliary " + quoted + " device..:", line);
    blankLines(2);
    promptWhole("Delay after making Auxiliary " + quoted + " signal high, in microseconds.:", line.delayAfterHighUs, 0,
                longestDelayUs);
    blankLines(1);
    promptWhole("Delay after making Auxiliary " + quoted + " signal low, in microseconds..:", line.delayAfterLowUs, 0,
                longestDelayUs);
}

}  // namespace

// Asks for the port and the pulses per step. The board type is asked too, but with one type there
// is nothing to store.
void setUpBoardAndPort()
{
    MachineConfig& c = machineConfig;
    showTitleHeader();
    blankLines(1);
    writeLine("0 = Computers parallel port type board.");
    blankLines(1);
    writeSetupPrompt("Enter motor driver board type (i.e. 0).....................: ");
    promptNumber(0, 0, 0);  // one board type only; the answer is not kept
    blankLines(1);
    promptWhole("Enter parallel port to use, 1=LPT1, 2=LPT2, 3=LPT3.........: ", c.parallelPort, 1, 3);
    // The port has to be found before resetOutputs, so that the idle levels go to the port just
    // chosen. This is the same lookup that readConfig makes at start-up.
    findParallelPort(c.parallelPort);
    blankLines(1);
    resetOutputs();
    blankLines(1);
    writeLines({"For regular stepper motor drives only one pulse should be sent per step,",
                "but micro-stepping and closed loop servo motor drives reach a higher speed",
                "when each step request sends enough pulses to turn the motor shaft 1 to 4",
                "degrees.  For example, with a drive that makes 3600 pulses per revolution,",
                "sending 20 pulses per step command will give you a 2 degree step."});
    blankLines(1);
    promptWhole("Enter number of pulses per motor step request (e.g. 1).....: ", c.pulsesPerStep, 1, 32000);
}

// Asks for scale, backlash, home position and steps per inch, in that order. The backlash is typed
// before the steps per inch that decide its sign, so giveSignOf can only run further down, after
// those prompts.
void setUpScaling()
{
    MachineConfig& c = machineConfig;
    const bool gravlin = !program->threeAxis;
    showTitleHeader();
    promptReal("Overall plotting scale adjustment (1.0 Here, 240 in KARVELIN).: ", c.plotScale, anyNumberLow,
               anyNumberHigh);
    blankLines(1);
    promptWhole(gravlin ? "Direction change pause time in µs, 0 to 65000000, try 10000...: "
                        : "Direction change pause time in microseconds, try 10000........: ",
                c.directionChangePauseUs, 0, longestDelayUs);
    blankLines(1);
    promptReal("Inches of backlash on x axis motion when changing direction...: ", c.backlashX, anyNumberLow,
               anyNumberHigh);
    promptReal("Inches of backlash on y axis motion when changing direction...: ", c.backlashY, anyNumberLow,
               anyNumberHigh);
    // GRAVLIN asks for the tool's up and down travel where the three axis program asks for z
    // backlash. It has no z home prompt either, so backlashZ and homePositionZ keep their stored
    // values there.
    if (gravlin) {
        blankLines(1);
        promptReal("Inches of z axis motion total movement for (Up,On)/(Down,Off).: ", c.zToolTravel, anyNumberLow,
                   anyNumberHigh);
    } else {
        promptReal("Inches of backlash on z axis motion when changing direction...: ", c.backlashZ, anyNumberLow,
                   anyNumberHigh);
    }
    blankLines(1);
    promptReal("Home position for x axis in inches (far edge of work area)....: ", c.homePositionX, anyNumberLow,
               anyNumberHigh);
    promptReal("Home position for y axis in inches (far edge of work area)....: ", c.homePositionY, anyNumberLow,
               anyNumberHigh);
    if (!gravlin) {
        promptReal("Home position for z axis in inches (far edge of work area)....: ", c.homePositionZ,
                   anyNumberLow, anyNumberHigh);
    }
    blankLines(1);
    promptReal("Motor steps per inch of movement for x axis (- to flip).......: ", c.stepsPerInchX, anyNumberLow,
               anyNumberHigh);
    promptReal("Motor steps per inch of movement for y axis (- to flip).......: ", c.stepsPerInchY, anyNumberLow,
               anyNumberHigh);
    if (gravlin) {
        // Only x and y need a sign here, and both of their steps per inch are known by now. The z
        // value is asked further down, but no z backlash was asked for.
        giveSignOf(c.stepsPerInchX, c.backlashX);
        giveSignOf(c.stepsPerInchY, c.backlashY);
        // The count is 1 blank line, 4 notes of 2 rows each and 1 prompt, which makes 10. It has
        // to change with the notes, or the z prompt could run past the last row.
        keepRoomFor(10);  // the blank line, the relay notes with theirs, and the z prompt
        blankLines(1);
        for (const char* note : {"Note: To use a solid state relay in place of a motor module for the z axis:",
                                 "      Use - value for z axis steps per inch & set default for low state.",
                                 "      Solid state relay connects with (+) on z Dir. pin & (-) on common pin.",
                                 "      Set the z axis movement so that one or more steps will be made."}) {
            writeLine(note);
            blankLines(1);
        }
    }
    promptReal("Motor steps per inch of movement for z axis (- to flip).......: ", c.stepsPerInchZ, anyNumberLow,
               anyNumberHigh);
    // All three axes have a backlash here, so the signs wait until the z steps per inch have been
    // entered as well.
    if (!gravlin) {
        giveSignOf(c.stepsPerInchX, c.backlashX);
        giveSignOf(c.stepsPerInchY, c.backlashY);
        giveSignOf(c.stepsPerInchZ, c.backlashZ);
    }
    deriveConfigValues();  // the new scale in force; the position is the home point again
}

// Asks whether each plot starts with homing, and which way each motor turns to reach its switch.
// The answers are only stored; no output is reset and no value is derived here.
void setUpHomeSwitches()
{
    MachineConfig& c = machineConfig;
    showTitleHeader();
    blankLines(1);
    writeLines({"If Auto-Home-Up, to the home switches, is on, the motors will be turned",
                "in the directions entered below until the home switches close, before",
                "each tool path file is done.  If Auto-Home-Up is off, the file is done",
                "from the position the tool stands at when the file is started.",
                "To start away from the switches, home up with main menu 9 and then move",
                "the tool with main menu 3 to the starting point.  Go past the point and",
                "come back toward the switches, so that the backlash is taken up in the",
                "direction the motors turn when they home.",
                "Auto-Home-Up is normally turned on when home switches are installed, so",
                "that every plot starts from the same place."});
    blankLines(1);
    // Off is 2 in this setting, not 0, so it cannot be tested as a plain true or false.
    promptWhole("Auto-Home-Up to switches at start of each plot, 1=ON, 2=OFF...:", c.autoHomeUp, 1, 2);
    blankLines(1);
    writeLines({"If you are not have not installed a home switch on your equipment for",
                "an axis, enter 2 for that axis.  Otherwise enter the direction the motor",
                "turns to move the tool from the work area toward the axis's home switch,",
                "0 for clockwise (CW) or 1 for counter clockwise (CCW)."});
    blankLines(1);
    // 0 and 1 are both real directions, which is why an axis without a switch needs the third
    // value 2.
    promptWhole("X axis motor rotation to home switch, 0=CW, 1=CCW, 2=None.....:", c.homeRotationX, 0, 2);
    promptWhole("Y axis motor rotation to home switch, 0=CW, 1=CCW, 2=None.....:", c.homeRotationY, 0, 2);
    promptWhole("Z axis motor rotation to home switch, 0=CW, 1=CCW, 2=None.....:", c.homeRotationZ, 0, 2);
}

// Asks for the pause color, the idle level of the z direction line and the use of lines C and D,
// then opens one screen for each auxiliary line in use. The C and D answer must come first because
// it sets how many screens follow.
void setUpAuxRelays()
{
    MachineConfig& c = machineConfig;
    const bool gravlin = !program->threeAxis;
    showTitleHeader();
    blankLines(1);
    promptWhole("Line color to pause motors until [Any-Key] key is pressed.....:", c.pauseColor, 1, 127);
    blankLines(2);
    writeLines({"The z axis direction line can be use to control a relay or solenoid that",
                "will follow the up/down tool motion to punch holes or turn a torch on & off."});
    blankLines(1);
    promptWhole("Default TTL signal for z axis direction, 0=LOW=0v, 1=HIGH=3v..:", c.zDirDefaultLevel, 0, 1);
    // The z direction line takes its new idle level before the auxiliary lines are asked about.
    resetOutputs();
    blankLines(2);
    writeLines({"If you use the C axis to control a knife or saw set the auxiliary A and B",
                gravlin ? "to default low or 0.  Auxiliary A and B CANNOT be used when axis C is used."
                        : "to default low or 0.  Auxiliary A and B cannot be used when axis C is used."});
    blankLines(2);
    writeLines({"The next \"C\" & \"D\" prompt should be set to 0 if the pull-up resistors for",
                "the home and pause/limit switches are NOT connected to an external +5 volt",
                gravlin ? "power supply! (resistors would be connected to pins 1 and 31 or +5 volts.)"
                        : "power supply! (Set it to 1 if wired as the wiring diagram file shows.)"});
    blankLines(1);
    promptWhole("Set use of Auxiliary outputs \"C\" and \"D\" 0=do not use, 1=use..:", c.auxCDEnabled, 0, 1);
    // Follows the C and D answer directly, so the outputs are idle under the new choice before the
    // first line's screen opens.
    resetOutputs();
    // An answer of 1 gives the screens A to D, and 0 gives A and B only. The settings of C and D
    // are then left as they were, not cleared.
    const int lines = c.auxCDEnabled == 1 ? 4 : 2;
    for (int index = auxA; index < lines; ++index) {
        setUpAuxLine(index);
    }
}

void setUpManualZ()
{
    showTitleHeader();
    blankLines(1);
    writeLines({"Normally you would have the z axis move automatically, but you can have",
                "the program ask you to move the z axis manually for special equipment needs."});
    blankLines(1);
    // A single flag is stored; unlike the scaling and C axis screens, nothing is derived again
    // afterwards.
    promptWhole("Enter 0 for automatic, or 1 for manual z axis movement........:", machineConfig.manualZ, 0, 1);
}

// Asks for the C axis switch, motor and tolerance settings. All prompts appear even when the axis
// is set to off, so its values can be entered before it is turned on.
void setUpCAxis()
{
    MachineConfig& c = machineConfig;
    showTitleHeader();
    blankLines(1);
    writeLines({"Set the auxiliary A and B outputs to default low (0) if you want to use the",
                "c axis since AUX A is the c axis step and AUX B is the c axis direction.",
                "The c axis will turn the cutting tool in the direction of the cut, see the",
                "manual for more information.  Set the c axis off if you are not using it!",
                "Home for the c axis points the cutter to x=+ y=0, or the right of center."});
    blankLines(2);
    promptWhole("C axis state: 0=not used and off, 1=used or turned on.........:", c.cAxisEnabled, 0, 1);
    blankLines(1);
    // The off value is 2 here, while the C axis state just above uses 0 for off.
    promptWhole("C axis home switch used: 2=not used and off, 1=used and on....:", c.cAxisHomeSwitch, 1, 2);
    blankLines(2);
    writeLine("Connect the c axis motor to the x axis module for motor testing.");
    promptWhole("C axis pulse width factor (sets motor top speed)..............:", c.cAxisPulseWidthFactor, 0, 32767);
    blankLines(2);
    // Kept in a local so that the field never holds an unrounded answer. Halves go away from zero:
    // 400.5 is stored as 401 and -400.5 as -401. An answer of -0.3 rounds to negative zero, which
    // equals 0 in the test and is stored as plain 0.
    double stepsPerRev = c.cAxisStepsPerRev;
    promptReal("C axis steps per 360 degrees of rotation of the tool holder...:", stepsPerRev, anyNumberLow,
               anyNumberHigh);
    // A whole number of steps; a value that rounds to zero is stored as plain 0.
    c.cAxisStepsPerRev = std::round(stepsPerRev) == 0 ? 0.0 : std::round(stepsPerRev);
    blankLines(1);
    writeLine("Set the c axis tolerance to 0 to lift tool on each angle change.");
    // The bounds keep the tolerance between 0 and 45 degrees. It stays a real number, so 2.5 is
    // kept as typed, unlike the steps per turn above.
    promptReal("C axis degrees tolerance before tool lift on connecting lines.:", c.cAxisToleranceDeg, 0, 45);
    keepRoomFor(3);  // the blank line, the display prompt and its answer below it
    blankLines(1);
    writeLine("Display c axis angle, 0=NO 1=YES, yes slows down plotting some:");
    promptWhole("", c.showCAngle, 0, 1);
    deriveConfigValues();  // the new step angle in force; the position is the home point again
}
