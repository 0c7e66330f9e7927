// Mode 5: the four information pages of each program, one page per key burst.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_platform.h"
#include "tests/support/padded_row.h"
#include "tests/support/system_fixture.h"
#include "ui/information.h"
#include "ui/main_menu.h"

namespace {

// Both programs must show these sixteen lines word for word, so they stand here once and not in
// the table of each program's texts.
const std::vector<std::string> pins = {
    "1. Connects to pins 11, 12, & 13 through 10K ohm 1/4 watt resistors.",
    "2. X axis step signal pulse output to stepper translator module.",
    "3. Y axis step signal pulse output to stepper translator module.",
    "4. Z axis step signal pulse output to stepper translator module.",
    "5. TTL output signal to drive auxiliary relay or device \"A\".",
    "6. X axis direction signal output to stepper translator module.",
    "7. Y axis direction signal output to stepper translator module.",
    "8. Z axis direction signal output to stepper translator module.",
    "9. TTL output signal to drive auxiliary relay or device \"B\".",
    "10. Input through series N.C. pause and six limit switches to common.",
    "11. X home connects through N.O. switch to common.  See also pin 1 above.",
    "12. Y home connects through N.O. switch to common.  See also pin 1 above.",
    "13. Z home connects through N.O. switch to common.  See also pin 1 above.",
    "31. Connects to pin 10 through a 4.7K ohm 1/4 watt resistor.",
    "Tie pins 19 through 30 to pin 33, use for making common ground connections.",
    "If limit switches are not used you must tie pin 10 to the common.",
};

// Presses `bursts` bursts of three keys each, one after another; the first is already waiting
// while the first page is written.
void pressBursts(int bursts)
{
    // The bursts fall due one microsecond apart, counted from the present virtual time, so a page
    // that empties the keys already waiting does not take the burst meant for the next page. With
    // 0 bursts nothing is queued and the first page waits in vain.
    for (int burst = 0; burst < bursts; ++burst) pressKeys("abc", virtualMicroseconds() + burst);
}

}  // namespace

// Three keys in a burst must count as one: if each key turned a page, a single burst would run
// from the first page to the fourth, and the comparison with the second page would fail.
TEST(Information, EachKeyBurstAdvancesOnePageAndTheLastReturns)
{
    const char* const endings[] = {"Press [Any-Key] for next screen.", "Press [Any-Key] for next screen.",
                                   "Press [Any-Key] for next screen.", "Press [Any-Key] to return to main menu."};
    for (const ProgramIdentity* identity : {&gravlinIdentity, &molvekIdentity}) {
        // The index of the page is also the number of bursts needed to reach it: none for the
        // first page, three for the fourth. The run then stops there for want of a key, with the
        // page still on the screen to be compared.
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE(std::string(identity->name) + " page " + std::to_string(page + 1));
            // Each page is reached from a new start, so neither keys nor screen text of the
            // previous round can make this one pass.
            startSystem(*identity);
            pressBursts(page);
            EXPECT_THROW(showInformation(), KeyScriptExhausted);  // waits on this page
            EXPECT_EQ(keysLeft(), 0u) << "a burst is emptied with its page";
            const std::vector<std::string>& lines = informationPages()[page];
            // Row 25 holds the key prompt, so a page has 24 - 4 + 1 = 21 rows for its text. A
            // longer page would run into the prompt.
            ASSERT_LE(lines.size(), 21u) << "the text stands in rows 4 to 24";
            for (std::size_t i = 0; i < lines.size(); ++i) {
                ASSERT_LE(lines[i].size(), 80u) << lines[i];
                // Whole rows are compared, blanks included, so remains of a longer line from the
                // page before would show up here.
                EXPECT_EQ(screenRow(4 + static_cast<int>(i)), padded(lines[i]));
            }
            EXPECT_EQ(screenRow(25), padded(endings[page]));
            EXPECT_TRUE(screenBuffersAgree());
        }
        startSystem(*identity);
        // Three bursts turn the pages and the fourth answers the last prompt. The call must now
        // return by itself; an exception for want of a key would fail the test.
        pressBursts(4);
        showInformation();
        EXPECT_EQ(keysLeft(), 0u);
    }
}

TEST(Information, WiringAndCommandLinePagesAreExact)
{
    // Each list is a complete page of 21 lines, and the empty strings are its blank rows. The
    // programs differ in more than the name: MOLVEK has a remark in place of mode 2 and an extra
    // example with NUL.
    const struct {
        const ProgramIdentity* identity;
        std::vector<std::string> commandLine;
    } cases[] = {
        {&gravlinIdentity,
         {"You can run GRAVLIN from the DOS command line as well as its menu.",
          "On the DOS command line enter the following: ", "", "C>GRAVLIN Path\\Filename.Ext #", "",
          "Where: Path\\Filename.Ext, is a DOS filename for a KARVELIN data file,",
          "       or a serial port.  Use NUL if you want a non-file reading mode.", "",
          "       #, is the number from the menu as the mode to perform, the modes are:",
          "       1 = Read a KARVELIN v2.x+ ASCII drawing file and drive motors.",
          "       2 = Read a KARVELIN file plotted with the GRAVLIN.PLT driver.",
          "       3 = Move the motors manually with the arrow keys.",
          "       4 = Change the GRAVLIN.CFG config file to adjust how motors will move.",
          "       5 = Information on KARVELIN, MOLVEK, and GRAVLIN.", "       9 = Home up to home switches.", "",
          "EXAMPLE: C>GRAVLIN GRAVLIN.ASC 1", "         C>GRAVLIN GRAVLIN.OUT 2",
          "         C>GRAVLIN GRAVLIN.ASC   Note: If no mode is given, 1 is assumed.", "",
          "If you enter only GRAVLIN at the DOS command line its menu will come up."}},
        {&molvekIdentity,
         {"You can run MOLVEK from the DOS command line as well as its menu.",
          "On the DOS command line enter the following: ", "", "C>MOLVEK Path\\Filename.Ext #", "",
          "Where: Path\\Filename.Ext, is a DOS filename for a KARVELIN data file,",
          "       or a serial port.  Use NUL if you want a non-file reading mode.", "",
          "       #, is the number from the menu as the mode to perform, the modes are:",
          "       1 = Read a KARVELIN v2.x+ ASCII drawing file and drive motors.",
          "           (No mode 2 for MOLVEK since plotter files are only 2D)",
          "       3 = Move the motors manually with the arrow keys.",
          "       4 = Change the MOLVEK.CFG config file to adjust how motors will move.",
          "       5 = Information on KARVELIN, GRAVLIN, and MOLVEK.", "       9 = Home up to home switches.", "",
          "EXAMPLE: C>MOLVEK MOLVEK.ASC 1",
          "         C>MOLVEK MOLVEK.ASC   Note: If no mode given then mode 1 is assumed.",
          "         C>MOLVEK NUL 9", "",
          "If you enter only MOLVEK at the DOS command line its menu will come up."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        // The program has to be chosen before the pages are fetched, since informationPages takes
        // no argument and yet its text differs between the two.
        startSystem(*c.identity);
        const std::vector<std::string>& wiring = informationPages()[1];
        // One heading, sixteen pin lines and four closing lines make 21, which just fills rows 4
        // to 24. A wrong count ends the test here, before the iterators below could run past the
        // end of the page.
        ASSERT_EQ(wiring.size(), 1 + pins.size() + 4);
        EXPECT_EQ(wiring[0], "The pin connections to the printer end of your parallel port cable are:");
        EXPECT_EQ(std::vector<std::string>(wiring.begin() + 1, wiring.begin() + 1 + static_cast<long>(pins.size())),
                  pins);
        // Of the four closing lines only the last is looked at, and only for the program's name.
        EXPECT_NE(wiring.back().find(c.identity->name), std::string::npos) << "the documentation lines name it";
        EXPECT_EQ(informationPages()[2], c.commandLine);
    }
}

TEST(Information, FirstAndLastPagesBeginAndEndAsEachProgramSays)
{
    // Both openings are seven lines long but place their blank line differently: GRAVLIN has it
    // after the version line, MOLVEK before the advice on saving drawings.
    const struct {
        const ProgramIdentity* identity;
        std::vector<std::string> pageOneStart;
        const char* pageOneEnd;
        const char* pageFourEnd;
        const char* backlashEntry;  // the axes whose backlash mode 4 asks for and a run takes up
    } cases[] = {
        {&gravlinIdentity,
         {"GRAVLIN lets you use drawing files made with KARVELIN drive stepper motors.",
          "The stepper motors can drive equipment to plot, drill or punch automatically.",
          "GRAVLIN works with 2D ASCII and plotter output files, use MOLVEK to drive",
          "3D (three axis) machine tools from 3D ASCII files made with KARVELIN.",
          "Save drawings from KARVELIN in the ASCII file type for use with GRAVLIN.",
          "This version of GRAVLIN is for use with KARVELIN v2.5H or later only.", ""},
         "See also the MOLVEK.COM program for fully 3 axis 3D tasks.",
         "3D work pieces that require simultaneous 3 axis movement.",
         "the backlash of X and Y in inches with mode 4; it is how far a motor turns"},
        {&molvekIdentity,
         {"MOLVEK lets you use drawing files made with KARVELIN drive stepper motors.",
          "The stepper motors can drive equipment to mill, turn, or drill automatically.",
          "MOLVEK works with 3D ASCII output files for 3 axis work, use GRAVLIN to",
          "2D plotting and engraving tools from 2D ASCII files made with KARVELIN.", "",
          "Save drawings from KARVELIN in the ASCII file type for use with MOLVEK.",
          "This version of MOLVEK is for use with KARVELIN v2.5H or later only."},
         "See also GRAVLIN.COM program for 2D engraving and drilling.",
         "make sure the path from the last point to home is away from the work piece!",
         "the backlash of each axis in inches with mode 4; it is how far a motor turns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        startSystem(*c.identity);
        const std::vector<std::string>& first = informationPages()[0];
        EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + static_cast<long>(c.pageOneStart.size())),
                  c.pageOneStart);
        // Index 7 is the first line after the opening. It must hold text, so GRAVLIN shows just
        // one blank line there and MOLVEK none.
        EXPECT_NE(first[c.pageOneStart.size()], "") << "the lines after the version line";
        // Counted from the end, the five lines are found whatever the length of the text before
        // them: three of the note, a blank one and the closing reference to the other program.
        const std::vector<std::string> note(first.end() - 5, first.end());
        EXPECT_EQ(note, (std::vector<std::string>{
                            "NOTE: Do not use any TSR program that puts a clock on the screen while this",
                            "      program is in use!  Do not use any multitasking, or print spooling",
                            "      programs while this program is in use!", "", c.pageOneEnd}));

        const std::vector<std::string>& advice = informationPages()[3];
        const std::string name = c.identity->name;
        // The lines are checked at fixed places, so a line added to or taken from the page above
        // them moves them and fails the test, even if their wording is unchanged.
        EXPECT_EQ(advice[0], "You can select mode 4 from the " + name + " menu to install the factors that");
        EXPECT_EQ(advice[4], "Provision has been made for automatic backlash compensation.  Before starting");
        EXPECT_EQ(advice[8], c.backlashEntry);
        EXPECT_EQ(advice[12], "go toward to reach the first point.");
        EXPECT_EQ(advice.back(), c.pageFourEnd);
    }
}

TEST(Information, ModeFiveFromTheMenuComesBackToTheMenu)
{
    startSystem(gravlinIdentity);
    pressKey('5', 1);
    // The spaces fall due at 2, 3, 4 and 5 µs, after the 5 that picks the mode at 1 µs. Three of
    // them turn the pages and the fourth leaves the last one.
    for (uint64_t page = 0; page < 4; ++page) pressKey(' ', 2 + page);
    EXPECT_THROW(runMainMenu(), KeyScriptExhausted);  // the menu waits again
    EXPECT_EQ(keysLeft(), 0u);
    // An information page short of keys would throw the same exception, so the two rows are needed
    // to show that it was the menu that waited. Row 25 would otherwise still hold a page's key
    // prompt.
    EXPECT_EQ(screenRow(18), padded("0. Exit to DOS."));
    EXPECT_EQ(screenRow(25), padded("Enter the number for a selection from the above: "));
}
