#include "ui/motor_tests.h"

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/timing.h"
#include "motion/homing.h"
#include "motion/line_engine.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"
#include "ui/jog_screen.h"
#include "ui/ramp_setup.h"
#include "ui/setup_prompts.h"

namespace {

bool isAxisLetter(char letter)
{
    return letter == 'X' || letter == 'Y' || letter == 'Z';
}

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
        plotJob.abortRequested = false;
    } while (key != keyEscape);
    showTitleHeader();
    flushKeyboard();
    delayMilliseconds(250);
    flushKeyboard();
}

char promptAxisLetter()
{
    MachineConfig& config = machineConfig;
    if (!isAxisLetter(config.testAxis)) config.testAxis = 'X';
    writeAtCursor("Press the letter key of motor axis to test, [X] [Y] [Z].......: ");
    writeAtCursor(std::string("       [") + config.testAxis + "]");
    flushKeyboard();
    char letter = 0;
    while (letter == 0) {
        const uint8_t key = upperCaseKey(readKey());
        if (key == keyReturn) {
            letter = config.testAxis;
        } else if (isAxisLetter(static_cast<char>(key))) {
            letter = static_cast<char>(key);
        }
    }
    setCursor(cursorColumn() - 10, cursorRow());
    writeAtCursor(std::string("       [") + letter + "]");
    config.testAxis = letter;
    flushKeyboard();
    return letter;
}

void showNormalPwfValues()
{
    newLine();
    newLine();
    writeLine("Normal values for the pulse width factor (p.w.f.) would be:");
    writeLine(cp437FromUtf8("XT 8088 cpu 4.77 MHz,  use p.w.f. =   1 to   200, t = (p.w.f.*100 µs)+2000 µs."));
    writeLine(cp437FromUtf8("AT 80286 cpu 8 MHz,    use p.w.f. =  80 to  2000, t = (p.w.f.* 15 µs)+ 120 µs."));
    writeLine(cp437FromUtf8("80386 or 80486 20MHz+, use p.w.f. = 175 to 20000, t = (p.w.f.*  6 µs)+  60 µs."));
    writeLine("The p.w.f. is used to set the shortest single step time a motor can receive.");
}

void runTestMove(char axis, int32_t steps)
{
    const PositionCounters& from = positionCounters;
    int32_t x = from.x, y = from.y, z = from.z;
    int32_t& moved = axis == 'Y' ? y : (axis == 'Z' ? z : x);
    moved = static_cast<int32_t>(int64_t{moved} + steps);
    moveLine(from.x, from.y, from.z, x, y, z);
}

uint16_t& pulseWidthFactorOf(char axis)
{
    MachineConfig& config = machineConfig;
    if (axis == 'Y') return config.pulseWidthFactorY;
    if (axis == 'Z') return config.pulseWidthFactorZ;
    return config.pulseWidthFactorX;
}

char promptTestAxisAndFactor(const std::string& promptText)
{
    showTitleHeader();
    const char axis = promptAxisLetter();
    showNormalPwfValues();
    newLine();
    promptWhole(std::string(1, axis) + promptText, pulseWidthFactorOf(axis), 0, 60000);
    return axis;
}
