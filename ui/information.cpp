/*
 * Builds the fixed help pages for both programs and shows the running program's set one screen at
 * a time. The page builders return plain lists of lines with the program's name and its own
 * wording filled in; pagesFor puts them in order, informationPages keeps both finished sets, and
 * showInformation writes the chosen one. Nothing here wraps or scrolls, so a page has to fit
 * between the title and the key prompt on row 25: from row 4 that is 21 lines at most.
 */
#include "ui/information.h"

#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

namespace {

using Page = std::vector<std::string>;

// Copies the lines onto the end of the page. The two must be different vectors, since inserting a
// vector's own range into itself is undefined.
void append(Page& page, const Page& lines)
{
    page.insert(page.end(), lines.begin(), lines.end());
}

// Where to read more, in place of a contact address: the program's own documentation.
Page documentationLines(const std::string& name)
{
    Page lines{
        "The README file that comes with " + name + " tells how to build it, how to run its",
        "tests, and how to try a job on the simulated machine before you connect a",
        "real machine to the parallel port.",
    };
    lines.push_back("");
    // The manual page is chosen by comparing the whole name, so anything other than exactly
    // "MOLVEK" gets the gravlin one.
    append(lines, {
                      "The manual page of " + name + " (man " + (name == "MOLVEK" ? "molvek" : "gravlin") + " once installed) tells",
                      "the command line, the modes, the files and what to know of a real machine;",
                      "these information screens and the README file tell the rest.",
                  });
    return lines;
}

// Seven lines about the program, seven on documentation and six closing lines make 20 for either
// program, so the page ends on row 23 with one row to spare.
Page whatTheProgramIs(bool threeAxis)
{
    Page page;
    if (threeAxis) {
        append(page, {
                         "MOLVEK lets you use drawing files made with KARVELIN drive stepper motors.",
                         "The stepper motors can drive equipment to mill, turn, or drill automatically.",
                         "MOLVEK works with 3D ASCII output files for 3 axis work, use GRAVLIN to",
                         "2D plotting and engraving tools from 2D ASCII files made with KARVELIN.",
                         "",
                         "Save drawings from KARVELIN in the ASCII file type for use with MOLVEK.",
                         "This version of MOLVEK is for use with KARVELIN v2.5H or later only.",
                     });
        append(page, documentationLines("MOLVEK"));
    } else {
        append(page, {
                         "GRAVLIN lets you use drawing files made with KARVELIN drive stepper motors.",
                         "The stepper motors can drive equipment to plot, drill or punch automatically.",
                         "GRAVLIN works with 2D ASCII and plotter output files, use MOLVEK to drive",
                         "3D (three axis) machine tools from 3D ASCII files made with KARVELIN.",
                         "Save drawings from KARVELIN in the ASCII file type for use with GRAVLIN.",
                         "This version of GRAVLIN is for use with KARVELIN v2.5H or later only.",
                         "",
                     });
        append(page, documentationLines("GRAVLIN"));
    }
    append(page, {
                     "",
                     "NOTE: Do not use any TSR program that puts a clock on the screen while this",
                     "      program is in use!  Do not use any multitasking, or print spooling",
                     "      programs while this program is in use!",
                     "",
                     threeAxis ? "See also GRAVLIN.COM program for 2D engraving and drilling."
                               : "See also the MOLVEK.COM program for fully 3 axis 3D tasks.",
                 });
    return page;
}

// The text is the same for both programs except for the name in it, so a pin changed here changes
// on both programs' pages.
Page wiring(const std::string& name)
{
    // These 21 lines fill rows 4 to 24 completely. One more would land on row 25, where the key
    // prompt is written, so a line has to go for each one added.
    return {
        "The pin connections to the printer end of your parallel port cable are:",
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
        "The README file that comes with " + name + " tells which Linux device each",
        "parallel port is (/dev/parport0 for LPT1) and the access the program needs.",
        "Check every connection with the motor power off before you run the motors.",
        "Keep a copy of this page with the machine: it is how " + name + " is wired.",
    };
}

Page commandLine(bool threeAxis)
{
    const std::string name = threeAxis ? "MOLVEK" : "GRAVLIN";
    // Sixteen lines. Where the programs differ, a conditional swaps one line for another instead
    // of adding one, so the count is the same for both. The mode numbers are plain text: a change
    // to the menu does not reach them.
    Page page{
        "You can run " + name + " from the DOS command line as well as its menu.",
        "On the DOS command line enter the following: ",
        "",
        "C>" + name + " Path\\Filename.Ext #",
        "",
        "Where: Path\\Filename.Ext, is a DOS filename for a KARVELIN data file,",
        "       or a serial port.  Use NUL if you want a non-file reading mode.",
        "",
        "       #, is the number from the menu as the mode to perform, the modes are:",
        "       1 = Read a KARVELIN v2.x+ ASCII drawing file and drive motors.",
        threeAxis ? "           (No mode 2 for MOLVEK since plotter files are only 2D)"
                  : "       2 = Read a KARVELIN file plotted with the GRAVLIN.PLT driver.",
        "       3 = Move the motors manually with the arrow keys.",
        "       4 = Change the " + name + ".CFG config file to adjust how motors will move.",
        threeAxis ? "       5 = Information on KARVELIN, GRAVLIN, and MOLVEK."
                  : "       5 = Information on KARVELIN, MOLVEK, and GRAVLIN.",
        "       9 = Home up to home switches.",
        "",
    };
    if (threeAxis) {
        append(page, {
                         "EXAMPLE: C>MOLVEK MOLVEK.ASC 1",
                         "         C>MOLVEK MOLVEK.ASC   Note: If no mode given then mode 1 is assumed.",
                         "         C>MOLVEK NUL 9",
                     });
    } else {
        append(page, {
                         "EXAMPLE: C>GRAVLIN GRAVLIN.ASC 1",
                         "         C>GRAVLIN GRAVLIN.OUT 2",
                         "         C>GRAVLIN GRAVLIN.ASC   Note: If no mode is given, 1 is assumed.",
                     });
    }
    // These two lines, after the 16 above and three examples, bring the page to 21, the full
    // height.
    append(page, {"", "If you enter only " + name + " at the DOS command line its menu will come up."});
    return page;
}

Page setUpAdvice(bool threeAxis)
{
    const std::string name = threeAxis ? "MOLVEK" : "GRAVLIN";
    // Fourteen lines. Sentences run on across line ends, so the conditionals belong together:
    // "backlash of each" needs "axis, turning its motor" after it, and "X and Y," needs "turning
    // each motor". Changing one without the other breaks the sentence.
    Page page{
        "You can select mode 4 from the " + name + " menu to install the factors that",
        "adjust the number of steps for the motors you are using to correspond to",
        "some standard units such as 0.001 inch of movement in your device.",
        "",
        "Provision has been made for automatic backlash compensation.  Before starting",
        "a run, stand the tool away from the direction of its first move: bring each",
        "axis to the start point moving against that direction, so that the lead",
        "screws show their full backlash in the direction of the first move.  Enter",
        // GRAVLIN takes up the backlash of X and Y only; MOLVEK that of Z as well.
        threeAxis ? "the backlash of each axis in inches with mode 4; it is how far a motor turns"
                  : "the backlash of X and Y in inches with mode 4; it is how far a motor turns",
        "after it reverses before the tool starts to follow.  The first thing that",
        name + " does when a run starts is to take up all of the backlash of " + (threeAxis ? "each" : "X and Y,"),
        threeAxis ? "axis, turning its motor without counting the steps, in the direction it must"
                  : "turning each motor without counting the steps, in the direction it must",
        "go toward to reach the first point.",
        "",
    };
    // Seven lines for either program, which brings the page to 21. The MOLVEK text describes what
    // cutSegment does: a segment that starts away from the last end is reached by a straight
    // travel with no lift. If that travel changes, this advice has to change with it.
    if (threeAxis) {
        append(page, {
                         "MOLVEK automatically moves the effector-tool and positions it at the next point",
                         "if the line segments in the data file are not connected, in a straight line",
                         "that moves all three axes at once and does not lift the tool.  Draw each tool",
                         "path as one connected series of line segments where you can, and leave",
                         "segments unconnected only where that straight move can do no harm.  At the",
                         "end of a run the tool goes straight from the last point back to home, so",
                         "make sure the path from the last point to home is away from the work piece!",
                     });
    } else {
        append(page, {
                         "GRAVLIN automatically lifts the effector-tool & positions it at the next point",
                         "if the line segments in the data file are not connected.  Use the GRAVLIN.PLT",
                         "driver to make a 2D *.OUT file of your drawing if you need dotted or thick",
                         "lines.  Use GRAVLIN mode 2 to read a file made with the GRAVLIN.PLT driver.",
                         "",
                         "GRAVLIN is good for working with flat work pieces, use MOLVEK for working with",
                         "3D work pieces that require simultaneous 3 axis movement.",
                     });
    }
    return page;
}

std::vector<Page> pagesFor(bool threeAxis)
{
    const std::string name = threeAxis ? "MOLVEK" : "GRAVLIN";
    // The order of this list is the order on the screen.
    return {whatTheProgramIs(threeAxis), wiring(name), commandLine(threeAxis), setUpAdvice(threeAxis)};
}

}  // namespace

// The reference stays valid until the program ends, because both sets are static. They are built
// on the first call and not again.
const std::vector<std::vector<std::string>>& informationPages()
{
    static const std::vector<Page> gravlin = pagesFor(false);
    static const std::vector<Page> molvek = pagesFor(true);
    // Chosen anew at each call. A single static set built from program->threeAxis would stay with
    // whichever program was current at the first call.
    return program->threeAxis ? molvek : gravlin;
}

// Goes through the pages forward only. The key itself is not looked at, so Escape turns the page
// like any other key and there is no way out before the last one.
void showInformation()
{
    const std::vector<Page>& pages = informationPages();
    for (std::size_t page = 0; page < pages.size(); ++page) {
        showTitleHeader();
        for (const std::string& line : pages[page]) {
            writeLine(line);
        }
        // With four pages, indexes 0 to 2 offer the next screen and index 3 the menu. The row is
        // fixed, so the prompt stands in the same place under a page of 20 lines and one of 21.
        writeAt(1, 25, page + 1 < pages.size() ? "Press [Any-Key] for next screen."
                                               : "Press [Any-Key] to return to main menu.");
        // A key typed while the page was drawn ends it at once; the rest of a burst goes with it.
        waitUntilKeyWaiting();
        // The wait leaves the key in the buffer, so without this flush the next page would end at
        // once. It also takes both bytes of an extended key, such as an arrow, whose second byte
        // could otherwise turn another page.
        flushKeyboard();
    }
}
