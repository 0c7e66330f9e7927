// The main menus of both simulators as an operator meets them at an 80 x 25 terminal.
#include <gtest/gtest.h>

#include <algorithm>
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
        EXPECT_NE(session.row(2).find(c.name), std::string::npos) << session.screen();
        EXPECT_NE(session.row(2).find("2.52"), std::string::npos) << session.screen();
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
    ASSERT_TRUE(session.waitForText(menuPrompt));
    session.type("0");
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.row(1).rfind("┌─", 0), 0u) << session.screen();
    EXPECT_NE(session.row(2).find("GRAVLIN"), std::string::npos) << session.screen();
    EXPECT_EQ(session.row(3).rfind("└─", 0), 0u) << session.screen();
    // Below the box only what comes after the program: the simulator's summary (which may wrap)
    // and then nothing.
    const std::vector<std::string> rows = session.rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[3].rfind("gravlin-sim", 0), 0u) << session.screen();
    const auto firstBlank = std::find(rows.begin() + 3, rows.end(), std::string());
    EXPECT_TRUE(std::all_of(firstBlank, rows.end(), [](const std::string& row) { return row.empty(); }))
        << session.screen();
}

}  // namespace
