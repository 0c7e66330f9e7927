#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/program_identity.h"
#include "tests/support/run_to_exit.h"
#include "tests/support/system_fixture.h"
#include "ui/main_menu.h"

namespace {

// Two keys held back until long after start-up. The menu takes both (a key that names no mode,
// then 0); a mode that waits for one key takes the first; a mode that waits for none leaves both.
constexpr uint64_t firstKeyAt = 60000000, secondKeyAt = 120000000;

}  // namespace

TEST(StartupCommandLine, ModeOrMenuFromTheParameters)
{
    const struct {
        const ProgramIdentity* identity;
        std::vector<std::string> parameters;
        const char* modeText;  // after the decision
        std::size_t keysLeft;
    } cases[] = {
        {&gravlinIdentity, {}, "", 0},
        {&gravlinIdentity, {"NUL"}, "", 0},
        {&gravlinIdentity, {"NUL", "9"}, "9", 1},  // homing without switches asks for a key
        {&gravlinIdentity, {"MISSING.ASC"}, "1", 1},  // the drawing job's not-found message
        {&gravlinIdentity, {"MISSING.ASC", "12"}, "12", 1},
        {&gravlinIdentity, {"MISSING.ASC", "2"}, "2", 1},  // the plotter job's not-found message
        {&gravlinIdentity, {"MISSING.ASC", "7"}, "7", 2},
        {&gravlinIdentity, {"", "1"}, "1", 0},
        {&molvekIdentity, {}, "", 0},
        {&molvekIdentity, {"NUL", "2"}, "2", 2},
        {&molvekIdentity, {"NUL", "9"}, "9", 1},
    };
    for (const auto& c : cases) {
        std::string label = c.identity->name;
        for (const std::string& word : c.parameters) {
            label += " [" + word + "]";
        }
        resetTestPlatform();
        program = c.identity;
        setCommandLine(c.parameters);
        pressKey('x', firstKeyAt);
        pressKey('0', secondKeyAt);

        EXPECT_EQ(runToExit(), 0) << label;
        EXPECT_EQ(modeText, c.modeText) << label;
        EXPECT_EQ(keysLeft(), c.keysLeft) << label;
        // The way out: a cleared screen with only the title box, the outputs idle.
        const std::string title = std::string(c.identity->name) + " " + programVersion;
        EXPECT_EQ(screenRow(2).substr(1, title.size()), title) << label;
        EXPECT_EQ(screenRow(4), std::string(80, ' ')) << label;
        EXPECT_EQ(cursorColumn(), 1) << label;
        EXPECT_EQ(cursorRow(), 4) << label;
        EXPECT_EQ(simMachine().dataRegister, 0) << label;
        EXPECT_EQ(simMachine().controlRegister, 12) << label;
    }
}

TEST(StartupCommandLine, LowerCaseNulIsAFileName)
{
    resetTestPlatform();
    program = &gravlinIdentity;
    setCommandLine({"nul"});
    pressKey('x', firstKeyAt);
    pressKey('0', secondKeyAt);
    EXPECT_EQ(runToExit(), 0);
    EXPECT_EQ(fileName, "nul");
    EXPECT_EQ(modeText, "1");
    EXPECT_GT(keysLeft(), 0u);  // no menu
}

TEST(StartupCommandLine, ModeThreeOpensTheJogScreenInBothPrograms)
{
    for (const ProgramIdentity* identity : {&gravlinIdentity, &molvekIdentity}) {
        SCOPED_TRACE(identity->name);
        resetTestPlatform();
        program = identity;
        setCommandLine({"NUL", "3"});
        pressExtendedKey(scanLeft, firstKeyAt);
        pressKey(keyEscape, secondKeyAt);
        EXPECT_EQ(runToExit(), 0);
        EXPECT_EQ(keysLeft(), 0u);
        EXPECT_EQ(simMachine().position[simX], -1);
    }
}
