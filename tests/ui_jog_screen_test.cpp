// The jog screen: its keys and rows, jog moves in menu and adjust mode, the tool and the aux
// outputs, and an adjust made in the middle of a drawing job.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/line_engine.h"
#include "motion/positioning.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "plot/drawing_file.h"
#include "screen/screen.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"
#include "ui/jog_screen.h"

namespace {

// Keys given one by one, long after the screen is waiting for each (the screen discards keys
// that arrive before it asks).
class Operator {
public:
    Operator& keys(const std::string& text)
    {
        for (const char key : text) pressKey(static_cast<uint8_t>(key), next());
        return *this;
    }
    Operator& extended(uint8_t scanCode)
    {
        pressExtendedKey(scanCode, next());
        return *this;
    }
    Operator& escape() { return keys("\x1b"); }
    uint64_t lastAt() const { return at_; }

private:
    uint64_t next() { return at_ = (at_ == 0 ? virtualMicroseconds() : at_) + operatorPause; }
    uint64_t at_ = 0;
};

// Columns 21 (Jog), 45 (From home) and 68 (Absolute) of a position row, as numbers.
struct Columns {
    double jog, fromHome, absolute;
};
double numberAt(int row, int column)
{
    return std::atof(screenRow(row).substr(static_cast<std::size_t>(column - 1), 10).c_str());
}
Columns columnsOf(int row)
{
    return {numberAt(row, 21), numberAt(row, 45), numberAt(row, 68)};
}

// Runs the screen until the scripted keys run out; the screen then shows what the operator sees.
void runUntilKeysRunOut(JogMode mode)
{
    EXPECT_TRUE(stopsAtKeyWait([mode] { runJogScreen(mode); }));
}

// What an adjust must leave as it found it: the counters, targets, backlash sides and latch.
void expectJobStateAsBefore(const MotionState& before)
{
    const MotionState after = saveMotionState();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(after.lastTargetX, before.lastTargetX);
    EXPECT_EQ(after.lastTargetY, before.lastTargetY);
    EXPECT_EQ(after.lastTargetZ, before.lastTargetZ);
    EXPECT_EQ(after.lastSignX, before.lastSignX);
    EXPECT_EQ(after.lastSignY, before.lastSignY);
    EXPECT_EQ(after.lastSignZ, before.lastSignZ);
    EXPECT_EQ(after.directionLatch, before.directionLatch);
    EXPECT_TRUE(positionCounters.counting);
}

class JogScreenTest : public ::testing::Test {
protected:
    void SetUp() override { startWithoutWaits(gravlinIdentity); }
};

TEST_F(JogScreenTest, FixedRowsOfBothProgramsAndModes)
{
    runUntilKeysRunOut(JogMode::menu);
    EXPECT_EQ(screenRow(7).substr(0, 65), "[4] = X axis motor ccw rotation.  [6] = X axis motor cw rotation.");
    EXPECT_EQ(screenRow(10).substr(0, 68), "Toggle auxiliary lines: [A] = \"L\" [B] = \"L\" [C] = \"L\" and [D] = \"L\".");
    EXPECT_TRUE(rowHas(12, "[+] = Move tool-pen DOWN if it is up."));
    EXPECT_TRUE(rowHas(14, "[Escape] = Return to GRAVLIN menu.  Press [Control & [X] to stop motors."));
    EXPECT_TRUE(rowHas(15, "Note: The Arrow or number key-pad keys can be used to move motors."));
    EXPECT_EQ(screenRow(16).substr(0, 24), "The tool-pen is now: UP ");
    EXPECT_EQ(screenRow(19).substr(30), std::string("   From home:          0") + std::string(26, ' '));
    EXPECT_EQ(screenRow(24).substr(0, 48), "Motor Steps per arrow key press =           1   ");
    EXPECT_EQ(screenRow(11), std::string(80, ' '));

    startWithoutWaits(gravlinIdentity);
    machineConfig.manualZ = 1;
    runUntilKeysRunOut(JogMode::adjust);
    EXPECT_TRUE(rowHas(11, "THE \"From home\" NUMBERS DO NOT CHANGE WHEN YOU \"Jog\" TO ADJUST TO POSITION."));
    EXPECT_TRUE(rowHas(12, "Manual z axis movement mode was selected in the set up config menu."));
    EXPECT_EQ(screenRow(13), std::string(80, ' '));
    EXPECT_TRUE(rowHas(14, "Press [Escape] to quit Adjust position, [Control] & [X] to stop motors."));

    startWithoutWaits(molvekIdentity);
    machineConfig.homePositionZ = 1;
    deriveConfigValues();
    Operator().keys("+");
    runUntilKeysRunOut(JogMode::menu);
    for (const int row : {12, 13, 16}) EXPECT_EQ(screenRow(row), std::string(80, ' ')) << row;
    EXPECT_TRUE(rowHas(14, "[Escape] = Return to MOLVEK menu.  Press [Control & [X] to stop motors."));
    EXPECT_EQ(screenRow(15).substr(0, 61), "The Arrow or number key-pad keys can be used to move motors. ");
    EXPECT_TRUE(rowHas(19, "Z axis motion, Jog:          0   From home:          0   Absolute:          1"));
    EXPECT_EQ(simMachine().position[simZ], 0);  // + is no key of MOLVEK's
}

TEST_F(JogScreenTest, StepSizeKeysKeepNBetweenOneAndTwoMillion)
{
    struct Case {
        std::string keys;
        std::vector<uint8_t> extendedAfter;
        int32_t steps;
    };
    const Case cases[] = {
        {"1", {}, 1},
        {"O", {}, 1},
        {"", {scanEnd}, 1},
        {"9o", {scanPgUp}, 4},
        {"tttT", {}, 21},
        {"hhH", {}, 101},
        {"kkK", {}, 1001},
        {"K", {}, 1},
        {"kk0", {}, 1},
        {"kk", {scanIns}, 1},
        {"m1999999\rk", {}, 2000000},
        {"M2000000\r9t", {}, 2000000},
        {"M7.5\r", {}, 8},
        {"M0\r5\r", {}, 5},  // below the bounds: refused, asked again
        {"Mx\r\r", {}, 1},   // refused and asked again; Return alone keeps N
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        startWithoutWaits(gravlinIdentity);
        Operator op;
        op.keys(c.keys);
        for (const uint8_t scan : c.extendedAfter) op.extended(scan);
        runUntilKeysRunOut(JogMode::menu);
        EXPECT_EQ(numberAt(24, 36), c.steps);
        EXPECT_DOUBLE_EQ(numberAt(21, 36), c.steps / 1000.0);
        EXPECT_EQ(screenRow(20), std::string(80, ' '));
    }
}

TEST_F(JogScreenTest, LastStepSizeIsRecalledAfterReopeningAndReachesTheSettingsFile)
{
    const InTemporaryDirectory inTemporary("jog_screen_test");
    ASSERT_TRUE(inTemporary.entered());

    Operator().keys("M500\r").escape();
    runJogScreen(JogMode::menu);
    EXPECT_EQ(machineConfig.lastJogSteps, 500);
    EXPECT_FALSE(plotJob.jogScreenActive);

    Operator().keys("=");
    runUntilKeysRunOut(JogMode::menu);
    EXPECT_EQ(numberAt(24, 36), 500);

    writeConfig();
    setConfigDefaults();
    EXPECT_EQ(machineConfig.lastJogSteps, 1);
    readConfigFile();
    EXPECT_EQ(machineConfig.lastJogSteps, 500);
}

TEST_F(JogScreenTest, MenuModeJogsShowInEveryColumn)
{
    machineConfig.homePositionX = 2;
    deriveConfigValues();
    Operator().keys("M250\r6").extended(scanRight);
    runUntilKeysRunOut(JogMode::menu);
    const Columns x = columnsOf(17);
    EXPECT_DOUBLE_EQ(x.jog, 0.5);
    EXPECT_DOUBLE_EQ(x.fromHome, 0.5);
    EXPECT_DOUBLE_EQ(x.absolute, 2.5);
    EXPECT_EQ(simMachine().position[simX], 500);
    EXPECT_EQ(positionCounters.x, 2500);
    EXPECT_EQ(screenRow(25), std::string(80, ' '));  // the move's indicator is gone again
}

// An axis with no steps per inch has no inches: its figures read "none", as in the feed table,
// and an adjust cannot jog it, since the job could not take an offset in inches back out.
TEST_F(JogScreenTest, AxisWithoutStepsPerInchShowsNoneAndCannotBeAdjusted)
{
    const std::string none = "      none   ";
    struct Case {
        const ProgramIdentity* identity;
        Axis axis;
        const char* keys;
        JogMode mode;
        SimMotor motor;
        int64_t moved;
    };
    const Case cases[] = {
        {&molvekIdentity, Axis::Z, "7", JogMode::menu, simZ, 1},
        {&molvekIdentity, Axis::X, "6", JogMode::menu, simX, 1},
        {&gravlinIdentity, Axis::Y, "8", JogMode::menu, simY, 1},
        {&gravlinIdentity, Axis::Z, "+", JogMode::menu, simZ, 0},
        {&molvekIdentity, Axis::Z, "7", JogMode::adjust, simZ, 0},
        {&gravlinIdentity, Axis::X, "6", JogMode::adjust, simX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity->name) + " " + c.keys);
        startWithoutWaits(*c.identity);
        MachineConfig& m = machineConfig;
        *ofAxis(c.axis, &m.stepsPerInchX, &m.stepsPerInchY, &m.stepsPerInchZ) = 0;
        deriveConfigValues();
        Operator().keys(c.keys);
        runUntilKeysRunOut(c.mode);
        const int row = 17 + static_cast<int>(c.axis);
        const bool absolute = c.axis != Axis::Z || c.identity->threeAxis;
        EXPECT_EQ(screenRow(row).substr(20, 13), none);
        EXPECT_EQ(screenRow(row).substr(44, 13), none);
        if (absolute) {
            EXPECT_EQ(screenRow(row).substr(67, 13), none);
        }
        EXPECT_EQ(screenRow(21 + static_cast<int>(c.axis)).substr(35, 13), none);
        if (c.axis == Axis::Z && !c.identity->threeAxis) {
            EXPECT_EQ(screenRow(16).substr(21), "DOWN, Position:       none +       none =       none       ");
        }
        EXPECT_EQ(screenText().find("INF"), std::string::npos) << screenText();
        EXPECT_EQ(screenText().find("NAN"), std::string::npos) << screenText();
        EXPECT_EQ(simMachine().position[c.motor], c.moved);

        startWithoutWaits(*c.identity);
        *ofAxis(c.axis, &m.stepsPerInchX, &m.stepsPerInchY, &m.stepsPerInchZ) = 0;
        deriveConfigValues();
        Operator().keys(c.keys).escape();
        runJogScreen(c.mode);
        EXPECT_EQ(plotJob.adjustOffsetX, 0);
        EXPECT_EQ(plotJob.adjustOffsetY, 0);
        EXPECT_EQ(plotJob.adjustOffsetZ, 0);
    }
}

TEST_F(JogScreenTest, AdjustModeJogsShowOnlyAsJogAndGrowTheOffsets)
{
    machineConfig.homePositionX = 2;
    deriveConfigValues();
    plotJob.adjustOffsetX = 0.25;
    const MotionState before = saveMotionState();

    Operator().keys("M250\r6").extended(scanRight).keys("M100\r3");
    runUntilKeysRunOut(JogMode::adjust);
    const Columns x = columnsOf(17);
    EXPECT_DOUBLE_EQ(x.jog, 0.5);
    EXPECT_DOUBLE_EQ(x.fromHome, 0);
    EXPECT_DOUBLE_EQ(x.absolute, 2);
    EXPECT_DOUBLE_EQ(columnsOf(19).jog, 0.1);  // Z steps over -1000 steps per inch

    startWithoutWaits(gravlinIdentity);
    machineConfig.homePositionX = 2;
    deriveConfigValues();
    plotJob.adjustOffsetX = 0.25;
    Operator().keys("M250\r6").extended(scanRight).keys("M100\r3").escape();
    runJogScreen(JogMode::adjust);
    EXPECT_DOUBLE_EQ(plotJob.adjustOffsetX, 0.75);
    EXPECT_DOUBLE_EQ(plotJob.adjustOffsetY, 0);
    EXPECT_DOUBLE_EQ(plotJob.adjustOffsetZ, 0.1);
    EXPECT_EQ(simMachine().position[simX], 500);
    EXPECT_EQ(simMachine().position[simZ], -100);
    expectJobStateAsBefore(before);
    // The direction lines are back where the interrupted step had put them.
    EXPECT_EQ(simMachine().dataRegister & 0x70, before.directionLatch & 0x70);
}

// A reversing jog in adjust mode takes up the backlash and then puts the motor back across the
// gap, so that the motor (and the carriage) moved only what the jog counted and the job keeps its
// backlash side.
TEST_F(JogScreenTest, AdjustModeRestoresTheBacklashSideItsJogTookUp)
{
    struct Case {
        const ProgramIdentity* identity;
        int8_t jobSign;  // the side the job left the axis on
        const char* key;
        SimMotor motor;
        int64_t netSteps, stepsMade;
    };
    const Case cases[] = {
        {&gravlinIdentity, +1, "4", simX, -1, 21},
        {&gravlinIdentity, -1, "6", simX, +1, 21},
        {&gravlinIdentity, +1, "6", simX, +1, 1},
        {&gravlinIdentity, -1, "8", simY, +1, 21},
        {&molvekIdentity, +1, "3", simZ, -1, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity->name) + " " + c.key + " after " + std::to_string(c.jobSign));
        startWithoutWaits(*c.identity);
        machineConfig.backlashX = machineConfig.backlashY = machineConfig.backlashZ = 0.01;
        positionCounters.lastSignX = positionCounters.lastSignY = positionCounters.lastSignZ = c.jobSign;
        const MotionState before = saveMotionState();
        Operator().keys(c.key).escape();
        runJogScreen(JogMode::adjust);
        const SimMachine& sim = simMachine();
        EXPECT_EQ(sim.position[c.motor], c.netSteps);
        EXPECT_EQ(sim.stepsPlus[c.motor] + sim.stepsMinus[c.motor], c.stepsMade);
        expectJobStateAsBefore(before);
    }
}

// Where the carriage of one axis stands after the recorded steps of its motor, which turns a
// gap of `gap` steps before it pushes the other way. Before its first move the nut rests on the
// side away from that move, as the program assumes when it takes up backlash on an axis that has
// no side yet.
int64_t carriageBehindBacklash(int axis, int64_t gap)
{
    const uint8_t stepBit = static_cast<uint8_t>(1 << axis), directionBit = static_cast<uint8_t>(stepBit << 4);
    int64_t carriage = 0, inGap = -1;  // the motor's place in the gap, 0 at the minus side
    uint8_t previous = 0;
    for (const PortAccess& a : portRecord().accesses) {
        if (a.isRead || a.address != simDataPort) continue;
        if ((a.value & stepBit) && !(previous & stepBit)) {
            const bool minus = (a.value & directionBit) != 0;
            if (inGap < 0) inGap = minus ? gap : 0;
            if (minus) (inGap > 0 ? inGap : carriage) -= 1;
            else (inGap < gap ? inGap : carriage) += 1;
        }
        previous = a.value;
    }
    return carriage;
}

// An adjust jog on an axis that has no backlash side yet leaves the nut on the jog's side: the
// job goes on from that side, either way, and its count stays where the carriage is.
TEST_F(JogScreenTest, AdjustJogOnAnAxisWithNoSideYetKeepsCountAndCarriageTogether)
{
    struct Case {
        const ProgramIdentity* identity;
        const char* key;
        Axis axis;
        int32_t jobMove;
    };
    const Case cases[] = {
        {&gravlinIdentity, "8", Axis::Y, -5}, {&gravlinIdentity, "8", Axis::Y, +5},
        {&gravlinIdentity, "2", Axis::Y, +5}, {&gravlinIdentity, "6", Axis::X, -5},
        {&molvekIdentity, "7", Axis::Z, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity->name) + " " + c.key + ", then " + std::to_string(c.jobMove));
        startWithoutWaits(*c.identity);
        portRecord().recordCalls = true;
        machineConfig.backlashX = machineConfig.backlashY = machineConfig.backlashZ = 0.01;  // 10 steps
        Operator().keys(c.key).escape();
        runJogScreen(JogMode::adjust);
        moveAxisBy(c.axis, c.jobMove);
        const int axis = static_cast<int>(c.axis);
        const int64_t jogged = stepsFromInches(
            c.axis, ofAxis(c.axis, plotJob.adjustOffsetX, plotJob.adjustOffsetY, plotJob.adjustOffsetZ));
        const PositionCounters& p = positionCounters;
        EXPECT_EQ(carriageBehindBacklash(axis, 10) - jogged, ofAxis(c.axis, p.x, p.y, p.z));
        EXPECT_EQ(std::abs(jogged), 1);
    }
}

TEST_F(JogScreenTest, HeldArrowKeyMovesOnce)
{
    const uint64_t at = virtualMicroseconds() + operatorPause;
    pressExtendedKey(scanUp, at);
    pressExtendedKey(scanUp, at);
    runUntilKeysRunOut(JogMode::menu);
    EXPECT_EQ(simMachine().position[simY], 1);
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_DOUBLE_EQ(columnsOf(18).jog, 0.001);
}

TEST_F(JogScreenTest, KeysOutsideTheTableMoveNothing)
{
    constexpr uint8_t scanF1 = 59;
    Operator().extended(scanDel).extended(scanF1).keys("x.");
    runUntilKeysRunOut(JogMode::menu);
    const SimMachine& sim = simMachine();
    for (const SimMotor motor : {simX, simY, simZ}) EXPECT_EQ(sim.stepsPlus[motor] + sim.stepsMinus[motor], 0);
    EXPECT_EQ(numberAt(24, 36), 1);
}

// With the defaults an X step lasts about 4 ms, so 2000 steps take 8 s; a Ctrl-X 1 s into the move
// stops it after about a quarter.
TEST(JogScreenWithWaitsTest, CtrlXStopsTheJogMoveAndTheScreenStaysOpen)
{
    startSystem(gravlinIdentity);
    resetOutputs();
    Operator op;
    op.keys("M2000\r6");
    pressKey(keyCtrlX, op.lastAt() + 1'000'000);
    op.keys("6");
    runUntilKeysRunOut(JogMode::menu);
    const int64_t moved = simMachine().position[simX];
    EXPECT_GT(moved, 2000);
    EXPECT_LT(moved, 4000);
    EXPECT_EQ(positionCounters.x, moved);
    EXPECT_DOUBLE_EQ(columnsOf(17).jog, static_cast<double>(moved) / 1000);
    EXPECT_FALSE(plotJob.abortRequested);
    EXPECT_FALSE(rowHas(14, "Working: Doing Abort, going to home point."));
}

// A Ctrl-X in the middle of an adjust jog's backlash take-up: the motor goes back by the steps the
// take-up really made, not by the whole backlash, so the carriage is not pushed past the side the
// job left it on.
TEST(JogScreenWithWaitsTest, CtrlXInsideTheTakeUpOfAnAdjustJogPutsBackOnlyWhatWasTakenUp)
{
    startSystem(gravlinIdentity);
    resetOutputs();
    machineConfig.backlashX = 0.1;  // 100 steps of about 4 ms each
    positionCounters.lastSignX = +1;
    const MotionState before = saveMotionState();
    Operator op;
    op.keys("4");
    pressKey(keyCtrlX, op.lastAt() + 200'000);
    op.escape();
    runJogScreen(JogMode::adjust);
    const SimMachine& sim = simMachine();
    EXPECT_GT(sim.stepsMinus[simX], 10) << "the take-up had begun";
    EXPECT_LT(sim.stepsMinus[simX], 100) << "and was cut short";
    EXPECT_EQ(sim.stepsPlus[simX], sim.stepsMinus[simX]);
    EXPECT_EQ(sim.position[simX], 0);
    expectJobStateAsBefore(before);
}

TEST_F(JogScreenTest, MenuModeLeavesTheToolUp)
{
    Operator().keys("+");
    runUntilKeysRunOut(JogMode::menu);
    EXPECT_EQ(screenRow(16).substr(21),
              "DOWN, Position:          0 +      0.125 =      0.125       ");
    EXPECT_EQ(simMachine().position[simZ], -125);

    // A Ctrl-X cuts the lowering short; leaving lifts exactly what went down.
    startSystem(gravlinIdentity);
    resetOutputs();
    Operator op;
    op.keys("+");
    pressKey(keyCtrlX, op.lastAt() + 100'000);
    op.escape();
    runJogScreen(JogMode::menu);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(plotJob.toolLoweredSteps, 0);
    EXPECT_EQ(positionCounters.z, 0);
    EXPECT_EQ(simMachine().position[simZ], 0);
    EXPECT_GT(simMachine().stepsMinus[simZ], 0);
    EXPECT_LT(simMachine().stepsMinus[simZ], 125);
}

// The lift of the tool key stops at a Ctrl-X like every jog move: the tool stays down by what is
// left, which the next lift (the key again, or leaving the screen) takes back.
TEST(JogScreenWithWaitsTest, CtrlXStopsTheToolKeysLift)
{
    const auto liftCutShort = [](JogMode mode, bool downAtEntry, const std::string& after) {
        startSystem(gravlinIdentity);
        resetOutputs();
        if (downAtEntry) lowerTool();
        Operator op;
        op.keys(downAtEntry ? "-" : "+-");
        pressKey(keyCtrlX, op.lastAt() + 100'000);
        op.keys(after);
        return stopsAtKeyWait([mode] { runJogScreen(mode); });
    };
    EXPECT_TRUE(liftCutShort(JogMode::menu, false, ""));
    EXPECT_GT(positionCounters.z, toolDownZ);
    EXPECT_LT(positionCounters.z, 0);
    EXPECT_EQ(simMachine().position[simZ], positionCounters.z);
    EXPECT_TRUE(plotJob.toolIsDown);
    EXPECT_FALSE(plotJob.abortRequested);
    // The tool's figure is what is still down, not its whole travel.
    const std::string left = formatNumber(inchesFromSteps(Axis::Z, positionCounters.z));
    EXPECT_TRUE(rowHas(16, "DOWN, Position:          0 + " + left + " = " + left)) << screenText();

    EXPECT_TRUE(liftCutShort(JogMode::menu, false, "-"));
    EXPECT_EQ(simMachine().position[simZ], 0);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_TRUE(rowHas(16, "The tool-pen is now: UP"));

    // Leaving an adjust lowers the tool all the way again when it was down at the start.
    EXPECT_FALSE(liftCutShort(JogMode::adjust, true, "\x1b"));
    EXPECT_EQ(simMachine().position[simZ], toolDownZ);
    EXPECT_TRUE(plotJob.toolIsDown);
    toolUp();
    EXPECT_EQ(simMachine().position[simZ], 0);
}

TEST_F(JogScreenTest, AdjustModeLeavesTheToolAsItFoundIt)
{
    struct Case {
        bool downAtEntry;
        const char* keys;
    };
    for (const Case c : {Case{true, "-"}, Case{true, "u"}, Case{false, "+"}, Case{true, "+"}}) {
        SCOPED_TRACE(c.keys);
        startWithoutWaits(gravlinIdentity);
        if (c.downAtEntry) toolDown();
        Operator().keys(c.keys).escape();
        runJogScreen(JogMode::adjust);
        EXPECT_EQ(plotJob.toolIsDown, c.downAtEntry);
        EXPECT_EQ(simMachine().position[simZ], c.downAtEntry ? -125 : 0);
        // The job's own lift brings it all the way back up.
        toolUp();
        EXPECT_EQ(simMachine().position[simZ], 0);
        EXPECT_EQ(positionCounters.z, 0);
    }
}

TEST_F(JogScreenTest, AuxTogglesShowTheirLevelAndReachThePortWithTheirDelays)
{
    machineConfig.auxCDEnabled = 1;
    for (AuxLineSettings& line : machineConfig.auxLines) {
        line.delayAfterHighUs = 300'000;
        line.delayAfterLowUs = 700'000;
    }
    timingRecord() = TimingRecord{};
    const uint64_t start = virtualMicroseconds();
    // C and D high together read like the undriven control lines, so they are toggled apart.
    Operator().keys("aBcCDdAbc");
    runUntilKeysRunOut(JogMode::menu);
    EXPECT_EQ(screenRow(10).substr(0, 68), "Toggle auxiliary lines: [A] = \"L\" [B] = \"L\" [C] = \"H\" and [D] = \"L\".");
    const SimMachine& sim = simMachine();
    // C and D are driven (low) from the first toggle on.
    const std::vector<int> expected[4] = {{1, 0}, {1, 0}, {0, 1, 0, 1}, {0, 1, 0}};
    for (int line = auxA; line <= auxD; ++line) {
        std::vector<int> levels;
        for (const AuxChange& change : sim.aux[line])
            if (change.microseconds > start) levels.push_back(change.level);
        EXPECT_EQ(levels, expected[line]) << line;
    }
    // Five rising and four falling edges, each followed by its line's delay.
    EXPECT_EQ(timingRecord().delayedMilliseconds, 5u * 300 + 4u * 700);
}

TEST_F(JogScreenTest, RefusesToOpenInsideATakeUpOrTwice)
{
    for (const bool takeUp : {true, false}) {
        startWithoutWaits(gravlinIdentity);
        positionCounters.counting = !takeUp;
        plotJob.jogScreenActive = !takeUp;
        const std::string before = screenText();
        runJogScreen(JogMode::adjust);  // no key is asked for
        EXPECT_EQ(screenText(), before);
        EXPECT_EQ(plotJob.jogScreenActive, !takeUp);
    }
}

// long_line.asc draws 10 inches along X from the home point, then 1 inch along Y; a key at 5 s
// of virtual time falls in the first line.
class AdjustDuringAJobTest : public PlotScenario {
protected:
    static constexpr uint64_t midFirstLine = 5'000'000;
};

TEST_F(AdjustDuringAJobTest, JobGoesOnShiftedAndReturnsToTheTrueHomePoint)
{
    for (const char* adjustKey : {"a", "A"}) {
        SCOPED_TRACE(adjustKey);
        startPlotScenario();
        pressKeys(adjustKey, midFirstLine);
        uint64_t at = midFirstLine;
        for (const char key : std::string("M250\r66\x1b")) pressKey(static_cast<uint8_t>(key), at += operatorPause);
        plotDrawingFile(plotFixture("long_line.asc"));
        EXPECT_EQ(keysLeft(), 0u);
        EXPECT_DOUBLE_EQ(plotJob.adjustOffsetX, 0.5);
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
        EXPECT_FALSE(plotJob.toolIsDown);
        // The second line is drawn half an inch further along X.
        const std::vector<Stroke> drawn = strokes(toolDownZ);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().x1, 10500);
        EXPECT_EQ(drawn.back().y1, 1000);
    }
}

}  // namespace
