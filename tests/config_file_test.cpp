/*
 * Checks the settings file of both programs: its line layout, what the reader accepts, what a
 * damaged or short file leaves in memory, and how a write treats links, other owners, leftovers
 * and a second running program. The usual path is that start() picks a program, writeConfig() puts
 * the global machineConfig into a real file in a temporary directory, the test edits that file by
 * line, and readConfig() loads it for comparison with a saved copy. Messages wait for scripted
 * keys, which must be queued before the call that waits; keysLeft() being 0 then shows that the
 * key was taken.
 */
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/config_layout.h"
#include "config/ramp_slope.h"
#include "platform/platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_to_exit.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"
#include "ui/main_menu.h"
#include "ui/startup.h"

namespace {

namespace fs = std::filesystem;

// The file's lines without their CR LF ends; a line not ended by CR LF fails the test.
std::vector<std::string> fileLines(const std::string& path)
{
    const std::string bytes = readFileBytes(path);
    std::vector<std::string> lines = crLfLines(bytes);
    // The last element is then an unfinished line. It fails the test and is dropped, so callers
    // work on properly ended lines alone. An empty file gives no lines and no failure.
    if (!bytes.empty() && !bytes.ends_with("\r\n")) {
        ADD_FAILURE() << "line " << lines.size() << " has no CR LF";
        lines.pop_back();
    }
    return lines;
}

// Line numbers count from 1, as in the tables of the tests, and at() throws for a number outside
// the file. The whole file is written again with CR LF ends, so the edit changes nothing but the
// one line.
void replaceLine(const std::string& path, int lineNumber, const std::string& text)
{
    std::vector<std::string> lines = fileLines(path);
    lines.at(lineNumber - 1) = text;
    writeFileBytes(path, crLfText(lines));
}

// Every field the program keeps in its file, so that one misplaced line cannot hide behind another.
void expectSameSettings(const MachineConfig& a, const MachineConfig& b, bool threeAxis)
{
// The macro prints the field's name with a failure, which a plain helper function taking two
// values could not do. It is undefined again after its last use below.
#define SAME(field) EXPECT_EQ(a.field, b.field) << #field
    SAME(stepsPerInchX); SAME(stepsPerInchY); SAME(stepsPerInchZ); SAME(plotScale);
    SAME(backlashX); SAME(backlashY); SAME(homePositionX); SAME(homePositionY);
    SAME(pulseWidthFactorX); SAME(pulseWidthFactorY); SAME(pulseWidthFactorZ); SAME(pulsesPerStep);
    SAME(directionChangePauseUs); SAME(cpuSpeedFactor); SAME(parallelPort); SAME(autoHomeUp);
    SAME(homeRotationX); SAME(homeRotationY); SAME(homeRotationZ); SAME(zDirDefaultLevel);
    SAME(pauseColor); SAME(auxCDEnabled); SAME(testAxis); SAME(startStopMultiplier);
    SAME(startStopCycles); SAME(stepsPerRevolution); SAME(rampMode); SAME(shortSegmentSteps);
    SAME(shortSegmentStartDelayUs); SAME(shortSegmentStartIndex); SAME(lastFileName); SAME(lastJogSteps);
    // The two programs store different sets of fields here. Comparing a field that the running
    // program does not keep in its file would test nothing about the file.
    if (threeAxis) {
        SAME(backlashZ); SAME(homePositionZ);
    } else {
        SAME(zToolTravel); SAME(zToolDelayCwUs); SAME(zToolDelayCcwUs); SAME(manualZ);
        SAME(cAxisEnabled); SAME(cAxisHomeSwitch); SAME(cAxisPulseWidthFactor); SAME(cAxisStepsPerRev);
        SAME(cAxisToleranceDeg); SAME(showCAngle);
    }
#undef SAME
    for (int i = 0; i < 256; ++i) EXPECT_EQ(a.feedDelayUs[i], b.feedDelayUs[i]) << "feedDelayUs " << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.auxLines[i].defaultLevel, b.auxLines[i].defaultLevel) << "aux " << i;
        EXPECT_EQ(a.auxLines[i].onColor, b.auxLines[i].onColor) << "aux " << i;
        EXPECT_EQ(a.auxLines[i].offColor, b.auxLines[i].offColor) << "aux " << i;
        EXPECT_EQ(a.auxLines[i].delayAfterHighUs, b.auxLines[i].delayAfterHighUs) << "aux " << i;
        EXPECT_EQ(a.auxLines[i].delayAfterLowUs, b.auxLines[i].delayAfterLowUs) << "aux " << i;
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a.rampPoints[i].steps, b.rampPoints[i].steps) << "ramp point " << i + 1;
        EXPECT_EQ(a.rampPoints[i].delayUs, b.rampPoints[i].delayUs) << "ramp point " << i + 1;
    }
}

// A different value in every field the program stores, within each field's width. Ramping stays
// off and the port is LPT3, which the test machine has, so the load changes nothing of its own.
void fillDistinctSettings(MachineConfig& c, bool threeAxis)
{
    // One counter feeds nearly all values, so neighbouring fields of one type differ and a swapped
    // pair shows. It stands at 257 after the 256 feed delays, so the first real is -0.03125 * 257
    // = -8.03125. Multiples of 1/32 of this size need few decimal digits, so they come back from
    // the file's text exactly equal.
    int next = 1;
    auto n = [&next] { return next++; };
    for (int32_t& d : c.feedDelayUs) d = 1000 + n();
    for (double* r : {&c.stepsPerInchX, &c.stepsPerInchY, &c.stepsPerInchZ, &c.plotScale, &c.backlashX,
                      &c.backlashY, &c.homePositionX, &c.homePositionY})
        *r = -0.03125 * n();
    // The values begin at 60000 + 265 = 60265: above 32767, so that a signed 16-bit read would
    // show, and below the unsigned limit of 65535.
    for (uint16_t* u : {&c.pulseWidthFactorX, &c.pulseWidthFactorY, &c.pulseWidthFactorZ, &c.cpuSpeedFactor,
                        &c.startStopMultiplier, &c.startStopCycles, &c.stepsPerRevolution,
                        &c.shortSegmentStartIndex})
        *u = static_cast<uint16_t>(60000 + n());
    // The cast keeps the low byte: the first value is 200 + 273 = 473, which is stored as 473 -
    // 256 = 217. Seven consecutive values stay distinct after the cast.
    for (uint8_t* b : {&c.autoHomeUp, &c.homeRotationX, &c.homeRotationY, &c.homeRotationZ,
                       &c.zDirDefaultLevel, &c.pauseColor, &c.auxCDEnabled})
        *b = static_cast<uint8_t>(200 + n());
    c.parallelPort = 3;
    c.rampMode = 0;
    // Values near -70000000 need the full 32 bits and a sign, so a narrower or unsigned reading of
    // these lines would show.
    for (int32_t* i : {&c.directionChangePauseUs, &c.shortSegmentSteps, &c.shortSegmentStartDelayUs,
                       &c.lastJogSteps})
        *i = -70000000 - n();
    c.pulsesPerStep = static_cast<int16_t>(-n());
    for (AuxLineSettings& a : c.auxLines) {
        a.defaultLevel = static_cast<uint8_t>(n());
        a.onColor = static_cast<uint8_t>(n());
        a.offColor = static_cast<uint8_t>(n());
        a.delayAfterHighUs = 100000 + n();
        a.delayAfterLowUs = -100000 - n();
    }
    // Items in braces are evaluated from left to right, so the counter's order is fixed: the first
    // point gets 305 steps and a delay of 5000 - 306 = 4694.
    for (RampPoint& p : c.rampPoints) p = {n(), 5000 - n()};
    c.testAxis = 'Z';
    // Blanks at both ends and inside show whether the name's line is taken whole, without trimming
    // or splitting.
    c.lastFileName = "  C:\\DRAW\\MY PART 7.KAR  ";
    if (threeAxis) {
        c.backlashZ = 0.5 + n();
        c.homePositionZ = -1.75 - n();
    } else {
        c.zToolTravel = 0.0625 * n();
        c.zToolDelayCwUs = n();
        c.zToolDelayCcwUs = -n();
        c.manualZ = static_cast<uint8_t>(n());
        c.cAxisStepsPerRev = 123456.5 + n();
        c.cAxisToleranceDeg = 0.25 + n();
        c.cAxisPulseWidthFactor = static_cast<int16_t>(-30000 - n());
        c.cAxisEnabled = static_cast<int16_t>(n());
        c.cAxisHomeSwitch = static_cast<int16_t>(n());
        c.showCAngle = static_cast<uint8_t>(n());
    }
}

// Whether a file written under a name of its own beside a settings file is still there.
bool temporaryFileLeft()
{
    // The dot after the settings file's name keeps the settings file itself from matching. A name
    // such as GRAVLIN.CFG.lock would match as well, so the tests that ask this only write; the one
    // that also reads looks for ".tmp-" in the names instead.
    for (const auto& entry : fs::directory_iterator("."))
        for (const ProgramIdentity* identity : {&gravlinIdentity, &molvekIdentity})
            if (entry.path().filename().string().rfind(std::string(identity->configFileName) + ".", 0) == 0) return true;
    return false;
}

// A key for one message that waits: held back a little, so that the keyboard flush before the wait
// does not take it. A second wait then finds no key and fails the test.
void answerOneMessage() { pressKey('x', virtualMicroseconds() + 1000); }

// Tests loop over both programs because their files differ in layout: 338 lines for the first and
// 330 for the three-axis second one.
const ProgramIdentity* const programs[] = {&gravlinIdentity, &molvekIdentity};

// Every test gets a fresh fixture, and with it a temporary directory as the working directory, so
// the relative settings file names used throughout never reach a real settings file. The directory
// is a member and therefore lasts until the fixture is destroyed, after the test body.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so nothing is written or removed
        // in whatever directory the test program was started from.
        ASSERT_TRUE(inDirectory_.entered()) << "no temporary directory to work in";
        start(gravlinIdentity);
    }
    // Tests call this again to change programs or to begin a new round within one test. Rounds
    // that need a clean directory remove the earlier files themselves.
    static void start(const ProgramIdentity& identity)
    {
        startSystem(identity);
        // Port 3 is the one fillDistinctSettings selects. A load that names a port the machine
        // lacks would end the program, so the port needs an address before the first readConfig().
        setBiosParallelPortBase(3, 0x3bc);
    }
    // Follows the running program: after start() with the other identity the same call names the
    // other file.
    static std::string cfg() { return program->configFileName; }
    // The program's defaults as a clean start writes them (the CPU factor measured), then those
    // defaults again in memory, for tests that edit the file and read it.
    static MachineConfig writeDefaults()
    {
        setConfigDefaults();
        // The default factor of 0 would make the next load measure the CPU and replace it. With
        // 200 in the file, the value after a load is known in advance.
        machineConfig.cpuSpeedFactor = 200;
        writeConfig();
        return machineConfig;
    }
    // copy_file throws when the target exists, so a caller that loops has to remove the settings
    // file first.
    static void copyFixture(const std::string& name) { fs::copy_file(fs::path(FIXTURES_DIR) / "config" / name, cfg()); }

private:
    InTemporaryDirectory inDirectory_{"config_file_test"};
};

TEST_F(ConfigFileTest, EverySettingSurvivesAWriteAndARead)
{
    for (const ProgramIdentity* identity : programs) {
        SCOPED_TRACE(identity->name);
        start(*identity);
        fillDistinctSettings(machineConfig, identity->threeAxis);
        writeConfig();
        // The load overwrites the global settings, so the comparison needs this copy, taken before
        // readConfig().
        const MachineConfig written = machineConfig;
        readConfig();
        expectSameSettings(machineConfig, written, identity->threeAxis);
    }
}

TEST_F(ConfigFileTest, DefaultsSurviveAWriteAndAReadWithAnyFileName)
{
    std::string longestName;  // the most the file name prompt takes, every character outside ASCII
    // The character takes two bytes in UTF-8, so the name is 255 characters long but 510 bytes,
    // which would show a limit counted in bytes.
    for (int i = 0; i < 255; ++i) longestName += "é";
    for (const ProgramIdentity* identity : programs) {
        for (const std::string& name : {std::string(), std::string("MY DRAWING WITH BLANKS.KAR"),
                                        std::string(" leading and trailing "), std::string("café.asc"), longestName}) {
            // Quotes around the name make leading and trailing blanks visible in a failure
            // message.
            SCOPED_TRACE(std::string(identity->name) + " lastFileName '" + name + "'");
            start(*identity);
            machineConfig.lastFileName = name;
            writeConfig();
            const MachineConfig written = machineConfig;
            readConfig();
            expectSameSettings(machineConfig, written, identity->threeAxis);
        }
    }
}

TEST_F(ConfigFileTest, AFileSavedWithLfOrCrLineEndsReadsTheSame)
{
    for (const ProgramIdentity* identity : programs) {
        for (const char* lineEnd : {"\n", "\r"}) {
            SCOPED_TRACE(std::string(identity->name) + (lineEnd[0] == '\n' ? " LF" : " CR"));
            start(*identity);
            fillDistinctSettings(machineConfig, identity->threeAxis);
            machineConfig.lastFileName = "";  // an empty line, next to the character item
            writeConfig();
            const MachineConfig written = machineConfig;
            std::string bytes;
            // The empty file name leaves two line ends in a row. A reader that merged them would
            // shift every later field by one line, and the comparison would show it.
            for (const std::string& line : fileLines(cfg())) bytes += line + lineEnd;
            writeFileBytes(cfg(), bytes);
            // Back to the defaults, so that fields the reader failed to set differ from the
            // written ones instead of still holding the right values in memory.
            setConfigDefaults();
            readConfig();  // a message would wait for a key the script does not have
            expectSameSettings(machineConfig, written, identity->threeAxis);
        }
    }
}

TEST_F(ConfigFileTest, DefaultsAreWrittenLineByLineInTheFileLayout)
{
    const struct {
        const ProgramIdentity* identity;
        std::size_t lineCount;
        std::vector<std::pair<int, std::string>> lines;
    } cases[] = {
        {&gravlinIdentity, 338,
         {{1, "0 0"}, {256, "255 0"}, {257, "0"}, {259, " 0.0000000000E+00"}, {261, " 1.2500000000E-01"},
          {264, " 1.0000000000E+03"}, {266, "-1.0000000000E+03"}, {267, " 1.0000000000E+00"}, {268, "0"},
          {269, "0"}, {270, "2000"}, {277, "10000"}, {278, "1"}, {280, "2"}, {281, "6"}, {282, "100000"},
          {298, "100000"}, {302, ""}, {303, "15"}, {304, " 2.0000000000E+02"}, {306, "2000"}, {308, "2"},
          {310, "200"}, {312, "X"}, {314, "5"}, {317, "100"}, {318, "2000"}, {337, "0"}, {338, "1"}}},
        {&molvekIdentity, 330,
         {{1, "0 0"}, {256, "255 0"}, {257, " 0.0000000000E+00"}, {265, " 1.0000000000E+03"},
          {266, " 1.0000000000E+00"}, {267, "0"}, {268, "0"}, {269, "2000"}, {276, "10000"}, {277, "1"},
          {279, "2"}, {297, "100000"}, {300, ""}, {301, "15"}, {303, "200"}, {305, "X"}, {307, "5"},
          {309, "100"}, {310, "2000"}, {330, "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        start(*c.identity);
        writeDefaults();
        const std::vector<std::string> lines = fileLines(cfg());
        // This has to stop the test rather than merely record a failure, because the loop below
        // indexes the lines without a bounds check.
        ASSERT_EQ(lines.size(), c.lineCount);
        for (const auto& [number, text] : c.lines) EXPECT_EQ(lines[number - 1], text) << "line " << number;
        EXPECT_FALSE(temporaryFileLeft());
    }
}

// A different value in every field, so that two fields with the same default trading lines shows:
// the reader and the writer walk one layout, so a write and a read would not see it.
TEST_F(ConfigFileTest, EveryFieldIsWrittenOnItsOwnLine)
{
    for (const ProgramIdentity* identity : programs) {
        SCOPED_TRACE(identity->name);
        start(*identity);
        MachineConfig& c = machineConfig;
        fillDistinctSettings(c, identity->threeAxis);
        writeConfig();
        // The unary plus promotes bytes and 16-bit values to int, so a byte field prints as digits
        // and not as a character.
        const auto whole = [](auto value) { return std::to_string(+value); };
        // The expected text comes from the program's own formatter, so this test checks only where
        // reals stand. RealsHaveOneDigitTenDecimalsAndATwoDigitExponent checks the format itself.
        const auto real = formatConfigReal;
        std::vector<std::pair<int, std::string>> expected;
        // Adds texts for consecutive lines from the given one on. The line is passed by value, so
        // the two helpers below advance their own counters: an aux line takes five lines of the
        // file and a ramp point two.
        const auto from = [&expected](int line, std::initializer_list<std::string> texts) {
            for (const std::string& text : texts) expected.emplace_back(line++, text);
        };
        const auto auxLines = [&](int line) {
            for (const AuxLineSettings& a : c.auxLines) {
                from(line, {whole(a.defaultLevel), whole(a.onColor), whole(a.offColor), whole(a.delayAfterHighUs),
                            whole(a.delayAfterLowUs)});
                line += 5;
            }
        };
        const auto rampPoints = [&](int line) {
            for (const RampPoint& p : c.rampPoints) {
                from(line, {whole(p.steps), whole(p.delayUs)});
                line += 2;
            }
        };
        // Color i stands on line i + 1 as its index, a blank and the delay. The first, second and
        // last lines stand for the whole table.
        from(1, {"0 " + whole(c.feedDelayUs[0]), "1 " + whole(c.feedDelayUs[1])});
        from(256, {"255 " + whole(c.feedDelayUs[255])});
        if (identity->threeAxis) {
            // The two "0" texts are lines that must hold 0 even though the settings around them
            // are distinct. Reals, integers and the file name follow one another in the order
            // given here, one item to a line.
            from(257, {real(c.backlashX), real(c.backlashY), real(c.backlashZ), real(c.homePositionX),
                       real(c.homePositionY), real(c.homePositionZ), real(c.stepsPerInchX), real(c.stepsPerInchY),
                       real(c.stepsPerInchZ), real(c.plotScale), "0", "0", whole(c.pulseWidthFactorX),
                       whole(c.pulseWidthFactorY), whole(c.pulseWidthFactorZ), whole(c.homeRotationX),
                       whole(c.homeRotationY), whole(c.homeRotationZ), whole(c.autoHomeUp),
                       whole(c.directionChangePauseUs), whole(c.parallelPort)});
            auxLines(278);
            from(298, {whole(c.auxCDEnabled), whole(c.zDirDefaultLevel), c.lastFileName, whole(c.pauseColor),
                       whole(c.pulsesPerStep), whole(c.cpuSpeedFactor), whole(c.rampMode), std::string(1, c.testAxis),
                       whole(c.startStopMultiplier), whole(c.startStopCycles), whole(c.stepsPerRevolution),
                       whole(c.shortSegmentSteps), whole(c.shortSegmentStartDelayUs),
                       whole(c.shortSegmentStartIndex)});
            rampPoints(312);
            from(330, {whole(c.lastJogSteps)});
        } else {
            from(257, {whole(c.zToolDelayCwUs), whole(c.zToolDelayCcwUs), real(c.backlashX), real(c.backlashY),
                       real(c.zToolTravel), real(c.homePositionX), real(c.homePositionY), real(c.stepsPerInchX),
                       real(c.stepsPerInchY), real(c.stepsPerInchZ), real(c.plotScale), "0", "0",
                       whole(c.pulseWidthFactorX), whole(c.pulseWidthFactorY), whole(c.pulseWidthFactorZ),
                       whole(c.homeRotationX), whole(c.homeRotationY), whole(c.homeRotationZ), whole(c.autoHomeUp),
                       whole(c.directionChangePauseUs), whole(c.parallelPort)});
            // This program has 22 items before the aux lines, which therefore run from 279 to 298.
            // The 21 items from 299 end at 319, the ramp points fill 320 to 337, and the jog steps
            // close the file on 338.
            auxLines(279);
            from(299, {whole(c.auxCDEnabled), whole(c.zDirDefaultLevel), whole(c.manualZ), c.lastFileName,
                       whole(c.pauseColor), real(c.cAxisStepsPerRev), real(c.cAxisToleranceDeg),
                       whole(c.cAxisPulseWidthFactor), whole(c.cAxisEnabled), whole(c.cAxisHomeSwitch),
                       whole(c.pulsesPerStep), whole(c.cpuSpeedFactor), whole(c.rampMode), std::string(1, c.testAxis),
                       whole(c.startStopMultiplier), whole(c.startStopCycles), whole(c.stepsPerRevolution),
                       whole(c.showCAngle), whole(c.shortSegmentSteps), whole(c.shortSegmentStartDelayUs),
                       whole(c.shortSegmentStartIndex)});
            rampPoints(320);
            from(338, {whole(c.lastJogSteps)});
        }
        const std::vector<std::string> lines = fileLines(cfg());
        ASSERT_EQ(lines.size(), identity->threeAxis ? 330u : 338u);
        for (const auto& [number, text] : expected) EXPECT_EQ(lines[number - 1], text) << "line " << number;
    }
}

TEST_F(ConfigFileTest, RealsHaveOneDigitTenDecimalsAndATwoDigitExponent)
{
    // The exponent has room for two digits, so larger magnitudes, infinity included, are held at
    // 9.9999999999E+99, and tiny values become 0, as does a value that is not a number. Negative
    // zero loses its sign. 999999999999 would need an eleventh decimal and rounds up to 1E+12.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {333, " 3.3300000000E+02"},  {-1000, "-1.0000000000E+03"}, {0.125, " 1.2500000000E-01"},
        {0, " 0.0000000000E+00"},    {-0.0, " 0.0000000000E+00"},  {-0.0000123, "-1.2300000000E-05"},
        {999999999999.0, " 1.0000000000E+12"}, {1.0 / 3, " 3.3333333333E-01"},
        {1e150, " 9.9999999999E+99"}, {-1e150, "-9.9999999999E+99"}, {1e-150, " 0.0000000000E+00"},
        {HUGE_VAL, " 9.9999999999E+99"}, {std::nan(""), " 0.0000000000E+00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatConfigReal(c.value), c.text) << c.value;
}

// One line of a clean file edited, then read: what the reader makes of it.
TEST_F(ConfigFileTest, TheReaderToleratesFormsTheWriterDoesNotMake)
{
    // Byte fields keep the low eight bits: 300 gives 300 - 256 = 44, 257 gives 1 and -1 gives 255.
    // A real may follow tabs, and text after a blank behind it is ignored, whereas a later test
    // shows "1x" counting as a bad number.
    const struct {
        int line;
        const char* text;
        // Each case sets exactly one of these two member pointers and leaves the other null. The
        // null test further down thereby picks the field to look at.
        double MachineConfig::*real;
        uint8_t MachineConfig::*byte;
        double expected;
    } cases[] = {
        {264, " 3.3300000000E+02", &MachineConfig::stepsPerInchX, nullptr, 333},
        {264, "\t\t333 inches, the rest is ignored", &MachineConfig::stepsPerInchX, nullptr, 333},
        {264, "-2.5e-1", &MachineConfig::stepsPerInchX, nullptr, -0.25},
        {264, "12", &MachineConfig::stepsPerInchX, nullptr, 12},
        {303, "300", nullptr, &MachineConfig::pauseColor, 44},
        {303, "257", nullptr, &MachineConfig::pauseColor, 1},
        {303, "-1", nullptr, &MachineConfig::pauseColor, 255},
        {311, "  7  ", nullptr, &MachineConfig::rampMode, 7},
        {312, "", nullptr, &MachineConfig::showCAngle, 0},  // an empty testAxis line shifts nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("line ") + std::to_string(c.line) + " '" + c.text + "'");
        writeDefaults();
        replaceLine(cfg(), c.line, c.text);
        readConfig();
        const double read = c.real ? machineConfig.*c.real : machineConfig.*c.byte;
        EXPECT_EQ(read, c.expected);
        // The last line still arriving in its own field shows that the edited line did not shift
        // the items after it.
        EXPECT_EQ(machineConfig.lastJogSteps, 1);
    }
}

TEST_F(ConfigFileTest, WideFieldsKeepTheirLowBits)
{
    writeDefaults();
    replaceLine(cfg(), 270, "65537");        // pulseWidthFactorX, unsigned 16-bit
    replaceLine(cfg(), 309, "-32769");       // pulsesPerStep, signed 16-bit
    replaceLine(cfg(), 338, "4294967297");   // lastJogSteps, signed 32-bit
    replaceLine(cfg(), 8, "7 4294967295");   // feed delay of color 7
    readConfig();
    // Each field wraps at its own width: 65537 - 65536 = 1, -32769 + 65536 = 32767 and 4294967297
    // - 4294967296 = 1. For the feed delay, 4294967295 has all 32 bits set, which is -1 as a
    // signed value.
    EXPECT_EQ(machineConfig.pulseWidthFactorX, 1);
    EXPECT_EQ(machineConfig.pulsesPerStep, 32767);
    EXPECT_EQ(machineConfig.lastJogSteps, 1);
    EXPECT_EQ(machineConfig.feedDelayUs[7], -1);
}

TEST_F(ConfigFileTest, ABadNumberZeroesTheRestOfItsSectionAndSparesTheLaterOnes)
{
    // The defaults are saved before the distinct values replace them, since both sets are needed:
    // some fields must come from the file and others must stay as they were by default.
    setConfigDefaults();
    const MachineConfig defaults = machineConfig;
    fillDistinctSettings(machineConfig, false);
    writeConfig();
    const MachineConfig written = machineConfig;
    replaceLine(cfg(), 265, "abc");
    answerOneMessage();
    readConfig();
    EXPECT_EQ(keysLeft(), 0u);  // the message waited for one key; a second one would find none

    // Starting from the defaults means that each field not set below is expected at its default,
    // not at the distinct value that the file holds for it.
    MachineConfig expected = defaults;
    std::copy(std::begin(written.feedDelayUs), std::end(written.feedDelayUs), expected.feedDelayUs);
    expected.zToolDelayCwUs = written.zToolDelayCwUs;
    expected.zToolDelayCcwUs = written.zToolDelayCcwUs;
    expected.backlashX = written.backlashX;
    expected.backlashY = written.backlashY;
    expected.zToolTravel = written.zToolTravel;
    expected.homePositionX = written.homePositionX;
    expected.homePositionY = written.homePositionY;
    expected.stepsPerInchX = written.stepsPerInchX;
    expected.stepsPerInchY = 0;
    expected.stepsPerInchZ = 0;
    expected.plotScale = 0;
    expected.pulseWidthFactorX = 0;
    // The CPU factor's default is 0, so the load measured it.
    expected.cpuSpeedFactor = machineConfig.cpuSpeedFactor;
    // The measured factor was just copied into the expected settings, so the comparison can no
    // longer tell whether a measurement took place. This check does.
    EXPECT_NE(machineConfig.cpuSpeedFactor, 0);
    expectSameSettings(machineConfig, expected, false);
}

TEST_F(ConfigFileTest, ABadNumberInTheLastSectionIsReportedOnlyByGravlin)
{
    // The bad item and every later one of the section read as 0; nothing is taken back.
    const struct {
        const ProgramIdentity* identity;
        int badLine;
        std::size_t keysNeeded;
    } cases[] = {{&gravlinIdentity, 313, 1}, {&molvekIdentity, 306, 0}};
    // Both line numbers hold startStopMultiplier. One program must ask for a key; for the other
    // none is queued, so a message would find no key and fail the test. The jog steps default to
    // 1, so reading 0 shows that the zeroing reaches the last line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        start(*c.identity);
        const MachineConfig defaults = writeDefaults();
        replaceLine(cfg(), c.badLine, "1x");
        for (std::size_t i = 0; i < c.keysNeeded; ++i) answerOneMessage();
        readConfig();
        EXPECT_EQ(keysLeft(), 0u);
        EXPECT_EQ(machineConfig.testAxis, 'X');
        EXPECT_EQ(machineConfig.startStopMultiplier, 0);
        EXPECT_EQ(machineConfig.startStopCycles, 0);
        EXPECT_EQ(machineConfig.lastJogSteps, 0);
        EXPECT_EQ(machineConfig.pauseColor, defaults.pauseColor);
    }
}

TEST_F(ConfigFileTest, TableLinesArePlacedByTheirIndex)
{
    for (int i = 0; i < 256; ++i) machineConfig.feedDelayUs[i] = 3 * i;
    writeConfig();
    // Colors 254 down to 0, then 255 last.
    std::vector<std::string> lines = fileLines(cfg());
    std::reverse(lines.begin(), lines.begin() + 255);
    writeFileBytes(cfg(), crLfText(lines));
    replaceLine(cfg(), 1, "7 1500");
    replaceLine(cfg(), 248, "254 762");

    readConfig();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(machineConfig.feedDelayUs[i], i == 7 ? 1500 : i == 254 ? 762 : 3 * i) << "color " << i;
    EXPECT_EQ(machineConfig.lastJogSteps, 1);
}

TEST_F(ConfigFileTest, ATableThatBreaksOffIsAFileErrorAndLeavesTheRestAtItsDefaults)
{
    const struct {
        const char* fixture;
        std::vector<std::pair<int, int32_t>> feedDelays;  // color, delay after the load
    } cases[] = {
        {"cut_in_table.cfg", {{0, 5}, {1, 6}, {2, 7}, {3, 8}}},
        {"broken_index.cfg", {{0, 5}, {1, 6}, {2, 0}, {3, 0}}},
        {"index_out_of_table.cfg", {{0, 5}, {255, 0}}},
        {"negative_index.cfg", {{0, 5}, {255, 0}}},
        {"garbage.cfg", {{0, 0}}},
    };
    for (const ProgramIdentity* identity : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(identity->name) + " " + c.fixture);
            start(*identity);
            setConfigDefaults();
            const MachineConfig defaults = machineConfig;
            // A file from the previous round would make the copy throw.
            fs::remove(cfg());
            copyFixture(c.fixture);
            answerOneMessage();
            readConfig();
            EXPECT_EQ(keysLeft(), 0u);
            MachineConfig expected = defaults;
            // Colors that a case does not list are expected at their defaults, and so are all
            // items after the table, since the load gives up within it.
            for (const auto& [color, delay] : c.feedDelays) expected.feedDelayUs[color] = delay;
            expected.cpuSpeedFactor = machineConfig.cpuSpeedFactor;
            expectSameSettings(machineConfig, expected, identity->threeAxis);
        }
    }
}

TEST_F(ConfigFileTest, AFileCutShortIsReportedOnceAndWhatItLacksKeepsItsDefaults)
{
    const struct {
        const ProgramIdentity* identity;
        int keptLines;
    } cases[] = {
        {&gravlinIdentity, 256},  // the feed table alone: the port number must not read as 0
        {&gravlinIdentity, 301},  // up to manualZ
        {&gravlinIdentity, 337},  // all but the last line
        {&molvekIdentity, 256},
        {&molvekIdentity, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identity->name) + " cut after line " + std::to_string(c.keptLines));
        start(*c.identity);
        setConfigDefaults();
        const MachineConfig defaults = machineConfig;
        fillDistinctSettings(machineConfig, c.identity->threeAxis);
        writeConfig();
        const MachineConfig written = machineConfig;
        const std::vector<std::string> lines = fileLines(cfg());
        // Every kept line gets its CR LF, so the cut always falls between two lines and never
        // within one.
        std::string bytes;
        for (int i = 0; i < c.keptLines; ++i) bytes += lines[static_cast<std::size_t>(i)] + "\r\n";
        writeFileBytes(cfg(), bytes);

        answerOneMessage();
        readConfig();  // a missing port would end the program here
        EXPECT_EQ(keysLeft(), 0u) << "the message is shown once";
        // Each case keeps the full table of 256 lines, so this delay must always come from the
        // file.
        EXPECT_EQ(machineConfig.feedDelayUs[200], written.feedDelayUs[200]);
        const bool gravlin = !c.identity->threeAxis;
        // The number compared with is the field's own line in each layout: a field counts as read
        // exactly when its line was kept. With 301 lines kept, stepsPerInchX on 264 is read, while
        // the file name on 302 and testAxis on 312 stay at their defaults.
        EXPECT_EQ(machineConfig.stepsPerInchX, c.keptLines >= (gravlin ? 264 : 263) ? written.stepsPerInchX
                                                                                    : defaults.stepsPerInchX);
        EXPECT_EQ(machineConfig.lastFileName, c.keptLines >= (gravlin ? 302 : 300) ? written.lastFileName : "");
        EXPECT_EQ(machineConfig.testAxis, c.keptLines >= (gravlin ? 312 : 305) ? written.testAxis : 'X');
        // This field stands on the last line, which no case keeps.
        EXPECT_EQ(machineConfig.lastJogSteps, defaults.lastJogSteps);
    }
}

TEST_F(ConfigFileTest, NoFileMeansDefaultsAndTheCpuMeasured)
{
    for (const ProgramIdentity* identity : programs) {
        SCOPED_TRACE(identity->name);
        start(*identity);
        setConfigDefaults();
        MachineConfig expected = machineConfig;
        readConfig();
        EXPECT_NE(machineConfig.cpuSpeedFactor, 0);
        expected.cpuSpeedFactor = machineConfig.cpuSpeedFactor;
        expectSameSettings(machineConfig, expected, identity->threeAxis);
        // Held for the run as an empty file, which goes again when nothing was written to it.
        EXPECT_EQ(readFileBytes(cfg()), "");
        // Under test the end of the program arrives as an exception, so the test goes on and can
        // look at what the exit left in the directory.
        EXPECT_THROW(endProgram(0), ProgramEnded);
        EXPECT_FALSE(fs::exists(cfg()));
    }
}

TEST_F(ConfigFileTest, AStoredCpuFactorIsKeptAndRampingIsBuiltOnLoad)
{
    writeDefaults();
    replaceLine(cfg(), 310, "123");  // cpuSpeedFactor
    replaceLine(cfg(), 311, "1");    // rampMode
    readConfig();
    EXPECT_EQ(machineConfig.cpuSpeedFactor, 123);
    // A stored rampMode of 1 makes the load build the slope table, the ramp points and the short
    // segment start index. The next test shows that a stored index stays when ramping is off.
    EXPECT_EQ(rampSlope[10000], 5863);
    EXPECT_EQ(machineConfig.rampPoints[8].steps, 4096);
    EXPECT_EQ(machineConfig.shortSegmentStartIndex, 15);
}

TEST_F(ConfigFileTest, WithRampingOffTheStoredStartIndexIsKept)
{
    writeDefaults();
    replaceLine(cfg(), 319, "1234");
    readConfig();
    EXPECT_EQ(machineConfig.shortSegmentStartIndex, 1234);
}

TEST_F(ConfigFileTest, AFailedWriteLeavesTheOldFileWholeAndSaysSo)
{
    // Either way the file cannot be opened for writing: the request stands alone on a cleared screen.
    const struct {
        const ProgramIdentity* identity;
        bool linkNowhere;  // a link into a missing folder; else the file's own name is a directory
        const char* shown;
    } cases[] = {
        {&gravlinIdentity, true, "Error writing GRAVLIN.CFG, press [Any-Key]."},
        {&molvekIdentity, true, "Error writing MOLVEK.CFG, press [Any-Key]."},
        {&gravlinIdentity, false, "Error writing GRAVLIN.CFG, press [Any-Key]."},
        {&molvekIdentity, false, "Error writing MOLVEK.CFG, press [Any-Key]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identity->name) + (c.linkNowhere ? " link into a missing folder" : " directory"));
        start(*c.identity);
        // The previous round may have left a link or a directory under this name. A link is
        // removed itself, not what it points to.
        fs::remove_all(cfg());
        if (c.linkNowhere) {
            // The folder "missing" never exists, so a file cannot be created through the link.
            fs::create_symlink("missing/" + cfg(), cfg());
        } else {
            fs::create_directory(cfg());
        }
        answerOneMessage();
        writeConfig();
        EXPECT_EQ(keysLeft(), 0u);
        // The request is padded to the full 80 columns, so leftover text behind it on the row
        // fails the test too. The loop below does the same for the other 24 rows.
        EXPECT_EQ(screenRow(1), std::string(c.shown) + std::string(80 - std::strlen(c.shown), ' '));
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(screenRow(row), std::string(80, ' ')) << "row " << row;
        if (c.linkNowhere) {
            EXPECT_TRUE(fs::is_symlink(cfg()));
        } else {
            EXPECT_TRUE(fs::is_directory(cfg()));
            // Nothing may have been created inside the directory that occupies the file's name.
            EXPECT_TRUE(fs::is_empty(cfg()));
        }
        EXPECT_FALSE(temporaryFileLeft());
        // No error is left pending for the next file operation.
        EXPECT_EQ(takeFileError(), 0);
    }
}

TEST_F(ConfigFileTest, AWriteThatFailsPartwayLeavesTheOldFileWholeAndSaysSo)
{
    // The new file passes the file size limit (a full disk would do the same): the real file keeps
    // its bytes.
    const struct {
        const ProgramIdentity* identity;
        const char* shown;
    } cases[] = {
        {&gravlinIdentity, "Error: Writing GRAVLIN.CFG config data file, press [Any-Key]."},
        {&molvekIdentity, "Error: Writing MOLVEK.CFG config data file, press [Any-Key]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        start(*c.identity);
        writeFileBytes(cfg(), "old settings\r\n");
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // 1000 bytes is less than any settings file needs: with one-digit delays the feed table
        // alone takes 10 * 5 + 90 * 6 + 156 * 7 = 1682 bytes. The hard limit stays as it was,
        // because the soft limit can be raised again only up to it.
        const rlimit small{1000, limit.rlim_max};
        // Exceeding the limit raises this signal, which by default ends the process. While it is
        // ignored, the write fails with an error that the program can handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // No key: the wait for one stops the write with the request on the screen.
        EXPECT_THROW(writeConfig(), KeyScriptExhausted);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The limit goes back first and the signal second, and both before the checks, so that
        // later tests and their files run under the usual conditions.
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_NE(screenRow(14).find(c.shown), std::string::npos) << screenText();
        EXPECT_EQ(readFileBytes(cfg()), "old settings\r\n");
        EXPECT_FALSE(temporaryFileLeft()) << "the new file was removed";
        EXPECT_EQ(takeFileError(), 0);
    }
}

TEST_F(ConfigFileTest, TheSettingsAreWrittenToTheFileALinkLeadsToWithItsMode)
{
    const struct {
        const char* name;
        std::string target;  // where the link leads
    } cases[] = {
        {"beside", "real.cfg"},
        // No room for a temporary name beside it: the file is written in place.
        {"in place", std::string(NAME_MAX, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(gravlinIdentity);
        fs::remove_all(cfg());
        // Clears the target as well as the link, so each round begins with a file whose bytes and
        // mode are set here.
        fs::remove_all(c.target);
        writeFileBytes(c.target, "old settings\r\n");
        ::chmod(c.target.c_str(), 0604);
        fs::create_symlink(c.target, cfg());
        writeConfig();
        // A write that replaced the name itself would turn the link into a plain file and leave
        // the target with the old bytes.
        EXPECT_TRUE(fs::is_symlink(cfg()));
        EXPECT_EQ(fileLines(c.target).size(), 338u);
        struct stat status {};
        ::stat(c.target.c_str(), &status);
        // The mask drops the file type and keeps the permission bits. Mode 0604 is an uncommon
        // one, so a new file that merely took usual permissions would show.
        EXPECT_EQ(status.st_mode & 07777, 0604u);
        EXPECT_FALSE(temporaryFileLeft());
    }
}

// What a test can tell of a file without opening it: its kind, owner, size and, for a regular
// file, its bytes.
std::string fingerprint(const std::string& path)
{
    struct stat status {};
    // lstat looks at the name itself and does not follow a link. A target that does not exist
    // gives "missing", so creating it later would change the result.
    if (::lstat(path.c_str(), &status) != 0) return "missing";
    // Bytes are read for regular files alone, because opening a FIFO that has no writer would
    // block the test.
    return std::to_string(status.st_mode & S_IFMT) + " " + std::to_string(status.st_uid) + " " +
           std::to_string(status.st_size) + " " + (S_ISREG(status.st_mode) ? readFileBytes(path) : std::string());
}

constexpr uid_t anotherUser = 65534;  // nobody

TEST_F(ConfigFileTest, ASettingsFileThatIsNoPlainFileOfTheUsersOwnIsNeitherReadNorReplaced)
{
    // Making a device and giving files to another user need root rights, so the cases marked for
    // it are skipped for other users.
    const bool root = ::geteuid() == 0;
    // The table keeps a bare pointer into this string, so the string has to outlive the table.
    const std::string linkToOtherUser = "it is a link of or to another user.";
    const struct {
        const char* name;
        bool needsRoot;
        std::function<void()> make;
        const char* why;
        const char* target;  // the file that must stay as it was
    } cases[] = {
        {"a FIFO", false, [] { ::mkfifo("GRAVLIN.CFG", 0600); }, "it is not a regular file.", "GRAVLIN.CFG"},
        {"a link to a FIFO", false,
         [] {
             ::mkfifo("pipe", 0600);
             fs::create_symlink("pipe", "GRAVLIN.CFG");
         },
         "it is a link to no regular file.", "pipe"},
        {"a link to nothing", false, [] { fs::create_symlink("missing.cfg", "GRAVLIN.CFG"); },
         "it is a link to no regular file.", "missing.cfg"},
        {"a link to a device", true,
         [] {
             ::mknod("device", S_IFCHR | 0644, makedev(1, 3));
             fs::create_symlink("device", "GRAVLIN.CFG");
         },
         "it is a link to no regular file.", "device"},
        {"a link to another user's file", true,
         [] {
             writeFileBytes("victim.cfg", "secret\r\n");
             ::chown("victim.cfg", anotherUser, anotherUser);
             ::chmod("victim.cfg", 0600);
             fs::create_symlink("victim.cfg", "GRAVLIN.CFG");
         },
         linkToOtherUser.c_str(), "victim.cfg"},
        {"another user's link to a file of the user's own", true,
         [] {
             writeFileBytes("own.cfg", "own settings\r\n");
             fs::create_symlink("own.cfg", "GRAVLIN.CFG");
             ::lchown("GRAVLIN.CFG", anotherUser, anotherUser);
         },
         linkToOtherUser.c_str(), "own.cfg"},
    };
    setConfigDefaults();
    const MachineConfig defaults = machineConfig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        // The cases reuse names such as GRAVLIN.CFG, so each starts from an empty directory.
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        c.make();
        // Taken before either load, so it covers both loads and the write at the end.
        const std::string before = fingerprint(c.target);

        start(gravlinIdentity);
        // No key is queued in this first pass, so the load stops with its message still on the
        // screen, where the two rows can be checked. The second pass below answers the message and
        // follows the program further.
        EXPECT_TRUE(stopsAtKeyWait([] { readConfig(); }));
        EXPECT_NE(screenRow(14).find(std::string("Refused GRAVLIN.CFG: ") + c.why), std::string::npos) << screenText();
        EXPECT_NE(screenRow(15).find("The settings are kept in memory only, press [Any-Key]."), std::string::npos);

        start(gravlinIdentity);
        answerOneMessage();
        readConfig();
        EXPECT_EQ(keysLeft(), 0u);
        MachineConfig expected = defaults;
        expected.cpuSpeedFactor = machineConfig.cpuSpeedFactor;  // measured, as with no file
        expectSameSettings(machineConfig, expected, false);
        // The write is refused with a message of its own, which needs a second key.
        answerOneMessage();
        writeConfig();
        EXPECT_EQ(screenRow(1).rfind("Error writing GRAVLIN.CFG, press [Any-Key].", 0), 0u) << screenText();
        // For a refused file both the reading and the writing must leave kind, owner, size and
        // bytes as they were.
        EXPECT_EQ(fingerprint(c.target), before);
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST_F(ConfigFileTest, ASettingsFileWithASecondNameStaysOneFile)
{
    writeFileBytes(cfg(), "old settings\r\n");
    // Renaming a new file over the settings would leave this second name with the old file and its
    // old bytes. equivalent() holds only while both names lead to the same file, so the settings
    // must be written into it in place.
    fs::create_hard_link(cfg(), "backup-name.cfg");
    writeConfig();
    EXPECT_TRUE(fs::equivalent(cfg(), "backup-name.cfg"));
    EXPECT_EQ(fileLines("backup-name.cfg").size(), 338u);
    EXPECT_FALSE(temporaryFileLeft());
}

TEST_F(ConfigFileTest, WhatAKilledWriteLeftIsRemovedAtTheNextStartAndNothingElse)
{
    // Files as a write killed before its end leaves them (the name the writer gives them), an
    // hour before this start, beside files that only look alike or are not this run's to remove.
    TextFile abandoned;
    // The program's own function makes the temporary file, so its name has the writer's real form.
    // Closing the bare descriptor below skips the step that would finish the replacement, and the
    // file stays behind as after a kill.
    openForReplacing(abandoned, cfg());
    ASSERT_EQ(takeFileError(), 0);
    const std::string leftover = fs::path(abandoned.temporary).filename().string();
    ASSERT_EQ(leftover.rfind("GRAVLIN.CFG.tmp-", 0), 0u) << leftover;
    ::close(abandoned.descriptor);
    // Each name misses a condition for removal: no ".tmp-" mark, five or seven characters behind
    // it instead of six, an underscore among them, the other program's name, or, for the last one,
    // age.
    const std::vector<std::string> kept = {"GRAVLIN.CFG.backup", "GRAVLIN.CFG.tmp-12345", "GRAVLIN.CFG.tmp-1234567",
                                           "GRAVLIN.CFG.tmp-12_456", "MOLVEK.CFG.tmp-AbC123", "GRAVLIN.CFG.tmp-newer1"};
    for (const std::string& name : kept) writeFileBytes(name, "0 100\r\n");
    // Its name and age both fit, so the owner alone decides. Without root rights it remains the
    // user's own file and must be removed.
    writeFileBytes("GRAVLIN.CFG.tmp-Other1", "0 100\r\n");
    const bool root = ::geteuid() == 0;
    if (root) ::chown("GRAVLIN.CFG.tmp-Other1", anotherUser, anotherUser);
    // The first entry sets the access time and the second the modification time, both 3600 seconds
    // back. The loop spares the file that has to look recent.
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename() != "GRAVLIN.CFG.tmp-newer1") ::utimensat(AT_FDCWD, entry.path().c_str(), anHourAgo, 0);

    answerOneMessage();  // the settings file never got written: no settings, the speed is measured
    readConfig();
    EXPECT_FALSE(fs::exists(leftover));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_EQ(fs::exists("GRAVLIN.CFG.tmp-Other1"), root) << "another user's file stays";
}

TEST_F(ConfigFileTest, ASecondProgramOfTheKindIsSentAwayBeforeItTouchesThePortOrTheFile)
{
    for (const ProgramIdentity* identity : programs) {
        SCOPED_TRACE(identity->name);
        start(*identity);
        writeFileBytes(cfg(), "the first program's settings\r\n");
        // An flock lock belongs to the open file and not to the process, so holding it through a
        // separate open() blocks the program just as another process would, even within one test
        // process.
        const int first = ::open((cfg() + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);  // another process's hold
        ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
        const auto portAccesses = [] {
            return simMachine().dataWrites + simMachine().controlWrites + simMachine().statusReads;
        };
        // The counters cover writes and reads at the port. Comparing their sum before and after
        // shows that the refused start did not touch the machine at all.
        const auto accessesBefore = portAccesses();
        answerOneMessage();
        EXPECT_THROW(readConfig(), ProgramEnded);
        ::close(first);
        EXPECT_EQ(keysLeft(), 0u);
        EXPECT_NE(screenRow(14).find(std::string(identity->name) + " already runs in this directory, press [Any-Key]."),
                  std::string::npos)
            << screenText();
        EXPECT_EQ(readFileBytes(cfg()), "the first program's settings\r\n");
        EXPECT_EQ(portAccesses(), accessesBefore);
    }
}

TEST_F(ConfigFileTest, TheBadFileMessageNamesTheRunningProgram)
{
    // The message is built from the running program's identity, so it must change with each start.
    start(gravlinIdentity);
    EXPECT_EQ(configErrorMessage(), "Error in *.CFG file, pick 4. from GRAVLIN main menu & do all, press [Key] now.");
    start(molvekIdentity);
    EXPECT_EQ(configErrorMessage(), "Error in *.CFG file, pick 4. from MOLVEK main menu & do all, press [Key] now.");
}

// A new user's first start in an empty directory, left with 0, then a second start.
TEST_F(ConfigFileTest, AFirstStartMeasuresTheCpuAndTheNextOneWritesTheSameBytes)
{
    const struct {
        const ProgramIdentity* identity;
        std::size_t lineCount;
        int cpuFactorLine;
    } cases[] = {{&gravlinIdentity, 338, 310}, {&molvekIdentity, 330, 303}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        // Removed once per program and not per run: the first run has to find no file, the second
        // the one that the first run wrote.
        fs::remove(c.identity->configFileName);
        std::string firstBytes;
        for (int run = 1; run <= 2; ++run) {
            resetTestPlatform();
            program = c.identity;
            // Held back past the start-up, so the menu's keyboard flush leaves it.
            pressKey('0', 600'000'000);
            EXPECT_EQ(runToExit(), 0);
            EXPECT_EQ(keysLeft(), 0u);
            const std::vector<std::string> lines = fileLines(cfg());
            ASSERT_EQ(lines.size(), c.lineCount);
            if (run == 1) {
                // Iterations of the busy loop are the trace a measurement leaves. The first run
                // must have some; the second must have none, because it finds a stored factor.
                EXPECT_GT(timingRecord().busyLoopIterations, 0u) << "the CPU speed was not measured";
                EXPECT_NE(lines[c.cpuFactorLine - 1], "0");
                // The line in the file must match the factor in memory, so the measured value
                // itself was stored.
                EXPECT_EQ(lines[c.cpuFactorLine - 1], std::to_string(machineConfig.cpuSpeedFactor));
                firstBytes = readFileBytes(cfg());
            } else {
                EXPECT_EQ(timingRecord().busyLoopIterations, 0u) << "the CPU speed was measured again";
                // Loading and saving again without a change must give back the same bytes, so
                // rounding or formatting cannot drift from run to run.
                EXPECT_EQ(readFileBytes(cfg()), firstBytes);
            }
        }
    }
}

}  // namespace
