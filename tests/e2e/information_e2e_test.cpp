// Mode 5 at a real terminal: one page per key burst, from the menu and from the command line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/terminal_session.h"

namespace {

using e2e::TerminalSession;

// Walks the four information pages of each simulator and checks fixed screen rows against known
// text. Each step waits for a line that belongs to the next page before it types again, so a
// skipped or repeated page fails the wait. Opened from the menu, the pages lead back to it; opened
// by a mode on the command line, they end the program.
const std::string nextScreen = "Press [Any-Key] for next screen.";
const std::string wiringTitle = "The pin connections to the printer end of your parallel port cable are:";

TEST(InformationE2e, GravlinPagesAdvanceOnePerKeyBurstAndTheMenuComesBack)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
    session.type("5");
    ASSERT_TRUE(session.waitForRow(4, "GRAVLIN lets you use drawing files made with KARVELIN drive stepper motors."));
    EXPECT_EQ(session.row(25), nextScreen);

    // Taken one by one, x, y and z would run from page one to page four and leave the wiring title
    // on page two behind.
    session.type("xyz");  // three keys in one burst: one page
    ASSERT_TRUE(session.waitForRow(4, wiringTitle));
    EXPECT_EQ(session.row(5), "1. Connects to pins 11, 12, & 13 through 10K ohm 1/4 watt resistors.");
    EXPECT_EQ(session.row(18), "31. Connects to pin 10 through a 4.7K ohm 1/4 watt resistor.");
    EXPECT_EQ(session.row(25), nextScreen);

    session.press("Down");  // an arrow's escape sequence is one key
    ASSERT_TRUE(session.waitForRow(4, "You can run GRAVLIN from the DOS command line as well as its menu."));
    EXPECT_EQ(session.row(7), "C>GRAVLIN Path\\Filename.Ext #");

    session.type("q");
    ASSERT_TRUE(session.waitForRow(25, "Press [Any-Key] to return to main menu."));
    EXPECT_EQ(session.row(4), "You can select mode 4 from the GRAVLIN menu to install the factors that");

    session.press("Enter");
    ASSERT_TRUE(session.waitForRow(25, e2e::menuPrompt));
    EXPECT_EQ(session.row(18), "0. Exit to DOS.");
    session.type("0");
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(InformationE2e, MolvekShowsItsPagesFromTheCommandLineAndEnds)
{
    // NUL takes the place of FILE so that 5 lands in the place of MODE.
    TerminalSession session(MOLVEK_SIM, {"NUL", "5"});
    ASSERT_TRUE(session.waitForRow(4, "MOLVEK lets you use drawing files made with KARVELIN drive stepper motors."));
    session.type("a");
    ASSERT_TRUE(session.waitForRow(4, wiringTitle));
    session.type("b");
    ASSERT_TRUE(session.waitForText("           (No mode 2 for MOLVEK since plotter files are only 2D)"));
    session.type("c");
    ASSERT_TRUE(session.waitForText("make sure the path from the last point to home is away from the work piece!"));
    // The prompt still speaks of the main menu, though the next key ends the program here, as
    // waitForExit shows.
    EXPECT_EQ(session.row(25), "Press [Any-Key] to return to main menu.");
    session.type("d");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(session.hasFile("MOLVEK.CFG"));
}

}  // namespace
