// The live pulse width test at a real terminal: a burst of S keys makes one step slower, F one
// faster, Ctrl-X ends it, and the factor and the axis are offered again after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/terminal_session.h"

namespace {

using e2e::TerminalSession;

const std::string motorMenu = "This menu lets you find and set the fastest useful speed for each motor.";
const std::string axisPrompt = "Press the letter key of motor axis to test, [X] [Y] [Z].......:";
const std::string factorPrompt = "Y axis signal pulse width factor, start value, 0 to  60000, 600.: ";

std::string factorRow(const std::string& factor)
{
    return "Working: Pulse width factor:  " + e2e::rightAligned(factor, 10) + " , for axis Y.";
}

// From the main menu to the pulse width test of the motor test menu.
bool openPulseWidthTest(TerminalSession& session)
{
    if (!session.waitForText(e2e::menuPrompt)) return false;
    session.type("4");
    if (!session.waitForText("Enter the number from the above menu:")) return false;
    session.type("2");
    if (!session.waitForText(motorMenu)) return false;
    session.type("1");
    return session.waitForText(axisPrompt);
}

TEST(MotorTestsE2e, PulseWidthKeysActOncePerBurstAndTheFactorIsKept)
{
    std::string settings;
    {
        TerminalSession session(GRAVLIN_SIM, {});
        ASSERT_TRUE(openPulseWidthTest(session));
        session.type("y");
        ASSERT_TRUE(session.waitForText(factorPrompt + e2e::rightAligned("2000", 10)));
        session.type("600");
        session.press("Enter");
        ASSERT_TRUE(session.waitForRow(6, factorRow("600")));

        session.type("sss");  // one burst is read within one move: one step slower
        ASSERT_TRUE(session.waitForRow(6, factorRow("631")));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(session.row(6), factorRow("631"));
        session.type("f");  // round(631 x 0.95) - 1
        ASSERT_TRUE(session.waitForRow(6, factorRow("598")));

        session.press("C-x");
        ASSERT_TRUE(session.waitForText(motorMenu));
        session.press("Escape");
        ASSERT_TRUE(session.waitForText("This menu lets you install the values that fit your equipment."));
        session.press("Escape");
        ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
        session.type("0");
        ASSERT_EQ(session.waitForExit(), 0);
        settings = session.file("GRAVLIN.CFG");
    }

    TerminalSession session(GRAVLIN_SIM, {}, 80, 25, {{"GRAVLIN.CFG", settings}});
    ASSERT_TRUE(openPulseWidthTest(session));
    ASSERT_TRUE(session.waitForText(axisPrompt + "        [Y]"));
    session.press("Enter");
    EXPECT_TRUE(session.waitForText(factorPrompt + e2e::rightAligned("598", 10)));
}

}  // namespace
