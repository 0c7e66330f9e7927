// The three motor tests: live pulse width adjustment, start and stop cycles, revolutions per minute.
#include "ui/motor_test_runs.h"

#include <cstdint>
#include <string>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/timing.h"
#include "motion/line_engine.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "ui/operator_keys.h"
#include "ui/setup_prompts.h"

namespace {

// Set when serveOperatorKey sees Ctrl+X. It stays set until the calling menu clears it, so each
// test can simply return once this is true.
bool aborted()
{
    return plotJob.abortRequested;
}

// The factor after an S (slower, 5 % larger) or F (faster, 5 % smaller) key. Worked in whole
// hundredths so that a product ending in exactly one half rounds up, the same for every factor.
uint16_t adjustedFactor(uint16_t factor, uint8_t key)
{
    const uint32_t f = factor;
    // The extra 1 makes small factors move too: 0 becomes 1, and 600 becomes 630 + 1 = 631. The
    // limit keeps the result inside 16 bits, since 59999 gives 63000.
    if (key == 'S' && f < 60000) return static_cast<uint16_t>((f * 105 + 50) / 100 + 1);
    // The extra 1 taken off lets the factor get down to 0: 600 becomes 570 - 1 = 569, and 1
    // becomes 1 - 1 = 0. At 0 the key does nothing, because subtracting there would wrap around to
    // a huge factor.
    if (key == 'F' && f > 0) return static_cast<uint16_t>((f * 95 + 50) / 100 - 1);
    return factor;
}

// Column 31 of row 6 lies in the blank stretch that runPwfAdjustTest leaves in its "Working:"
// line, so that text and this position must change together.
void showFactorInGap(uint16_t factor)
{
    writeAt(31, 6, formatNumber(factor));
}

// One of the tests' counts, 1 to 60000, after a line end.
void promptTestCount(const char* text, uint16_t& count)
{
    newLine();
    promptWhole(text, count, 1, 60000);
}

// Whole seconds on the steady clock: setting the wall clock during the minute changes nothing.
int64_t steadySeconds() { return static_cast<int64_t>(clockMicroseconds() / 1'000'000); }

// Accepts capitals only; keys have to pass through upperCaseKey first.
bool isAxisLetter(char letter)
{
    return letter == 'X' || letter == 'Y' || letter == 'Z';
}

// Starts at the current cursor position, so the caller places the text before calling. As an
// example of the formulas, a factor of 600 in the 80386 row gives 600 * 6 + 60 = 3660 µs.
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

// Moves one axis by a signed number of steps from where the counters stand and passes the other
// two axes unchanged. A letter other than Y or Z moves X, the same fallback as in
// pulseWidthFactorOf.
void runTestMove(char axis, int32_t steps)
{
    const PositionCounters& from = positionCounters;
    int32_t x = from.x, y = from.y, z = from.z;
    // A reference to one of the three local copies, so the addition below changes the target and
    // not the position counters.
    int32_t& moved = axis == 'Y' ? y : (axis == 'Z' ? z : x);
    // The sum is made in 64 bits because a signed 32 bit overflow would be undefined behavior.
    moved = static_cast<int32_t>(int64_t{moved} + steps);
    moveLine(from.x, from.y, from.z, x, y, z);
}

// The axis has to be known first: its letter begins the prompt text and selects which factor is
// edited. promptWhole gets a reference into machineConfig, so the answer lands in the
// configuration and not in a local copy.
char promptTestAxisAndFactor(const std::string& promptText)
{
    showTitleHeader();
    const char axis = promptAxisLetter();
    showNormalPwfValues();
    newLine();
    promptWhole(std::string(1, axis) + promptText, pulseWidthFactorOf(axis), 0, 60000);
    return axis;
}

}  // namespace

char promptAxisLetter()
{
    MachineConfig& config = machineConfig;
    // The stored letter is what Return will accept, so an unusable one is replaced before it is
    // shown.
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
    // Seven blanks and the bracketed letter make ten characters; going back ten columns writes the
    // chosen letter exactly over the one offered.
    setCursor(cursorColumn() - 10, cursorRow());
    writeAtCursor(std::string("       [") + letter + "]");
    config.testAxis = letter;
    flushKeyboard();
    return letter;
}

// The reference points into machineConfig, so assigning through it changes the setting itself.
uint16_t& pulseWidthFactorOf(char axis)
{
    MachineConfig& config = machineConfig;
    if (axis == 'Y') return config.pulseWidthFactorY;
    if (axis == 'Z') return config.pulseWidthFactorZ;
    return config.pulseWidthFactorX;
}

// Moves the motor back and forth without end while the operator tunes the factor with S and F;
// Ctrl+X is the only way out. Each change goes straight into machineConfig through the reference,
// so there is no separate step to accept the value and none to undo it.
void runPwfAdjustTest()
{
    const char axis = promptTestAxisAndFactor(" axis signal pulse width factor, start value, 0 to  60000, 600.: ");
    uint16_t& factor = pulseWidthFactorOf(axis);

    showTitleHeader();
    writeAt(1, 8, "Press and let up the [F] key for faster, smaller p.w.f.");
    writeAt(1, 9, "Press and let up the [S] key for slower, larger p.w.f.");
    writeAt(1, 10, "Press [Control] and [X] when done or to stop motor.");
    setCursor(1, 12);
    writeLine("The pulse width factor will be entered into the *.CFG file for you.");
    writeLine("After you find the p.w.f value that works with this motor, check that");
    writeLine("the p.w.f. is large enough by using the start stop test in the menu you");
    writeLine("used to enter this adjustable p.w.f. command.");
    showNormalPwfValues();
    showRunHelp();
    writeAt(1, 6, std::string("Working: Pulse width factor:             , for axis ") + axis + ".");
    showFactorInGap(factor);

    portLatch.refreshPending = true;
    // A key read before the test (the end of an earlier run) must not change this factor.
    lastOperatorKey = ' ';
    for (;;) {
        // One round is 10 moves of 20 steps forward and 20 moves of 10 steps back, 200 each way,
        // so the shaft ends each full round where it began.
        for (int move = 0; move < 30; ++move) {
            runTestMove(axis, move < 10 ? 20 : -10);
            // Keys arrive through lastOperatorKey, which serveOperatorKey sets. Control codes such
            // as Ctrl+X sort below the blank and are left to the abort check. Putting the blank
            // back makes one key press count once.
            if (lastOperatorKey > ' ') {
                factor = adjustedFactor(factor, lastOperatorKey);
                lastOperatorKey = ' ';
                showFactorInGap(factor);
            }
            if (aborted()) return;
        }
    }
}

// Each cycle runs the motor through several patterns of move length and pause, and the forward and
// backward steps cancel out. A shaft that ends away from its starting point has therefore lost
// steps. An abort returns in the middle of a cycle, so the shaft may then stand elsewhere.
void runStartStopTest()
{
    MachineConfig& config = machineConfig;
    const char axis = promptTestAxisAndFactor(" axis signal pulse width factor, start stop, 0 to 60000, 600.: ");
    promptTestCount("Number times 200 steps per test cycle, e.g. 1 = 200, 2 = 400..: ", config.startStopMultiplier);
    promptTestCount("Number of test cycles to have in the start stop test, e.g. 5..: ", config.startStopCycles);
    // The phases scale with n so that each covers 200 * n steps: with n = 2 the first makes 10
    // moves of 40, which is 400 steps. The prompts allow no 0, so at least one cycle runs.
    const int64_t n = config.startStopMultiplier;
    const int64_t cycles = config.startStopCycles;

    showTitleHeader();
    setCursor(1, 11);
    writeLine("The Motor shaft should come back to its starting point.");
    writeLine("Try to find the smallest Pulse Width Factor that will always have");
    writeLine("the motor shaft come back to its starting point.  The test should");
    writeLine("be done at points along the travel and under full load.");
    showNormalPwfValues();
    showRunHelp();
    writeAt(1, 8, "Testing with pulse width factor set to: " + formatNumber(pulseWidthFactorOf(axis)) + ".");
    writeAt(1, 9, "Test cycle in motor steps is..........: " + formatNumber(static_cast<double>(n * 200)) + ".");

    portLatch.refreshPending = true;
    // Each returns true when the operator aborted: the test ends at once.
    const auto moveThenWaitMs = [&](int32_t steps, uint32_t ms) {
        runTestMove(axis, steps);
        // Checked before the wait, so an abort does not have to sit out the half second.
        if (aborted()) return true;
        if (ms > 0) delayMilliseconds(ms);
        return false;
    };
    const auto moveThenWaitUs = [&](int32_t steps, int32_t us) {
        runTestMove(axis, steps);
        delayMicroseconds(us);
        return aborted();
    };
    for (int64_t cycle = 1; cycle <= cycles; ++cycle) {
        writeAt(1, 6, "Working: Test cycle: " + formatNumber(static_cast<double>(cycle)) + " of " +
                          formatNumber(static_cast<double>(cycles)) + ", for axis " + axis + ".");
        for (int64_t i = 0; i < 5 * n; ++i) {
            if (moveThenWaitMs(40, 500)) return;
        }
        delayMilliseconds(250);
        for (int64_t i = 0; i < 20 * n; ++i) {
            if (moveThenWaitMs(-10, 100)) return;
        }
        delayMilliseconds(500);
        for (int64_t i = 0; i < n; ++i) {
            if (moveThenWaitMs(200, 0)) return;
        }
        for (int64_t i = 0; i < 40 * n; ++i) {
            if (moveThenWaitMs(-5, 100)) return;
        }
        // Single steps with a pause growing from 1 to 40 ms, so one group of 40 steps waits 820 ms
        // in all. Five groups give 200 steps for n = 1.
        for (int64_t group = 0; group < 5 * n; ++group) {
            for (int32_t k = 1; k <= 40; ++k) {
                runTestMove(axis, 1);
                delayMilliseconds(static_cast<uint32_t>(k));
                if (aborted()) return;
            }
        }
        // Here the pause grows by 1 µs per move, from 1 up to 40 * n, while the shaft returns the
        // 200 * n steps made above.
        for (int64_t j = 1; j <= 40 * n; ++j) {
            if (moveThenWaitUs(-5, static_cast<int32_t>(j))) return;
        }
        // This last pair does not scale with n: 10 moves of 20 forward, then 20 moves of 10 back.
        for (int i = 0; i < 10; ++i) {
            if (moveThenWaitUs(20, 500)) return;
        }
        for (int i = 0; i < 20; ++i) {
            if (moveThenWaitUs(-10, 750)) return;
        }
        delayMilliseconds(1000);
    }
}

// Counts how many whole revolutions fit into the timed run and works out speed and step time from
// that count. Pauses between moves would lower the result, so the loop has none.
void runRpmTest()
{
    MachineConfig& config = machineConfig;
    const char axis = promptTestAxisAndFactor(" axis signal pulse width factor, start stop, 0 to 60000, 600.: ");
    promptTestCount("Number of steps per motor shaft revolution e.g. 200, 400......: ", config.stepsPerRevolution);
    newLine();
    const uint16_t stepsPerRevolution = config.stepsPerRevolution;

    showTitleHeader();
    writeAt(1, 14, "The relationship between p.w.f. and RPM depends on your computer's speed.");
    showNormalPwfValues();
    showRunHelp();
    writeAt(1, 4, "Testing with pulse width factor (p.w.f.) set to: " + formatNumber(pulseWidthFactorOf(axis)) + ".");
    writeAt(1, 6, "Stepper motors do not need to be on (running) for this test.");
    writeAt(1, 7, "The ramping should normaly be set to 0 for this test.");
    writeAt(1, 9, "Working: This RPM test takes one minute to run. ");

    // The minute is the clock's: what the shaft really did, whatever the delays add up to.
    const int64_t start = steadySeconds();
    int64_t revolutions = 0;
    portLatch.refreshPending = true;
    // The body runs before the clock is checked, so at least one revolution is counted. With at
    // least one step per revolution, stepsPerSecond cannot be 0 when it is used as a divisor
    // below.
    do {
        PositionCounters& counters = positionCounters;
        const int32_t x = counters.x, y = counters.y, z = counters.z;
        runTestMove(axis, stepsPerRevolution);
        // Leaving here skips both the restored counters and the results, so the counters keep
        // whatever the interrupted move left in them.
        if (aborted()) return;
        // A free shaft is back where it started, so the counters are too.
        counters.x = x;
        counters.y = y;
        counters.z = z;
        ++revolutions;
    } while (steadySeconds() - start <= 60);

    for (int row : {6, 7, 9}) {
        setCursor(1, row);
        clearToEndOfLine();
    }
    const double revs = static_cast<double>(revolutions);
    // With 300 revolutions of 200 steps this is 300 * 200 / 60 = 1000 steps per second, and the
    // step time below comes to 1000 µs.
    const double stepsPerSecond = revs * stepsPerRevolution / 60.0;
    writeAt(1, 7, std::string(1, axis) + " axis motor running at: " + formatNumber(revs) + " RPM, or: " +
                      formatNumber(stepsPerSecond) + " steps per second.");
    writeAt(1, 9, std::string(1, axis) + " axis motor single step time: " + formatNumber(1e6 / stepsPerSecond) +
                      cp437FromUtf8(" µs per motor step."));
    std::string anyKey = "Press [Any-Key] to return to motor menu.";
    anyKey.resize(74, ' ');
    writeAt(1, 11, anyKey);
    waitAnyKey();
    screenDelayMilliseconds(25);
    flushKeyboard();
}
