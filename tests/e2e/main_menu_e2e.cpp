// The main menus of both simulators as an operator meets them at an 80 x 25 terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/menu_items.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::TerminalSession;

using e2e::menuPrompt;

TEST(MainMenuE2e, EachProgramShowsItsMenuWithThePromptOnTheLastRow)
{
    const struct {
        const char* executable;
        const char* name;
        const char* record;
        const std::vector<std::string>& items;  // rows 18 to 24
    } cases[] = {
        {GRAVLIN_SIM, "GRAVLIN", "gravlin-sim.json", gravlinMenuItems},
        {MOLVEK_SIM, "MOLVEK", "molvek-sim.json", molvekMenuItems},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSession session(c.executable, {});
        ASSERT_TRUE(session.waitForText(menuPrompt));
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(session.row(18 + static_cast<int>(i)), c.items[i]) << session.screen();
        }
        EXPECT_EQ(session.row(25), menuPrompt) << session.screen();
        EXPECT_NE(session.row(2).find(std::string(c.name) + " " + PROGRAM_VERSION), std::string::npos)
            << session.screen();
        session.type("0");
        EXPECT_EQ(session.waitForExit(), 0);
        EXPECT_TRUE(session.hasFile(c.record));
    }
}

TEST(MainMenuE2e, FileNamePromptEditsTheLineAndAnEmptyNameLeadsBackToTheMenu)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_TRUE(session.waitForText(menuPrompt));
    session.type("1");
    ASSERT_TRUE(session.waitForText("Enter filename to plot:"));
    EXPECT_EQ(session.row(15), "To exit to the menu, enter no filename, just press [Return].") << session.screen();
    EXPECT_EQ(session.row(16), "To repeat file the last filename used, press [=] then [Return].") << session.screen();
    EXPECT_EQ(session.row(17), "The last filename used is: .") << session.screen();

    // Backspace, Left and Home arrive as the PC keys the line editor knows.
    session.type("abc");
    session.press("BSpace");
    session.press("Left");
    session.type("X");
    session.press("Home");
    session.type("Y");
    ASSERT_TRUE(session.waitForRow(13, "Enter filename to plot: YaXb"));

    // Escape clears the entry; Return with no name goes back to the menu.
    session.press("Escape");
    ASSERT_TRUE(session.waitForRow(13, "Enter filename to plot:"));
    session.press("Enter");
    ASSERT_TRUE(session.waitForText(menuPrompt));
    session.type("0");
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(MainMenuE2e, LeavingTheMenuLeavesOnlyTheTitleBox)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_EQ(e2e::exitFromMainMenu(session), 0);
    EXPECT_EQ(session.row(1).rfind("┌─", 0), 0u) << session.screen();
    EXPECT_NE(session.row(2).find("GRAVLIN"), std::string::npos) << session.screen();
    EXPECT_EQ(session.row(3).rfind("└─", 0), 0u) << session.screen();
    // Below the box only what comes after the program: the simulator's summary, whole on one row
    // of the 80 columns, and then nothing.
    const std::vector<std::string> rows = session.rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[3], "gravlin-sim: 0 steps, ends at X 0 Y 0 Z 0 (gravlin-sim.json and .svg)") << session.screen();
    EXPECT_TRUE(std::all_of(rows.begin() + 4, rows.end(), [](const std::string& row) { return row.empty(); }))
        << session.screen();
}

// Keys typed ahead in one burst, as a terminal delivers them, and what stands after them.
struct TypedAheadCase {
    const char* name;
    int columns, rows;  // the terminal while the keys are typed
    const char* waitFor;
    const char* burst;
    const char* standing;  // what the screen still shows afterwards
};

void PrintTo(const TypedAheadCase& c, std::ostream* out) { *out << c.name; }

class TypedAheadE2e : public ::testing::TestWithParam<TypedAheadCase> {};

TEST_P(TypedAheadE2e, KeysTypedAheadAreDropped)
{
    const TypedAheadCase& c = GetParam();
    TerminalSession session(GRAVLIN_SIM, {}, c.columns, c.rows);
    ASSERT_TRUE(session.waitForText(c.waitFor));
    session.type(c.burst);
    if (c.columns != 80 || c.rows != 25) {
        // The program must have read the burst while the terminal is still too small: a key still
        // unread at the resize would count as typed at the menu.
        ASSERT_TRUE(session.waitForInputRead());
        session.resize(80, 25);
    }
    ASSERT_TRUE(session.waitForText(c.standing));
    ASSERT_TRUE(session.waitForKeyWait());  // a key it kept would have been acted on by now
    EXPECT_NE(session.screen().find(c.standing), std::string::npos) << session.screen();
    EXPECT_EQ(session.screen().find("Enter filename to plot:"), std::string::npos) << session.screen();
    // Any key now is a new one: 1 opens the file name prompt (from a message, it first brings the
    // menu back). The next key is typed only once that prompt stands: a key typed while a screen
    // is being drawn is dropped with the keys typed ahead, as it should be.
    if (std::string(c.standing) != menuPrompt) {
        session.type("1");
        ASSERT_TRUE(session.waitForText(menuPrompt));
    }
    session.type("1");
    ASSERT_TRUE(session.waitForText("Enter filename to plot:"));
    session.press("Enter");  // no name: back to the menu
    ASSERT_TRUE(session.waitForText(menuPrompt));
    session.type("0");
    EXPECT_EQ(session.waitForExit(), 0) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, TypedAheadE2e,
    ::testing::Values(
        // The menu takes x; its flush drops 9 and 1.
        TypedAheadCase{"AtTheMenu", 80, 25, menuPrompt.c_str(), "x91", menuPrompt.c_str()},
        // 9 homes, which has no switches to go to; the message's flush drops the rest.
        TypedAheadCase{"AtTheCannotHomeMessage", 80, 25, menuPrompt.c_str(), "9x1",
                       "Cannot HOME, x y z home switches set to mode 2=NONE, Press [Any-Key]."},
        // Nothing is shown but the request to enlarge the terminal.
        TypedAheadCase{"AtTheRequestToEnlarge", 80, 20, "Please enlarge the terminal", "1", menuPrompt.c_str()}),
    [](const ::testing::TestParamInfo<TypedAheadCase>& c) { return std::string(c.param.name); });

}  // namespace
