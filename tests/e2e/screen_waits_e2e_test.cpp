// On the simulators the waits of the screen layer take real time, as on the machine, although the
// motion waits take none: a refused answer stands long enough to be read, and an Escape typed
// twice leaves one menu only.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/terminal_session.h"

namespace {

using e2e::TerminalSession;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string setupPrompt = "Enter the number from the above menu:";
const std::string setupMenuLine = "This menu lets you install the values that fit your equipment.";
const std::string autoHomePrompt = "Auto-Home-Up to switches at start of each plot, 1=ON, 2=OFF...:";

TEST(ScreenWaitsE2e, ARefusedAnswerStandsForItsToneAndWait)
{
    const struct {
        const char* typed;
        const char* word;
    } cases[] = {{"7", "HIGH"}, {"0", "LOW"}, {"1x", "ERROR"}};
    for (const auto& c : cases) {
        TerminalSession session(GRAVLIN_SIM, {});
        ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
        session.type("4");
        ASSERT_TRUE(session.waitForText(setupPrompt));
        session.type("5");
        ASSERT_TRUE(session.waitForText(autoHomePrompt + e2e::rightAligned("2", 10)));
        session.type(c.typed);
        ASSERT_TRUE(session.waitForText(autoHomePrompt + c.typed));
        const auto entered = steady_clock::now();
        session.press("Enter");
        ASSERT_TRUE(session.waitForText(autoHomePrompt + c.word, milliseconds(3000))) << c.word;
        // The tone of 100 ms and the wait of 250 ms pass before the field is cleared for the next try.
        while (session.row(16).find(c.word) != std::string::npos && steady_clock::now() - entered < milliseconds(5000)) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        EXPECT_GE(steady_clock::now() - entered, milliseconds(330)) << c.word;
        EXPECT_EQ(session.row(16), autoHomePrompt) << c.word << "\n" << session.screen();
    }
}

TEST(ScreenWaitsE2e, EscapeTypedTwiceLeavesTheMotorTestMenuOnly)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
    session.type("4");
    ASSERT_TRUE(session.waitForText(setupPrompt));
    session.type("2");
    ASSERT_TRUE(session.waitForText("This menu lets you find and set the fastest useful speed for each motor."));
    session.press("Escape");
    ASSERT_TRUE(session.waitForScreenWait());  // the second Escape comes within the guard of 250 ms
    session.press("Escape");
    ASSERT_TRUE(session.waitForText(setupMenuLine));
    ASSERT_TRUE(session.waitForKeyWait());  // a key it kept would have been acted on by now
    EXPECT_NE(session.screen().find(setupMenuLine), std::string::npos) << session.screen();
    EXPECT_EQ(session.screen().find(e2e::menuPrompt), std::string::npos) << session.screen();

    session.press("Escape");
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
    session.type("0");
    EXPECT_EQ(session.waitForExit(), 0) << session.screen();
}

}  // namespace
