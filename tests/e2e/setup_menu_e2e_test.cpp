// A new user sets up a machine through the setup menu at an 80 x 25 terminal, leaves, starts the
// program again and finds every answer kept in the settings file and offered as each prompt's
// default; and the prompts and the menu stand firm under a storm of keys from the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::TerminalSession;

// Describes the setup screens as tables of prompts and lets one routine walk them twice: first
// typing new answers, then pressing Enter on the defaults the restarted program offers. The
// settings file of the first run is handed to the second, and both the offered defaults and the
// file's bytes must agree. Selected lines of the file are then compared with literal values, which
// catches an answer stored in the wrong place even if it is read back consistently. The last test
// leaves the tables aside and sends keys the menu and a prompt must ignore or refuse.
const std::string setupPrompt = "Enter the number from the above menu:";

// One prompt: its text, the default shown at the first start, the answer typed then, and the
// default shown at the second start. A prompt of "" stands on the line above its field, which
// is then the given row.
struct Prompt {
    // Matched on the screen together with the field that follows it, so the dots and spaces at its
    // end count.
    std::string text;
    std::string firstDefault;
    std::string typed;
    // Differs from the typed answer where the program changes it: "3600.4" comes back as "3600",
    // and a backlash may change its sign.
    std::string secondDefault;
    // 0 means that the field follows the prompt on the same row; a positive value selects a wait
    // for that row instead.
    int fieldRow = 0;
};

// A setup menu key and the prompts of the screen it opens.
struct Screen {
    std::string key;
    // Empty for a key that opens no screen; the walk then types the key and goes straight on to
    // the next wait for the menu.
    std::vector<Prompt> prompts;
};

// A prompt's number field, ten columns wide.
std::string field(const std::string& shown)
{
    // For example, "2" becomes nine spaces and the digit. The padding makes the match strict: a
    // default of "12" would not pass for "2".
    return e2e::rightAligned(shown, 10);
}

// Waits for each prompt with its default (written after the prompt's keyboard flush, so the
// answer is never discarded) and answers it; the second start takes every default.
bool runScreens(TerminalSession& session, const std::vector<Screen>& screens, bool secondStart)
{
    // A false result means that an expected text did not appear or that the exit status was not 0.
    // The caller then prints the screen as it stood.
    if (!session.waitForText(e2e::menuPrompt)) return false;
    session.type("4");
    for (const Screen& screen : screens) {
        // A key that opens no screen leaves the menu as it stands, drawn again: the next key waits
        // until the menu reads keys again.
        if (!session.waitForText(setupPrompt) || !session.waitForKeyWait()) return false;
        session.type(screen.key);
        for (const Prompt& prompt : screen.prompts) {
            SCOPED_TRACE(prompt.text);
            const std::string shown = field(secondStart ? prompt.secondDefault : prompt.firstDefault);
            // The row wait is for a prompt whose text is empty: matching the field by itself could
            // find the same number elsewhere on the screen.
            const bool ready = prompt.fieldRow > 0 ? session.waitForRow(prompt.fieldRow, shown)
                                                   : session.waitForText(prompt.text + shown);
            if (!ready) return false;
            // On the second start nothing is typed, so Enter alone accepts the default being
            // shown.
            session.type(secondStart ? "" : prompt.typed);
            session.press("Enter");
        }
    }
    // The last screen returns to the menu, and Escape is sent only once the menu reads keys again,
    // so that it leaves the menu and is not lost on the way.
    if (!session.waitForText(setupPrompt) || !session.waitForKeyWait()) return false;
    session.press("Escape");
    if (!session.waitForText(e2e::menuPrompt)) return false;
    session.type("0");
    return session.waitForExit() == 0;
}

std::vector<Prompt> feedPrompts()
{
    // The delay is the color number times 100, so color 3 gets 300. With sixteen different values,
    // a delay stored under the wrong color would show.
    std::vector<Prompt> prompts;
    for (int color = 1; color <= 16; ++color) {
        const std::string delay = std::to_string(color * 100);
        prompts.push_back({"µs/step for Do-Tool-Path with x y z axis file line color No. " + std::to_string(color) + ": ",
                           "0", delay, delay});
    }
    return prompts;
}

std::vector<Prompt> auxLinePrompts(char line, const std::string& onDefault, const std::string& offDefault, int n)
{
    // The prompts name the line in quotes, for example "A" with its quotation marks.
    const std::string q = std::string("\"") + line + "\"";
    // n is the line's index from 0, which gives A 30 and 31, B 32 and 33, C 34 and 35, D 36 and
    // 37. No two lines share a color, so mixed-up answers are noticed.
    const std::string on = std::to_string(30 + 2 * n);
    const std::string off = std::to_string(31 + 2 * n);
    // C alone gets the high level, so an answer stored under another line shows in the file.
    const std::string level = line == 'C' ? "1" : "0";
    // The delays are joined as text, not added: for line A "100" and "30" give 10030, and "200"
    // and "30" give 20030. Both use the turn-on color as their ending.
    return {
        {"Default TTL signal for Auxiliary " + q + ", 0=LOW=0v, 1=HIGH=3volts.:", "0", level, level},
        {"Line color to turn on or make active Auxiliary " + q + " device.....:", onDefault, on, on},
        {"Line color to turn off or make inactive Auxiliary " + q + " device..:", offDefault, off, off},
        {"Delay after making Auxiliary " + q + " signal high, in microseconds.:", "100000", "100" + on, "100" + on},
        {"Delay after making Auxiliary " + q + " signal low, in microseconds..:", "100000", "200" + on, "200" + on},
    };
}

// The third answer, 4, differs from its default, while the first two confirm the values already
// offered.
const std::vector<Prompt> portPrompts = {
    {"Enter motor driver board type (i.e. 0).....................: ", "0", "0", "0"},
    {"Enter parallel port to use, 1=LPT1, 2=LPT2, 3=LPT3.........: ", "1", "1", "1"},
    {"Enter number of pulses per motor step request (e.g. 1).....: ", "1", "4", "4"},
};

// The answers use all three choices of the rotation prompts: 1 for X, 0 for Y and 2 for Z. Z
// therefore keeps its default.
const std::vector<Prompt> homeSwitchPrompts = {
    {"Auto-Home-Up to switches at start of each plot, 1=ON, 2=OFF...:", "2", "1", "1"},
    {"X axis motor rotation to home switch, 0=CW, 1=CCW, 2=None.....:", "2", "1", "1"},
    {"Y axis motor rotation to home switch, 0=CW, 1=CCW, 2=None.....:", "2", "0", "0"},
    {"Z axis motor rotation to home switch, 0=CW, 1=CCW, 2=None.....:", "2", "2", "2"},
};

// Sets up from an empty directory, then starts again with the file written and takes every
// default: the second file must be the first, byte for byte.
std::vector<std::string> setUpAndRestart(const char* executable, const std::string& configFile,
                                         const std::vector<Screen>& screens)
{
    // Declared outside the block so that the contents outlive the first session, which is over
    // before the second one starts.
    std::string written;
    {
        TerminalSession first(executable, {});
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(runScreens(first, screens, false)) << first.screen();
        written = first.file(configFile);
    }
    // The second session starts with nothing but the settings file, so whatever it offers beyond
    // the built-in defaults must come from there.
    TerminalSession second(executable, {}, 80, 25, {{configFile, written}});
    EXPECT_TRUE(runScreens(second, screens, true)) << second.screen();
    EXPECT_EQ(second.file(configFile), written);
    return crLfLines(written);
}

// The answers cover the seven screens opened by keys 1 and 3 to 8. Key 2 is not used, as it leads
// to the motor tests rather than to settings.
TEST(SetupMenuE2e, GravlinKeepsEverySettingAcrossARestart)
{
    // The third answer, 1, puts C and D into use, which is why the prompts of all four lines
    // follow.
    std::vector<Prompt> aux = {
        {"Line color to pause motors until [Any-Key] key is pressed.....:", "15", "20", "20"},
        {"Default TTL signal for z axis direction, 0=LOW=0v, 1=HIGH=3v..:", "0", "1", "1"},
        {"Set use of Auxiliary outputs \"C\" and \"D\" 0=do not use, 1=use..:", "0", "1", "1"},
    };
    // The built-in colors run on from line to line: 2 to 5 turn A to D on, and 6 to 9 turn them
    // off.
    const char* const onDefaults[] = {"2", "3", "4", "5"};
    const char* const offDefaults[] = {"6", "7", "8", "9"};
    for (int n = 0; n < 4; ++n) {
        for (const Prompt& p : auxLinePrompts(static_cast<char>('A' + n), onDefaults[n], offDefaults[n], n))
            aux.push_back(p);
    }
    // Two prompts for the tool's Z rotation follow the sixteen colors on this program's screen.
    std::vector<Prompt> feed = feedPrompts();
    feed.push_back({"µs/step for z axis (tool) cw rotation, 0 µs to 65000000 µs ....: ", "0", "300", "300"});
    feed.push_back({"µs/step for z axis (tool) ccw rotation, 0 µs to 65000000 µs ...: ", "0", "400", "400"});

    // A backlash comes back with the sign of its axis's steps per inch, whatever sign was typed. X
    // has -2000 steps, so 0.01 returns as -0.01; Y has 1500, so -0.02 returns as 0.02. The steps
    // are asked for later on the same screen, so the sign is settled only after the backlash was
    // entered.
    const std::vector<Screen> screens = {
        {"1", portPrompts},
        {"3",
         {{"Overall plotting scale adjustment (1.0 Here, 240 in KARVELIN).: ", "1", "2", "2"},
          {"Direction change pause time in µs, 0 to 65000000, try 10000...: ", "10000", "5000", "5000"},
          {"Inches of backlash on x axis motion when changing direction...: ", "0", "0.01", "-0.01"},
          {"Inches of backlash on y axis motion when changing direction...: ", "0", "-0.02", "0.02"},
          {"Inches of z axis motion total movement for (Up,On)/(Down,Off).: ", "0.125", "0.25", "0.25"},
          {"Home position for x axis in inches (far edge of work area)....: ", "0", "1.5", "1.5"},
          {"Home position for y axis in inches (far edge of work area)....: ", "0", "2", "2"},
          {"Motor steps per inch of movement for x axis (- to flip).......: ", "1000", "-2000", "-2000"},
          {"Motor steps per inch of movement for y axis (- to flip).......: ", "1000", "1500", "1500"},
          {"Motor steps per inch of movement for z axis (- to flip).......: ", "-1000", "-800", "-800"}}},
        {"4", feed},
        {"5", homeSwitchPrompts},
        {"6", aux},
        {"7", {{"Enter 0 for automatic, or 1 for manual z axis movement........:", "0", "1", "1"}}},
        {"8",
         {{"C axis state: 0=not used and off, 1=used or turned on.........:", "0", "1", "1"},
          {"C axis home switch used: 2=not used and off, 1=used and on....:", "2", "2", "2"},
          {"C axis pulse width factor (sets motor top speed)..............:", "2000", "1500", "1500"},
          {"C axis steps per 360 degrees of rotation of the tool holder...:", "200", "3600.4", "3600"},
          {"C axis degrees tolerance before tool lift on connecting lines.:", "0", "5", "5"},
          {"", "0", "1", "1", 6}}},
    };
    const std::vector<std::string> lines = setUpAndRestart(GRAVLIN_SIM, "GRAVLIN.CFG", screens);
    // The exact count guards the indexing below and also catches a line too many or too few, which
    // would shift the settings after it.
    ASSERT_EQ(lines.size(), 338u);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "0 0"}, {2, "1 100"}, {17, "16 1600"}, {257, "300"}, {258, "400"},
        {259, "-1.0000000000E-02"}, {260, " 2.0000000000E-02"}, {261, " 2.5000000000E-01"},
        {262, " 1.5000000000E+00"}, {263, " 2.0000000000E+00"}, {264, "-2.0000000000E+03"},
        {265, " 1.5000000000E+03"}, {266, "-8.0000000000E+02"}, {267, " 2.0000000000E+00"},
        {273, "1"}, {274, "0"}, {275, "2"}, {276, "1"}, {277, "5000"}, {278, "1"},
        {279, "0"}, {280, "30"}, {281, "31"}, {282, "10030"}, {283, "20030"},
        {289, "1"}, {290, "34"}, {291, "35"}, {298, "20036"},
        {299, "1"}, {300, "1"}, {301, "1"}, {303, "20"},
        {304, " 3.6000000000E+03"}, {305, " 5.0000000000E+00"}, {306, "1500"}, {307, "1"}, {308, "2"},
        {309, "4"}, {316, "1"},
    };
    for (const auto& [line, text] : expected) EXPECT_EQ(lines[static_cast<std::size_t>(line - 1)], text) << "line " << line;
}

TEST(SetupMenuE2e, MolvekKeepsEverySettingAcrossARestart)
{
    // C and D are declined with 0 here, so only the prompts for A and B follow, and waiting for C
    // would fail.
    std::vector<Prompt> aux = {
        {"Line color to pause motors until [Any-Key] key is pressed.....:", "15", "21", "21"},
        {"Default TTL signal for z axis direction, 0=LOW=0v, 1=HIGH=3v..:", "0", "0", "0"},
        {"Set use of Auxiliary outputs \"C\" and \"D\" 0=do not use, 1=use..:", "0", "0", "0"},
    };
    for (const Prompt& p : auxLinePrompts('A', "2", "6", 0)) aux.push_back(p);
    for (const Prompt& p : auxLinePrompts('B', "3", "7", 1)) aux.push_back(p);

    // Unlike the other program, this one also asks for a Z backlash and a Z home position. The
    // backlash sign again follows the steps per inch: Y has -2000, so 0.02 returns as -0.02, and Z
    // has 4000, so -0.03 returns as 0.03.
    const std::vector<Screen> screens = {
        {"1", portPrompts},
        {"3",
         {{"Overall plotting scale adjustment (1.0 Here, 240 in KARVELIN).: ", "1", "0.5", "0.5"},
          {"Direction change pause time in microseconds, try 10000........: ", "10000", "2000", "2000"},
          {"Inches of backlash on x axis motion when changing direction...: ", "0", "0.01", "0.01"},
          {"Inches of backlash on y axis motion when changing direction...: ", "0", "0.02", "-0.02"},
          {"Inches of backlash on z axis motion when changing direction...: ", "0", "-0.03", "0.03"},
          {"Home position for x axis in inches (far edge of work area)....: ", "0", "1", "1"},
          {"Home position for y axis in inches (far edge of work area)....: ", "0", "2", "2"},
          {"Home position for z axis in inches (far edge of work area)....: ", "0", "3", "3"},
          {"Motor steps per inch of movement for x axis (- to flip).......: ", "1000", "2000", "2000"},
          {"Motor steps per inch of movement for y axis (- to flip).......: ", "1000", "-2000", "-2000"},
          {"Motor steps per inch of movement for z axis (- to flip).......: ", "1000", "4000", "4000"}}},
        {"4", feedPrompts()},
        {"5", homeSwitchPrompts},
        {"6", aux},
        {"7", {}},  // no such screen in MOLVEK: the menu stays
        {"8", {}},
    };
    const std::vector<std::string> lines = setUpAndRestart(MOLVEK_SIM, "MOLVEK.CFG", screens);
    ASSERT_EQ(lines.size(), 330u);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "0 0"}, {17, "16 1600"}, {257, " 1.0000000000E-02"}, {258, "-2.0000000000E-02"},
        {259, " 3.0000000000E-02"}, {260, " 1.0000000000E+00"}, {262, " 3.0000000000E+00"},
        {263, " 2.0000000000E+03"}, {264, "-2.0000000000E+03"}, {265, " 4.0000000000E+03"},
        {266, " 5.0000000000E-01"}, {272, "1"}, {273, "0"}, {274, "2"}, {275, "1"}, {276, "2000"},
        {279, "30"}, {280, "31"}, {281, "10030"}, {284, "32"}, {285, "33"}, {287, "20032"},
        {298, "0"}, {299, "0"}, {301, "21"}, {302, "4"},
    };
    for (const auto& [line, text] : expected) EXPECT_EQ(lines[static_cast<std::size_t>(line - 1)], text) << "line " << line;
}

TEST(SetupMenuE2e, PromptAndMenuStandFirmUnderAKeyStorm)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
    session.type("4");
    ASSERT_TRUE(session.waitForText(setupPrompt));
    // Taken before the storm so that the whole screen can be compared afterwards, not just the
    // menu's own text.
    const std::string menu = session.screen();
    // Arrows (whose scan codes are the letters of menu keys), editing and function keys at the
    // menu: no screen opens and no home-up starts.
    for (const char* key : {"Up", "Right", "Down", "Left", "Home", "End", "PageUp", "PageDown", "IC", "DC",
                            "F1", "F5", "F9", "F12", "C-Up", "S-F3"})
        session.press(key);
    // Without this wait the comparison could run before the keys were handled and pass on a screen
    // that was about to change.
    ASSERT_TRUE(session.waitForKeyWait());
    EXPECT_EQ(session.screen(), menu);

    session.type("5");
    const std::string prompt = "Auto-Home-Up to switches at start of each plot, 1=ON, 2=OFF...:";
    ASSERT_TRUE(session.waitForText(prompt + field("2")));
    for (const char* key : {"Up", "Down", "PageUp", "PageDown", "F1", "F7", "F12", "IC", "C-Left", "S-F3"})
        session.press(key);
    session.type(std::string(300, '7'));  // a paste far longer than the field
    // The prompt is 63 characters long, so sixteen digits bring the row to column 79 of 80. The
    // other 284 digits of the paste must be dropped.
    ASSERT_TRUE(session.waitForText(prompt + std::string(16, '7')));
    // The sixteen digits appear while the rest of the paste may still be arriving; the rows are
    // judged once the program waits for a key again.
    ASSERT_TRUE(session.waitForKeyWait());
    EXPECT_EQ(session.row(16), prompt + std::string(16, '7'));  // the entry ends with its row
    EXPECT_EQ(session.row(17), "");
    session.press("Enter");  // far above 2: refused and asked again
    // Sent without waiting for the refusal to pass, so the prompt must also keep keys that are
    // typed ahead while it is being shown.
    session.type("1");
    session.press("Enter");
    // The next prompt appears only after a valid answer, so reaching it shows that no leftover
    // digit got in front of the 1.
    ASSERT_TRUE(session.waitForText("X axis motor rotation to home switch, 0=CW, 1=CCW, 2=None.....:" + field("2")));
    // The accepted answer is redrawn right-aligned in its ten columns, and nothing of the sixteen
    // digits is left on the row.
    EXPECT_EQ(session.row(16), prompt + field("1"));
    EXPECT_EQ(session.row(17), "");
    // Text below the prompt is compared too, to show that the long entry neither overwrote nor
    // scrolled the rows beneath it.
    EXPECT_EQ(session.row(18), "If you are not have not installed a home switch on your equipment for");
}

}  // namespace
