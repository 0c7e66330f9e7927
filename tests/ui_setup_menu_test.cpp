/*
 * Drives the setup menu with scripted keystrokes and checks the settings, position counters, port
 * outputs, tones and screen rows that result. A test queues its whole key script first and then
 * runs the menu, which takes the keys in order. The run ends in one of three ways: Escape leaves
 * the menu, KeyScriptExhausted is thrown at the prompt or menu left waiting, or ProgramEnded is
 * thrown. Stopping at a wait is how the tests look at a screen in mid-entry. The answers must
 * match the order and number of a screen's prompts, so a prompt added or moved shifts the answers
 * after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_pins.h"
#include "machine/port_signals.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/test_platform.h"
#include "screen/screen.h"
#include "tests/support/padded_row.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"
#include "ui/setup_menu.h"

namespace {

namespace fs = std::filesystem;

// Tests tell the programs apart by comparing these addresses, so the entries must point at the
// identity objects themselves and not at copies.
const ProgramIdentity* const programs[] = {&gravlinIdentity, &molvekIdentity};

// Each test in a fresh directory of its own, so that the settings file the menu writes is the
// test's alone.
class SetupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so without the directory no
        // settings file is removed or written elsewhere.
        ASSERT_TRUE(inDirectory_.entered()) << "cannot work in a directory of its own";
        start(gravlinIdentity);
    }
    // Begins a fresh run, also in the middle of a test that loops over cases. The old settings
    // file is removed so that a later check for it can't be met by an earlier case. Keys are typed
    // after this call, because their times count from zero again.
    static void start(const ProgramIdentity& identity)
    {
        startSystem(identity);
        fs::remove(identity.configFileName);
        nextKeyAt = 0;
    }
    // Keys the operator types one by one, each long after the last, so that no prompt's opening
    // flush takes one; every call goes on after the keys of the calls before.
    static void type(const std::string& keys)
    {
        // The time is advanced before it is used, so the first key comes one operatorPause after
        // zero, not at zero.
        for (const char key : keys) pressKey(static_cast<uint8_t>(key), nextKeyAt += operatorPause);
    }
    static void typeExtended(uint8_t scanCode) { pressExtendedKey(scanCode, nextKeyAt += operatorPause); }
    // The answers to a screen's prompts, one after another, each ended with Return.
    static void answer(const std::vector<std::string>& answers)
    {
        // An empty string types Return alone, which keeps the value the prompt shows if that is
        // within its bounds.
        for (const std::string& text : answers) type(text + "\r");
    }
    // Runs the menu with the keys typed so far and then Escape.
    static void runMenuThenLeave()
    {
        // The Escape shows whether the answers matched the prompts. With too many answers, keys
        // are left over or land in the menu; with too few, a prompt takes the Escape and the
        // script runs out, so the exception fails the test.
        type("\x1b");
        runSetupMenu();
        EXPECT_EQ(keysLeft(), 0u);
    }
    // Converted to UTF-8 so that rows compare with plain source literals. Positions in the result
    // count bytes, which equal columns only while the row is ASCII.
    static std::string row(int number) { return utf8FromCp437(screenRow(number)); }

private:
    // Static, so it outlives a single test; start() has to reset it.
    static inline uint64_t nextKeyAt = 0;
    InTemporaryDirectory inDirectory_{"ui_setup_menu_test"};
};

TEST_F(SetupMenuTest, MenuShowsEachProgramsItemsAndWaitsForAKey)
{
    for (const ProgramIdentity* identity : programs) {
        SCOPED_TRACE(identity->name);
        start(*identity);
        EXPECT_THROW(runSetupMenu(), KeyScriptExhausted);  // the menu stands, waiting for a key
        const bool gravlin = identity == &gravlinIdentity;
        EXPECT_EQ(row(5), padded("This menu lets you install the values that fit your equipment."));
        EXPECT_EQ(row(8), padded(gravlin
                                     ? "      Start with 1 then do 2, 3, 4, 5 & 6.  Always change scale factors in"
                                     : "      Start with 1 then do 2, 3, 4, and 5.  Always enter changes scale factors"));
        EXPECT_EQ(row(13), padded("1. Motor driver board type."));
        EXPECT_EQ(row(18), padded("6. Auxiliary control relay set up menu for actuators or spindle start."));
        // Gravlin has two more items, on rows 19 and 20, so everything from item 9 down stands two
        // rows lower than in Molvek.
        const int last = gravlin ? 21 : 19;
        if (gravlin) {
            EXPECT_EQ(row(20), padded("8. C axis set up menu for knife, saw, and spray type operations."));
        }
        EXPECT_EQ(row(last), padded("9. Home up to home switches."));
        EXPECT_EQ(row(last + 1), std::string(80, ' '));
        EXPECT_EQ(row(last + 2), padded("[Escape] to return to the main menu."));
        EXPECT_EQ(row(last + 4), padded("Enter the number from the above menu: "));
        EXPECT_EQ(cursorRow(), last + 4);
        // The prompt is 38 characters long including its trailing blank, which leaves the cursor
        // in column 39.
        EXPECT_EQ(cursorColumn(), 39);
    }
}

TEST_F(SetupMenuTest, EscapeAloneWritesTheSettingsFile)
{
    for (const ProgramIdentity* identity : programs) {
        SCOPED_TRACE(identity->name);
        start(*identity);
        // Without this check, a file left from before would let the test pass even if Escape wrote
        // nothing.
        ASSERT_FALSE(fs::exists(identity->configFileName));
        runMenuThenLeave();
        EXPECT_TRUE(fs::exists(identity->configFileName));
        EXPECT_TRUE(row(2).find(identity->name) != std::string::npos);  // the title header, no box left
        EXPECT_EQ(row(14), std::string(80, ' '));
    }
}

TEST_F(SetupMenuTest, EveryKeyLeavesTheOutputsIdleAndTheAbortCleared)
{
    for (const char* keys : {"x", "2", "7"}) {
        start(gravlinIdentity);
        // A high default level makes the idle byte differ from the 0 written next. Both the data
        // register and the abort flag thus start out wrong, and the menu has to put them right.
        machineConfig.auxLines[auxA].defaultLevel = 1;
        writeDataRegister(0);  // not the idle byte, which has aux A high
        plotJob.abortRequested = true;
        type(keys);
        type("\r");  // a prompt would take this; the menu ignores it
        EXPECT_THROW(runSetupMenu(), KeyScriptExhausted) << keys;
        EXPECT_EQ(simMachine().dataRegister, idleDataByte(machineConfig)) << keys;
        EXPECT_FALSE(plotJob.abortRequested) << keys;
        EXPECT_EQ(keysLeft(), 0u) << keys;
    }
}

TEST_F(SetupMenuTest, KeyNineOrHHomesAndNoExtendedKeyDoes)
{
    // An extended key is listed as 0 and its scan code. Up is 72 and Right is 77, the codes of the
    // letters H and M, so a menu that looked at the scan code as a character would take them for
    // commands.
    const struct {
        const char* name;
        std::vector<uint8_t> keys;
        bool homes;
    } cases[] = {
        {"9", {'9'}, true},
        {"h", {'h'}, true},
        {"Up arrow, whose scan code is H", {0, scanUp}, false},
        {"Right arrow, whose scan code is M", {0, scanRight}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(gravlinIdentity);
        machineConfig.homeRotationX = 1;
        simPlaceMotor(simX, -600);  // on the switch
        if (c.keys.size() == 1) {
            type(std::string(1, static_cast<char>(c.keys[0])));
        } else {
            typeExtended(c.keys[1]);
        }
        runMenuThenLeave();
        // Steps in both directions are added, so any movement of the x motor counts as homing,
        // whichever way it went.
        EXPECT_EQ(simMachine().stepsPlus[simX] + simMachine().stepsMinus[simX] > 0, c.homes);
    }
}

TEST_F(SetupMenuTest, MolvekHasNoManualZOrCAxisScreen)
{
    start(molvekIdentity);
    type("7Z8c");  // a screen would take the Escape as an entry and wait for more keys
    runMenuThenLeave();
}

TEST_F(SetupMenuTest, BoardTypeTakesOnlyZeroAndThePortFollows)
{
    // Port 2 needs a base address in the BIOS table, or choosing it would end the program as in
    // the next test.
    setBiosParallelPortBase(2, 0x278);
    type("1");
    // The board type refuses 1 as too high (880) and -1 as too low (220), then takes 0. The 2 is
    // the port and 2.5 the pulses per step.
    answer({"1", "-1", "0", "2", "2.5"});
    runMenuThenLeave();
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{880, 0, 220, 0}));
    EXPECT_EQ(machineConfig.parallelPort, 2);
    EXPECT_EQ(portAddresses.dataPort, 0x278);
    EXPECT_EQ(machineConfig.pulsesPerStep, 3);  // rounded, halves away from zero
}

TEST_F(SetupMenuTest, PortMissingFromTheBiosEndsTheProgramUnwritten)
{
    type("1");
    // Return keeps the board type and 3 chooses a port without a base address. The program ends
    // from inside the screen, before the menu's exit could write the settings.
    answer({"", "3"});
    type("k");  // the port message's key
    EXPECT_THROW(runSetupMenu(), ProgramEnded);
    EXPECT_FALSE(fs::exists("GRAVLIN.CFG"));
}

TEST_F(SetupMenuTest, BacklashTakesTheSignOfItsStepsPerInch)
{
    // The typed sign is dropped and that of the steps per inch is used: 0.02 at -1000 becomes
    // -0.02. The backlash is asked for before the steps per inch, so its sign can't be settled
    // until the later answers are in.
    const struct {
        double stepsPerInch;
        const char* typed;
        double backlash;
    } cases[] = {
        {-1000, "0.02", -0.02},
        {1000, "-0.02", 0.02},
        {-1000, "-0.02", -0.02},
        {-1000, "-0", 0},
    };
    for (const auto& c : cases) {
        const std::string spi = std::to_string(c.stepsPerInch);
        SCOPED_TRACE(std::string(c.typed) + " at " + spi);
        start(gravlinIdentity);
        type("3");
        //       scale pause bx  by   z travel home x home y  x    y    z
        answer({"", "", c.typed, c.typed, "", "", "", spi, spi, ""});
        runMenuThenLeave();
        EXPECT_EQ(machineConfig.backlashX, c.backlash);
        EXPECT_EQ(machineConfig.backlashY, c.backlash);
        // EXPECT_EQ treats -0.0 and 0 as equal, so a negative zero has to be looked for by its
        // sign bit.
        EXPECT_FALSE(std::signbit(machineConfig.backlashX) && c.backlash == 0);

        // Molvek asks for a z backlash where Gravlin asks for the z travel, and for a z home
        // position too, so it takes eleven answers instead of ten.
        start(molvekIdentity);
        type("3");
        //       scale pause bx  by  bz  home x y z  steps x y z
        answer({"", "", c.typed, c.typed, c.typed, "", "", "", spi, spi, spi});
        runMenuThenLeave();
        EXPECT_EQ(machineConfig.backlashX, c.backlash);
        EXPECT_EQ(machineConfig.backlashY, c.backlash);
        EXPECT_EQ(machineConfig.backlashZ, c.backlash);
    }
}

TEST_F(SetupMenuTest, ScalingScreenEndsWithTheCountersAtTheNewHomePoint)
{
    type("3");
    // The refused 70000000 uses up one answer, and 5000 goes to the same prompt.
    answer({"2", "70000000", "5000", "0.01", "0.01", "0.25", "2", "3", "-500", "400"});
    answer({"-333"});
    EXPECT_THROW(runSetupMenu(), KeyScriptExhausted);  // back at the menu
    const MachineConfig& c = machineConfig;
    EXPECT_EQ(c.plotScale, 2);
    EXPECT_EQ(c.directionChangePauseUs, 5000);  // 70000000 refused
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{880, 0}));
    EXPECT_EQ(c.zToolTravel, 0.25);
    EXPECT_EQ(c.stepsPerInchZ, -333);
    EXPECT_EQ(c.zToolSteps, -83);  // derived: round(-333 * 0.25)
    // Home position times steps per inch: 2 * -500 = -1000, and 3 * 400 = 1200 for y. The plot
    // scale of 2 doesn't enter into it.
    EXPECT_EQ(positionCounters.x, -1000);
    EXPECT_EQ(positionCounters.y, 1200);
    EXPECT_EQ(positionCounters.z, 0);
    EXPECT_EQ(positionCounters.lastTargetX, -1000);

    // The relay notes and the z prompt go on a page of their own: the first page is full.
    start(gravlinIdentity);
    type("3");
    // Nine Returns answer everything up to the y steps per inch, so the script runs out at the z
    // prompt and its page can be read.
    answer({"", "", "", "", "", "", "", "", ""});
    EXPECT_THROW(runSetupMenu(), KeyScriptExhausted);
    EXPECT_EQ(row(5), padded("Note: To use a solid state relay in place of a motor module for the z axis:"));
    EXPECT_EQ(row(11), padded("      Set the z axis movement so that one or more steps will be made."));
    EXPECT_EQ(row(13), padded("Motor steps per inch of movement for z axis (- to flip).......:      -1000"));
}

TEST_F(SetupMenuTest, CAndDUseChoosesWhichLinesAreSetUp)
{
    for (int use : {0, 1}) {
        SCOPED_TRACE(use);
        start(gravlinIdentity);
        type("6");
        answer({"20", "1", std::to_string(use)});
        const int lines = use == 1 ? 4 : 2;
        for (int line = 0; line < lines; ++line) {
            const std::string n = std::to_string(line);
            answer({"1", "1" + n, "2" + n, "100" + n, "200" + n});
        }
        runMenuThenLeave();
        const MachineConfig& c = machineConfig;
        EXPECT_EQ(c.pauseColor, 20);
        EXPECT_EQ(c.zDirDefaultLevel, 1);
        EXPECT_EQ(c.auxCDEnabled, use);
        for (int line = 0; line < 4; ++line) {
            const AuxLineSettings& aux = c.auxLines[line];
            if (line < lines) {
                EXPECT_EQ(aux.defaultLevel, 1);
                EXPECT_EQ(aux.onColor, 10 + line);
                EXPECT_EQ(aux.offColor, 20 + line);
                EXPECT_EQ(aux.delayAfterHighUs, 1000 + line);
                EXPECT_EQ(aux.delayAfterLowUs, 2000 + line);
            } else {
                EXPECT_EQ(aux.onColor, 2 + line);  // the default, untouched
                EXPECT_EQ(aux.defaultLevel, 0);
            }
        }
    }
}

TEST_F(SetupMenuTest, OffColorEqualToTheOnColorIsAskedAgainOnItsLine)
{
    type("6");
    answer({"", "", ""});
    // Line A: on color 9; off color 9 refused with a tone; Return keeps the old off color 6.
    timingRecord().recordCalls = true;
    // The answers are default level, on color, off color twice, with the second one keeping the
    // old value. An equal color gets the 440 tone of a bad entry, since 9 itself is within the
    // bounds.
    answer({"", "9", "9", ""});
    EXPECT_THROW(runSetupMenu(), KeyScriptExhausted);  // at the next prompt
    const AuxLineSettings& a = machineConfig.auxLines[auxA];
    EXPECT_EQ(a.onColor, 9);
    EXPECT_EQ(a.offColor, 6);
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{440, 0}));
    const std::vector<uint32_t>& delays = timingRecord().millisecondDelays;
    EXPECT_EQ(std::count(delays.begin(), delays.end(), 100u), 1);  // the tone's length
    EXPECT_EQ(row(17), padded("Line color to turn off or make inactive Auxiliary \"A\" device..:         6"));
    // A blank row here shows that the repeated question reused row 17 instead of moving down.
    EXPECT_EQ(row(18), std::string(80, ' '));
    EXPECT_EQ(row(20).substr(0, 39), "Delay after making Auxiliary \"A\" signal");
}

TEST_F(SetupMenuTest, PauseAndAuxColorsTakeOneTo127)
{
    type("6");
    // 0 and 128 fall just outside the bounds and give the low and high tones; 127 is taken. The
    // two Returns keep the z direction level and leave lines C and D unused, so only A and B are
    // asked about below.
    answer({"0", "128", "127", "", ""});
    answer({"", "0", "128", "1", "127", "", ""});
    answer({"", "", "", "", ""});
    runMenuThenLeave();
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{220, 0, 880, 0, 220, 0, 880, 0}));
    EXPECT_EQ(machineConfig.pauseColor, 127);
    EXPECT_EQ(machineConfig.auxLines[auxA].onColor, 1);
    EXPECT_EQ(machineConfig.auxLines[auxA].offColor, 127);
}

TEST_F(SetupMenuTest, CAxisStepsPerRevolutionAreWholeAndTheCountersStandAtHome)
{
    machineConfig.homePositionX = 1.5;
    positionCounters.x = 42;
    type("8");
    // 3600.4 is rounded to 3600 steps, and the degrees per step come from the rounded number: 360
    // / 3600 = 0.1.
    answer({"1", "1", "300", "3600.4", "2.5", "1"});
    runMenuThenLeave();
    const MachineConfig& c = machineConfig;
    EXPECT_EQ(c.cAxisEnabled, 1);
    EXPECT_EQ(c.cAxisHomeSwitch, 1);
    EXPECT_EQ(c.cAxisPulseWidthFactor, 300);
    EXPECT_EQ(c.cAxisStepsPerRev, 3600);
    EXPECT_EQ(c.cDegreesPerStep, 0.1);
    EXPECT_EQ(c.cAxisToleranceDeg, 2.5);
    EXPECT_EQ(c.showCAngle, 1);
    // The counter left at 42 is replaced by the home point, 1.5 inches at 1000 steps per inch.
    EXPECT_EQ(positionCounters.x, 1500);

    // The display prompt stands on a page of its own, its answer on the line below it.
    start(gravlinIdentity);
    type("8");
    // Four Returns lead to the tolerance, which refuses 46 and keeps its old value on the next
    // Return. The script then ends at the display prompt.
    answer({"", "", "", "", "46", ""});
    EXPECT_THROW(runSetupMenu(), KeyScriptExhausted);
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{880, 0}));  // tolerance 46 refused
    EXPECT_EQ(row(5), padded("Display c axis angle, 0=NO 1=YES, yes slows down plotting some:"));
    EXPECT_EQ(row(6), padded("         0"));
}

TEST_F(SetupMenuTest, HomeSwitchAndManualZAnswersLandInTheirFields)
{
    type("5");
    // The answers are automatic homing, then the x, y and z rotations. The z prompt takes two of
    // them, as 3 is out of bounds and 2 is not.
    answer({"1", "0", "1", "3", "2"});
    type("z");
    answer({"1"});
    runMenuThenLeave();
    const MachineConfig& c = machineConfig;
    EXPECT_EQ(c.autoHomeUp, 1);
    EXPECT_EQ(c.homeRotationX, 0);
    EXPECT_EQ(c.homeRotationY, 1);
    EXPECT_EQ(c.homeRotationZ, 2);  // 3 refused
    EXPECT_EQ(c.manualZ, 1);
}

}  // namespace
