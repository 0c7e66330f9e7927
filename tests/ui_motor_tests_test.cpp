// The motor test menu of the setup: its three tests on the simulated machine and the virtual
// clock, the CPU speed, the ramping set-up and homing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "config/run_records.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/test_platform.h"
#include "screen/screen.h"
#include "tests/support/padded_row.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"
#include "ui/motor_test_runs.h"
#include "ui/motor_tests.h"
#include "ui/operator_keys.h"
#include "ui/ramp_setup.h"

namespace {

constexpr uint64_t second = 1'000'000;

// Answers typed one after another from now on, each a moment after the last, so that the flush
// at the start of the next prompt does not take them.
class Typist {
public:
    Typist() : at_(virtualMicroseconds()) {}
    void type(const std::string& keys, uint64_t gap = 1000)
    {
        at_ += gap;
        pressKeys(keys, at_);
    }
    void key(uint8_t code, uint64_t gap = 1000)
    {
        at_ += gap;
        pressKey(code, at_);
    }
    uint64_t at() const { return at_; }

private:
    uint64_t at_;
};

// A program with no waits of its own and no backlash, so that the motors end where the counters say.
void startQuietly(const ProgramIdentity& identity)
{
    startWithoutWaits(identity);
    machineConfig.backlashX = machineConfig.backlashY = machineConfig.backlashZ = 0;
}

struct StepsOfX {
    int64_t plus, minus, position;
};
StepsOfX stepsOfX()
{
    const SimMachine& sim = simMachine();
    return {sim.stepsPlus[simX], sim.stepsMinus[simX], sim.position[simX]};
}

}  // namespace

TEST(MotorTestMenu, ShowsItsItemsAndGravlinMovesAtFeedEntryZero)
{
    for (const ProgramIdentity* identity : {&gravlinIdentity, &molvekIdentity}) {
        SCOPED_TRACE(identity->name);
        startQuietly(*identity);
        plotJob.lineColor = plotJob.feedColor = 7;
        EXPECT_THROW(runMotorTestMenu(), KeyScriptExhausted);  // the menu waits for its key

        const int16_t expected = identity->threeAxis ? 7 : 0;
        EXPECT_EQ(plotJob.feedColor, expected);
        EXPECT_EQ(plotJob.lineColor, expected);
        const std::vector<std::string> rows = {
            "",
            "This menu lets you find and set the fastest useful speed for each motor.",
            "",
            "1. Motor test, adjust pulse width factor up and-or down while running.",
            "2. Motor test, start and stop, check for lost steps under load.",
            cp437FromUtf8("3. Motor test, measure motor shaft RPM, steps per second, and µs per step."),
            "4. Move motors manually (optional use if needed to position motor shafts.)",
            "5. Re-set CPU speed test.",
            "6. Set use of motor speed ramping.",
            "9. Home up to home switches.",
            "",
            "[Escape] to return to the sub menu.",
            "",
            "Enter the number from the above menu: ",
        };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(screenRow(4 + static_cast<int>(i)), padded(rows[i])) << "row " << 4 + i;
        }
    }
}

TEST(MotorTestMenu, KeysStartTheirCommandsAndEscapeReturns)
{
    // Homing finds the simulated switches 500 steps out; the CPU speed comes back measured;
    // ramping mode 0 asks for nothing more; the jog screen opens and is left with Escape.
    startQuietly(gravlinIdentity);
    machineConfig.cpuSpeedFactor = 0;
    machineConfig.homeRotationX = machineConfig.homeRotationY = 0;
    rampSlope[5000] = 7;  // the ramping set-up rebuilds it
    // Far apart, so that each command is over before the menu empties the keyboard again.
    const uint64_t apart = 1000 * second;
    Typist typist;
    typist.type("5", apart);
    typist.type("h", apart);
    typist.type("6", apart);
    typist.type("0\r", apart);
    typist.type("4", apart);
    typist.key(keyEscape, apart);  // leaves the jog screen
    typist.type("?", apart);
    typist.key(keyEscape, apart);
    runMotorTestMenu();

    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_GT(machineConfig.cpuSpeedFactor, 150);
    EXPECT_GT(simMachine().stepsMinus[simX] + simMachine().stepsPlus[simX], 500);
    EXPECT_GT(simMachine().stepsMinus[simY] + simMachine().stepsPlus[simY], 500);
    EXPECT_EQ(rampSlope[5000], 0);
    EXPECT_EQ(screenRow(4), padded("")) << "Escape leaves the title header alone on the screen";
}

TEST(MotorTestMenu, AxisPromptKeepsTheStoredLetterOnReturn)
{
    const struct {
        char stored;
        const char* keys;
        char chosen;
    } cases[] = {
        {'Y', "\r", 'Y'},
        {'Q', "\r", 'X'},   // not an axis: offered as X
        {'X', "q7z", 'Z'},  // other keys are ignored, lower case counts
    };
    for (const auto& c : cases) {
        startQuietly(gravlinIdentity);
        machineConfig.testAxis = c.stored;
        pressKeys(c.keys, virtualMicroseconds() + 1);
        setCursor(1, 5);
        EXPECT_EQ(promptAxisLetter(), c.chosen) << c.keys;
        EXPECT_EQ(machineConfig.testAxis, c.chosen);
        EXPECT_EQ(screenRow(5), padded("Press the letter key of motor axis to test, [X] [Y] [Z].......: " +
                                       std::string("       [") + c.chosen + "]"));
    }
}

TEST(MotorTestMenu, FasterAndSlowerKeysAdjustThePulseWidthFactorAfterTheirMove)
{
    // A product that ends in exactly one half rounds up: 10 gives 10.5 and 9.5.
    const struct {
        uint16_t start;
        const char* keys;
        uint16_t after;
    } cases[] = {
        {0, "F", 0},      {1, "F", 0},     {59999, "SS", 63000}, {600, "S", 631}, {600, "F", 569},
        {600, "s", 631},  {600, "Q", 600}, {10, "S", 12},        {10, "F", 9},    {30, "F", 28},
        {600, "FF", 540},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.keys);
        startQuietly(gravlinIdentity);
        machineConfig.feedDelayUs[0] = 100;  // so that time passes even with a factor of 0
        machineConfig.pulseWidthFactorY = c.start;
        Typist typist;
        typist.type("y");
        typist.type("\r");
        // Ten seconds apart: each key falls into a later move than the one before.
        for (const char* key = c.keys; *key; ++key) typist.key(static_cast<uint8_t>(*key), 10 * second);
        typist.key(keyCtrlX, 10 * second);
        runPwfAdjustTest();

        EXPECT_EQ(machineConfig.pulseWidthFactorY, c.after);
        EXPECT_TRUE(plotJob.abortRequested);
        EXPECT_EQ(screenRow(6), padded("Working: Pulse width factor:  " + formatNumber(c.after) + " , for axis Y."));
        EXPECT_EQ(positionCounters.y, simMachine().position[simY]) << "the counters hold the position reached";
        EXPECT_EQ(simMachine().stepsPlus[simX] + simMachine().stepsMinus[simX], 0);
    }
}

TEST(MotorTestMenu, AKeyLeftFromBeforeTheTestChangesNothing)
{
    startQuietly(gravlinIdentity);
    machineConfig.feedDelayUs[0] = 100;
    machineConfig.pulseWidthFactorX = 600;
    lastOperatorKey = 'S';  // as an S read during an earlier run leaves it
    Typist typist;
    typist.type("x");
    typist.type("\r");
    typist.key(keyCtrlX, 10 * second);
    runPwfAdjustTest();
    EXPECT_EQ(machineConfig.pulseWidthFactorX, 600);
}

TEST(MotorTestMenu, StartStopCycleMakesItsPhasesAndEndsAtItsStart)
{
    const struct {
        const ProgramIdentity* identity;
        char axis;
        SimMotor motor;
    } cases[] = {{&gravlinIdentity, 'X', simX}, {&molvekIdentity, 'Z', simZ}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        startQuietly(*c.identity);
        pulseWidthFactorOf(c.axis) = 0;
        Typist typist;
        typist.type(std::string(1, c.axis));
        typist.type("\r");
        typist.type("1\r");
        typist.type("1\r");
        timingRecord() = TimingRecord{};
        timingRecord().recordCalls = true;
        runStartStopTest();

        EXPECT_EQ(keysLeft(), 0u);
        EXPECT_EQ(machineConfig.startStopMultiplier, 1);
        EXPECT_EQ(machineConfig.startStopCycles, 1);
        // The waits after the moves tell the moves of phases 1, 2, 4 and 5 apart (and the pauses
        // between them); the microsecond waits of phases 6 to 8 are busy loops of n - 20 + 1.
        std::vector<uint32_t> milliseconds(5, 500);
        milliseconds.push_back(250);
        milliseconds.insert(milliseconds.end(), 20, 100);
        milliseconds.push_back(500);
        milliseconds.insert(milliseconds.end(), 40, 100);
        for (int group = 0; group < 5; ++group) {
            for (uint32_t k = 1; k <= 40; ++k) milliseconds.push_back(k);
        }
        milliseconds.push_back(1000);
        EXPECT_EQ(timingRecord().millisecondDelays, milliseconds);
        std::vector<uint32_t> loops;
        for (uint32_t j = 20; j <= 40; ++j) loops.push_back(j - 19);
        loops.insert(loops.end(), 10, 481);
        loops.insert(loops.end(), 20, 731);
        EXPECT_EQ(timingRecord().busyLoops, loops);

        const SimMachine& sim = simMachine();
        EXPECT_EQ(sim.stepsPlus[c.motor], 800);  // phases 1, 3, 5 and 7
        EXPECT_EQ(sim.stepsMinus[c.motor], 800);
        EXPECT_EQ(sim.position[c.motor], 0);
        EXPECT_EQ(positionCounters.x, 0);
        EXPECT_EQ(positionCounters.z, 0);
        EXPECT_EQ(screenRow(6), padded("Working: Test cycle:          1 of          1, for axis " +
                                       std::string(1, c.axis) + "."));
        EXPECT_EQ(screenRow(8), padded("Testing with pulse width factor set to:          0."));
        EXPECT_EQ(screenRow(9), padded("Test cycle in motor steps is..........:        200."));
    }
}

TEST(MotorTestMenu, StartStopCountsStayExactForLargeMultipliers)
{
    startQuietly(gravlinIdentity);
    machineConfig.pulseWidthFactorX = 0;
    Typist typist;
    typist.type("x");
    typist.type("\r");
    typist.type("2000\r");
    typist.type("2\r");
    timingRecord() = TimingRecord{};
    timingRecord().recordCalls = true;
    runStartStopTest();

    EXPECT_EQ(screenRow(9), padded("Test cycle in motor steps is..........:     400000."));
    const StepsOfX steps = stepsOfX();
    EXPECT_EQ(steps.plus, 2 * (3 * 400000 + 200));
    EXPECT_EQ(steps.minus, steps.plus);
    EXPECT_EQ(steps.position, 0);
    EXPECT_EQ(positionCounters.x, 0);
    EXPECT_EQ(screenRow(6), padded("Working: Test cycle:          2 of          2, for axis X."));
    // The waits that only phases 1 to 4 and the pauses make: 5N of 500 ms and the one after
    // phase 2; 20N and 40N of 100 ms (phase 6's microsecond waits stay below 81 ms).
    const auto waitsOf = [](uint32_t ms) {
        const std::vector<uint32_t>& waits = timingRecord().millisecondDelays;
        return std::count(waits.begin(), waits.end(), ms);
    };
    EXPECT_EQ(waitsOf(500), 2 * (5 * 2000 + 1));
    EXPECT_EQ(waitsOf(100), 2 * (20 + 40) * 2000);
    EXPECT_EQ(waitsOf(250), 2);
    EXPECT_EQ(waitsOf(1000), 2);
}

TEST(MotorTestMenu, CtrlXEndsTheStartStopTestWhereTheMotorStands)
{
    startQuietly(gravlinIdentity);
    machineConfig.pulseWidthFactorX = 0;
    Typist typist;
    typist.type("x");
    typist.type("\r");
    typist.type("1\r");
    typist.type("5\r");
    typist.key(keyCtrlX, 1700000);  // during phase 1, after four moves and their waits
    runStartStopTest();
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_EQ(positionCounters.x, 160);
    EXPECT_EQ(simMachine().position[simX], 160);
}

// The minute is counted in whole seconds of the steady clock, whatever the wall clock does.
TEST(MotorTestMenu, RpmMinuteRunsOnTheSteadyClockAndRestoresTheCounters)
{
    const struct {
        const char* name;
        uint64_t startsAt;    // seconds after midnight
        uint64_t setAfter;    // seconds into the minute the wall clock is set; 0 = never
        int64_t setBy;        // seconds
    } cases[] = {
        {"across midnight", 86390, 0, 0},
        {"wall clock set 2 h ahead", 3600, 10, 7200},
        {"wall clock set 1 h back", 3600, 10, -3600},
        {"wall clock set back across midnight", 30, 5, -60},
    };
    for (const auto& c : cases) {
        startQuietly(gravlinIdentity);
        machineConfig.pulseWidthFactorX = 0;
        machineConfig.feedDelayUs[0] = 1000;  // a revolution of 200 steps takes about 0.2 s
        advanceVirtualClock(c.startsAt * second);
        if (c.setAfter > 0) setTimeOfDayAt(virtualMicroseconds() + c.setAfter * second, c.setBy);
        positionCounters.x = 1234;
        const uint64_t start = virtualMicroseconds();
        Typist typist;
        typist.type("x");
        typist.type("\r");
        typist.type("200\r");
        EXPECT_THROW(runRpmTest(), KeyScriptExhausted) << c.name;  // stops at the key that ends the results

        const double seconds = static_cast<double>(virtualMicroseconds() - start) / second;
        EXPECT_GT(seconds, 60.0) << c.name;
        EXPECT_LT(seconds, 62.5) << c.name;
        EXPECT_EQ(positionCounters.x, 1234) << c.name;
        const int64_t revolutions = simMachine().stepsPlus[simX] / 200;
        EXPECT_EQ(simMachine().stepsPlus[simX], revolutions * 200) << c.name;
        EXPECT_GE(revolutions, 290) << c.name;
        EXPECT_LE(revolutions, 310) << c.name;

        const double stepsPerSecond = static_cast<double>(revolutions) * 200 / 60;
        EXPECT_EQ(screenRow(6), padded("")) << c.name;
        EXPECT_EQ(screenRow(7), padded("X axis motor running at: " + formatNumber(static_cast<double>(revolutions)) +
                                       " RPM, or: " + formatNumber(stepsPerSecond) + " steps per second."))
            << c.name;
        EXPECT_EQ(screenRow(9), padded("X axis motor single step time: " + formatNumber(1e6 / stepsPerSecond) +
                                       cp437FromUtf8(" µs per motor step.")))
            << c.name;
        EXPECT_EQ(screenRow(11), padded("Press [Any-Key] to return to motor menu.")) << c.name;
        EXPECT_EQ(screenRow(4), padded("Testing with pulse width factor (p.w.f.) set to:          0.")) << c.name;
        EXPECT_TRUE(screenBuffersAgree()) << c.name << ": the cleared rows too";
    }
}

TEST(MotorTestMenu, CtrlXInTheRpmTestKeepsOnlyTheInterruptedRevolution)
{
    startQuietly(gravlinIdentity);
    machineConfig.pulseWidthFactorX = 0;
    machineConfig.feedDelayUs[0] = 1000;
    Typist typist;
    typist.type("x");
    typist.type("\r");
    typist.type("200\r");
    typist.key(keyCtrlX, 500000);  // in the third revolution
    runRpmTest();
    EXPECT_TRUE(plotJob.abortRequested);
    const int64_t moved = simMachine().position[simX];
    EXPECT_GT(moved, 400);
    EXPECT_LT(moved, 600);
    EXPECT_EQ(positionCounters.x, moved - 400);
}

namespace {

// The ramping set-up writes its settings through the settings file, in a directory of its own.
class RampSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inDirectory_.entered()) << "cannot work in a directory of its own";
        startQuietly(gravlinIdentity);
    }

    // Answers a second apart, longer than a refused answer's tone and wait.
    void answer(const std::string& keys) { typist_.type(keys, second); }

private:
    InTemporaryDirectory inDirectory_{"ramp_setup_test"};
    Typist typist_;
};

}  // namespace

TEST_F(RampSetupTest, OperatorPointsStayBetweenTheirNeighboursAndReachTheSettingsFile)
{
    answer("11\r");
    answer("5000\r");                      // point 1: its steps are 0
    answer("-1\r10001\r16\r");           // point 2: below point 1, above 10000, then its steps
    answer("6000\r0\r");                 // and a delay above point 1's before its own
    answer("32\r");
    answer("1\r0\r");                    // point 3: after a delay of 0 nothing else is allowed
    for (const char* steps : {"64\r", "128\r", "256\r", "512\r", "1024\r"}) {
        answer(steps);
        answer("\r");                     // the delay's default, 0
    }
    answer("4096\r");                      // point 9: its delay is 0
    answer(" ");
    answer("100\r");
    answer("1000\r");
    setupRamping();

    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{220, 0, 880, 0, 880, 0, 880, 0}));
    const RampPoint expected[9] = {{0, 5000}, {16, 0},   {32, 0},   {64, 0},  {128, 0},
                                   {256, 0},  {512, 0},  {1024, 0}, {4096, 0}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(machineConfig.rampPoints[i].steps, expected[i].steps) << "point " << i + 1;
        EXPECT_EQ(machineConfig.rampPoints[i].delayUs, expected[i].delayUs) << "point " << i + 1;
    }
    EXPECT_EQ(machineConfig.shortSegmentSteps, 100);
    EXPECT_EQ(machineConfig.shortSegmentStartDelayUs, 1000);
    // The slope is the operator's: it falls from the end point to 0 at 16 steps.
    EXPECT_GT(rampSlope[10000], 4000);
    EXPECT_EQ(rampSlope[10000 - 16], 0);
    const std::vector<int32_t> built(rampSlope, rampSlope + rampSlopeEntries);
    const uint16_t startIndex = machineConfig.shortSegmentStartIndex;
    buildRampSlope(11);
    EXPECT_EQ(std::vector<int32_t>(rampSlope, rampSlope + rampSlopeEntries), built);
    EXPECT_EQ(machineConfig.shortSegmentStartIndex, startIndex);

    writeConfig();
    setConfigDefaults();
    readConfigFile();
    EXPECT_EQ(machineConfig.rampMode, 11);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(machineConfig.rampPoints[i].steps, expected[i].steps) << "point " << i + 1 << " read back";
        EXPECT_EQ(machineConfig.rampPoints[i].delayUs, expected[i].delayUs) << "point " << i + 1 << " read back";
    }
}

TEST_F(RampSetupTest, PresetModesSkipThePointsAndModeZeroAsksNothingYetRebuilds)
{
    const struct {
        const char* mode;
        RampPoint secondPoint;  // of the preset that replaces the operator's points
    } presets[] = {{"1\r", {16, 1600}}, {"10\r", {30, 3000}}};
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.mode);
        answer(preset.mode);
        answer("50\r");
        answer("1500\r");
        setupRamping();
        EXPECT_EQ(keysLeft(), 0u);
        EXPECT_EQ(machineConfig.rampPoints[1].steps, preset.secondPoint.steps);
        EXPECT_EQ(machineConfig.rampPoints[1].delayUs, preset.secondPoint.delayUs);
        EXPECT_EQ(machineConfig.shortSegmentSteps, 50);
        EXPECT_EQ(machineConfig.shortSegmentStartDelayUs, 1500);
        EXPECT_GT(rampSlope[10000], 0);
    }

    rampSlope[5000] = 9;
    answer("0\r");
    setupRamping();
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(machineConfig.rampMode, 0);
    EXPECT_EQ(machineConfig.shortSegmentSteps, 50);
    EXPECT_TRUE(std::all_of(rampSlope, rampSlope + rampSlopeEntries, [](int32_t delay) { return delay == 0; }));
}
