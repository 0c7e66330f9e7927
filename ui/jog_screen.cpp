#include "ui/jog_screen.h"

#include <cstdint>
#include <string>

#include "config/axis.h"
#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_pins.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "machine/timing.h"
#include "motion/line_engine.h"
#include "motion/positioning.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

namespace {

constexpr int32_t fewestJogSteps = 1;
constexpr int32_t mostJogSteps = 2000000;
constexpr uint8_t noKey = 0;  // an extended key the table has no use for
constexpr uint8_t directionBits = directionBit(Axis::X) | directionBit(Axis::Y) | directionBit(Axis::Z);

// One opening of the screen.
struct JogScreen {
    JogMode mode;
    int32_t steps;  // N, the steps per key press
    int32_t jogX, jogY, jogZ;  // steps the move keys really made on this screen
    bool toolDownAtEntry;
};

bool hasToolKeys()
{
    return !program->threeAxis;
}

// A step count in inches, less an offset; an axis without steps per inch has no inches.
std::string inches(Axis axis, int64_t steps, double less = 0)
{
    const double stepsPerInch = workingStepsPerInch(axis);
    if (stepsPerInch == 0) return figureWithoutScale;
    return formatNumber(static_cast<double>(steps) / stepsPerInch - less);
}

void writeFixedLines(JogMode mode)
{
    const bool gravlin = hasToolKeys();
    writeAt(1, 4, "[0] = Reset motor steps to 1 per keypress.  [=] Recall last move, enter [M]ove.");
    writeAt(1, 5, "[1] or [O] = Motor steps per keypress -1, also [T] -10, [H] -100, [K] -1000.");
    writeAt(1, 6, "[9] or [o] = Motor steps per keypress +1, also [t] +10, [h] +100, [k] +1000.");
    writeAt(1, 7, "[4] = X axis motor ccw rotation.  [6] = X axis motor cw rotation.");
    writeAt(1, 8, "[2] = Y axis motor ccw rotation.  [8] = Y axis motor cw rotation.");
    writeAt(1, 9, "[3] = Z axis motor ccw rotation.  [7] = Z axis motor cw rotation. ");
    writeAt(1, 10, "Toggle auxiliary lines: [A] = \" \" [B] = \" \" [C] = \" \" and [D] = \" \".");
    if (gravlin) {
        if (machineConfig.manualZ == 1) {
            writeAt(1, 12, "Manual z axis movement mode was selected in the set up config menu.");
        } else {
            writeAt(1, 12, "[+] = Move tool-pen DOWN if it is up.");
            writeAt(1, 13, "[-] = Move tool-pen UP if it is down.");
        }
    }
    if (mode == JogMode::menu) {
        writeAt(1, 14, std::string("[Escape] = Return to ") + program->name +
                           " menu.  Press [Control & [X] to stop motors.");
    } else {
        writeAt(1, 11, "THE \"From home\" NUMBERS DO NOT CHANGE WHEN YOU \"Jog\" TO ADJUST TO POSITION.");
        writeAt(1, 14, "Press [Escape] to quit Adjust position, [Control] & [X] to stop motors.");
    }
    writeAt(1, 15, gravlin ? "Note: The Arrow or number key-pad keys can be used to move motors."
                           : "The Arrow or number key-pad keys can be used to move motors.");
    if (gravlin) writeAt(1, 16, "The tool-pen is now: ");
    writeAt(1, 17, "X axis motion, Jog:              From home:              Absolute: ");
    writeAt(1, 18, "Y axis motion, Jog:              From home:              Absolute: ");
    writeAt(1, 19, gravlin ? "Z axis motion, Jog:              From home: "
                           : "Z axis motion, Jog:              From home:              Absolute: ");
    writeAt(1, 21, "X axis move per arrow key press = ");
    writeAt(1, 22, "Y axis move per arrow key press = ");
    writeAt(1, 23, "Z axis move per arrow key press = ");
    writeAt(1, 24, "Motor Steps per arrow key press = ");
}

void showJogStepSizes(int32_t steps)
{
    writeAt(36, 21, inches(Axis::X, steps) + "   ");
    writeAt(36, 22, inches(Axis::Y, steps) + "   ");
    writeAt(36, 23, inches(Axis::Z, steps) + "   ");
    writeAt(36, 24, formatNumber(steps) + "   ");
}

int32_t promptJogSteps(int32_t steps)
{
    writeAt(1, 20, "Enter number of steps to move: ");
    const int32_t entered = roundToSteps(promptNumber(steps, fewestJogSteps, mostJogSteps));
    setCursor(1, 20);
    clearToEndOfLine();
    return entered;
}

void showAuxLevels()
{
    const int columns[4] = {32, 42, 52, 66};
    for (int line = auxA; line <= auxD; ++line)
        writeAt(columns[line], 10, portLatch.auxWanted[line] == 1 ? "H" : "L");
}

void showToolState(int32_t jogZ)
{
    setCursor(22, 16);
    if (!plotJob.toolIsDown) {
        writeAtCursor("UP");
        clearToEndOfLine();
        return;
    }
    // A lowering or a lift that a Ctrl-X stopped leaves the tool part of its travel down.
    const int32_t toolSteps = machineConfig.manualZ == 0 ? plotJob.toolLoweredSteps : machineConfig.zToolSteps;
    const int64_t total = int64_t{jogZ} + toolSteps;
    writeAtCursor("DOWN, Position: " + inches(Axis::Z, jogZ) + " + " + inches(Axis::Z, toolSteps) + " = " +
                  inches(Axis::Z, total) + "      ");
}

void showPositions(const JogScreen& screen)
{
    const PositionCounters& p = positionCounters;
    writeAt(21, 17, inches(Axis::X, screen.jogX) + "   ");
    writeAt(21, 18, inches(Axis::Y, screen.jogY) + "   ");
    writeAt(21, 19, inches(Axis::Z, screen.jogZ) + "   ");
    writeAt(45, 17, inches(Axis::X, p.x, homePositionOf(Axis::X)) + "   ");
    writeAt(45, 18, inches(Axis::Y, p.y, homePositionOf(Axis::Y)) + "   ");
    writeAt(45, 19, inches(Axis::Z, p.z, homePositionOf(Axis::Z)) + "   ");
    writeAt(68, 17, inches(Axis::X, p.x) + "   ");
    writeAt(68, 18, inches(Axis::Y, p.y) + "   ");
    if (program->threeAxis) writeAt(68, 19, inches(Axis::Z, p.z) + "   ");
}

uint8_t translatedScanCode(uint8_t scanCode)
{
    switch (scanCode) {
    case scanHome: return '7';
    case scanUp: return '8';
    case scanPgUp: return '9';
    case scanLeft: return '4';
    case scanRight: return '6';
    case scanEnd: return '1';
    case scanDown: return '2';
    case scanPgDn: return '3';
    case scanIns: return '0';
    case scanDel: return '.';
    default: return noKey;
    }
}

// One key as the key table knows it. The keys behind an extended key are dropped, so that a held
// arrow key, whose repeats a terminal may deliver in one burst, moves once per redraw.
uint8_t readJogKey()
{
    flushKeyboard();
    const uint8_t key = readKey();
    if (key != 0) return key;
    const uint8_t scanCode = readKey();
    flushKeyboard();
    return translatedScanCode(scanCode);
}

struct MoveKey {
    uint8_t key;
    Axis axis;
    int sign;
    const char* indicator;
};
const MoveKey moveKeys[] = {
    {'6', Axis::X, +1, "X = cw"}, {'4', Axis::X, -1, "X = ccw"},
    {'8', Axis::Y, +1, "Y = cw"}, {'2', Axis::Y, -1, "Y = ccw"},
    {'7', Axis::Z, +1, "Z = cw"}, {'3', Axis::Z, -1, "Z = ccw"},
};

const MoveKey* moveKeyFor(uint8_t key)
{
    for (const MoveKey& m : moveKeys)
        if (m.key == key) return &m;
    return nullptr;
}

int32_t counterOf(Axis axis)
{
    const PositionCounters& p = positionCounters;
    return ofAxis(axis, p.x, p.y, p.z);
}

int32_t& jogCounterOf(JogScreen& screen, Axis axis)
{
    return *ofAxis(axis, &screen.jogX, &screen.jogY, &screen.jogZ);
}

int8_t lastSignOf(Axis axis)
{
    const PositionCounters& p = positionCounters;
    return ofAxis(axis, p.lastSignX, p.lastSignY, p.lastSignZ);
}

int8_t savedSignOf(const MotionState& saved, Axis axis)
{
    return ofAxis(axis, saved.lastSignX, saved.lastSignY, saved.lastSignZ);
}

// A jog that reversed the axis took up its backlash: the motor goes back across the gap by the
// steps that take-up made, uncounted, so that the job's next move finds the side the job left it
// on and the carriage stays where the jog put it (also when a Ctrl-X cut the take-up short). A
// Ctrl-X, then or now, is held until the motor is back. An axis the job had no side for yet keeps
// the jog's side instead (see keepJogSide).
void restoreBacklashSide(Axis axis, const MotionState& saved, int64_t takenUp)
{
    if (lastSignOf(axis) == savedSignOf(saved, axis) || savedSignOf(saved, axis) == 0) return;
    bool aborted = plotJob.abortRequested;
    int64_t left = -takenUp;
    while (left != 0) {
        plotJob.abortRequested = false;
        const int32_t before = uncountedStepsOf(axis);
        moveUncounted(axis, left);
        const int64_t made = int64_t{uncountedStepsOf(axis)} - before;
        aborted = aborted || plotJob.abortRequested;
        if (made == 0) break;  // a move that cannot step is not waited for
        left -= made;
    }
    plotJob.abortRequested = aborted;
}

// The job had no backlash side for the axis, and the jog's take-up has just given it one: the nut
// rests on the jog's side, which the job's next move must know, or a move the other way would
// skip its take-up and one the same way would take it up twice.
void keepJogSide(Axis axis, const MotionState& saved, int8_t jogSide, int64_t takenUp)
{
    if (savedSignOf(saved, axis) != 0 || takenUp == 0) return;
    PositionCounters& p = positionCounters;
    *ofAxis(axis, &p.lastSignX, &p.lastSignY, &p.lastSignZ) = jogSide;
}

// The interrupted step goes on with the direction lines it had prepared: they are put back now,
// with the direction change pause, so that its pulse never comes with a direction change.
void putBackDirectionLines(uint8_t linesAfterJog)
{
    const uint8_t lines = static_cast<uint8_t>((portLatch.directionLatch & directionBits) | (linesAfterJog & ~directionBits));
    writeDataRegister(lines);
    if ((lines & directionBits) != (linesAfterJog & directionBits)) delayMicroseconds(machineConfig.directionChangePauseUs);
}

// One move key or one auxiliary toggle. In adjust mode the whole motion state is put back
// afterwards, so that the job's coordinates do not see it.
void jogMove(JogScreen& screen, uint8_t key)
{
    const MoveKey* move = moveKeyFor(key);
    if (move != nullptr) writeAt(1, 25, move->indicator);

    const MotionState saved = saveMotionState();
    plotJob.feedColor = 0;
    plotJob.lineColor = 0;
    int64_t takenUp = 0;
    if (move != nullptr) {
        const int32_t before = counterOf(move->axis);
        const int32_t uncountedBefore = uncountedStepsOf(move->axis);
        moveAxisBy(move->axis, int64_t{move->sign} * screen.steps);
        jogCounterOf(screen, move->axis) += counterOf(move->axis) - before;
        takenUp = int64_t{uncountedStepsOf(move->axis)} - uncountedBefore;
    } else {
        portLatch.refreshPending = true;
        stepAxes(rememberedDirection(Axis::X), rememberedDirection(Axis::Y), rememberedDirection(Axis::Z), 0, 0, 0);
    }

    if (screen.mode == JogMode::adjust) {
        // GRAVLIN's Z lifts the tool and has no backlash.
        const bool withBacklash = move != nullptr && (move->axis != Axis::Z || program->threeAxis);
        const int8_t jogSide = withBacklash ? lastSignOf(move->axis) : 0;
        if (withBacklash) restoreBacklashSide(move->axis, saved, takenUp);
        const uint8_t linesAfterJog = static_cast<uint8_t>((portLatch.directionLatch & directionBits) | portLatch.auxDataBits);
        restoreMotionState(saved);
        if (withBacklash) keepJogSide(move->axis, saved, jogSide, takenUp);
        putBackDirectionLines(linesAfterJog);
    }
    setCursor(1, 25);
    clearToEndOfLine();
}

void toggleAux(JogScreen& screen, int line, uint8_t key)
{
    portLatch.auxWanted[line] = portLatch.auxWanted[line] == 1 ? 0 : 1;
    jogMove(screen, key);
}

// The keys that change N, the outputs or the tool; false for any other key.
bool actOnSettingsKey(JogScreen& screen, uint8_t key)
{
    int64_t steps = screen.steps;
    switch (key) {
    case '9': case 'o': steps += 1; break;
    case '1': case 'O': steps -= 1; break;
    case 't': steps += 10; break;
    case 'T': steps -= 10; break;
    case 'h': steps += 100; break;
    case 'H': steps -= 100; break;
    case 'k': steps += 1000; break;
    case 'K': steps -= 1000; break;
    case '0': steps = 1; break;
    case '=': steps = machineConfig.lastJogSteps; break;
    case 'M': case 'm': steps = promptJogSteps(screen.steps); break;
    case 'A': case 'a': toggleAux(screen, auxA, key); break;
    case 'B': case 'b': toggleAux(screen, auxB, key); break;
    case 'C': case 'c': toggleAux(screen, auxC, key); break;
    case 'D': case 'd': toggleAux(screen, auxD, key); break;
    case '+':
        if (!hasToolKeys()) return false;
        if (!plotJob.toolIsDown) lowerTool();
        break;
    case '-': case 'U': case 'u':
        if (!hasToolKeys()) return false;
        if (plotJob.toolIsDown) liftToolUntilStopped();
        break;
    default: return false;
    }
    if (steps < fewestJogSteps) steps = fewestJogSteps;
    if (steps > mostJogSteps) steps = mostJogSteps;
    screen.steps = static_cast<int32_t>(steps);
    showJogStepSizes(screen.steps);
    return true;
}

// The tool as the mode leaves it: up after the menu's jogging, as it was found after an adjust.
// A tool key's lift that a Ctrl-X stopped left the tool part way down: it goes up and, where the
// job wants it down, all the way down again.
void restoreToolOnLeaving(const JogScreen& screen)
{
    if (!hasToolKeys()) return;
    const bool wantDown = screen.mode == JogMode::adjust && screen.toolDownAtEntry;
    const bool partWay = machineConfig.manualZ == 0 && plotJob.toolLoweredSteps != machineConfig.zToolSteps;
    if (plotJob.toolIsDown && (!wantDown || partWay)) liftTool();
    if (!plotJob.toolIsDown && wantDown) lowerTool();
}

}  // namespace

void runJogScreen(JogMode mode)
{
    // Not inside a backlash take-up, and never twice.
    if (!positionCounters.counting || plotJob.jogScreenActive) return;
    plotJob.jogScreenActive = true;
    showTitleHeader();
    JogScreen screen{mode, 1, 0, 0, 0, plotJob.toolIsDown};
    writeFixedLines(mode);
    showJogStepSizes(screen.steps);

    for (;;) {
        plotJob.abortRequested = false;  // a Ctrl-X stops one jog move, not the screen
        showAuxLevels();
        if (hasToolKeys()) showToolState(screen.jogZ);
        showPositions(screen);
        const uint8_t key = readJogKey();
        if (key == keyEscape) break;
        if (const MoveKey* move = moveKeyFor(key)) {
            // The job takes an adjust back out in inches, which an axis without a scale has not.
            if (mode == JogMode::menu || workingStepsPerInch(move->axis) != 0) jogMove(screen, key);
        } else {
            actOnSettingsKey(screen, key);
        }
    }

    restoreToolOnLeaving(screen);
    machineConfig.lastJogSteps = screen.steps;
    plotJob.jogScreenActive = false;
    if (mode == JogMode::adjust) {
        // Only a jogged axis has a scale to divide by.
        const auto jogged = [](Axis axis, int32_t steps) { return steps == 0 ? 0.0 : inchesFromSteps(axis, steps); };
        plotJob.adjustOffsetX += jogged(Axis::X, screen.jogX);
        plotJob.adjustOffsetY += jogged(Axis::Y, screen.jogY);
        plotJob.adjustOffsetZ += jogged(Axis::Z, screen.jogZ);
    }
}
