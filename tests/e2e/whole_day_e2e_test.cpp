// An operator's whole day at each program, on the simulator under tmux at 80 x 25: a job from the
// command line first thing, then the menu, a scale changed in the setup and found again after a
// restart, jobs from the file name prompt and from "=", an abort with Ctrl-X, the jog screen and
// the information pages. What the machine did is read from the simulator's record, what the
// program kept from its settings file.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/menu_items.h"
#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::TerminalSession;

const std::string scalePrompt = "Overall plotting scale adjustment (1.0 Here, 240 in KARVELIN).: ";
const std::string jogStepsRow = "Motor Steps per arrow key press =";
// One cut 200 000 inches long: it runs until the operator stops it, and its steps still fit the
// counters at twice the scale.
const std::string longLine = "long line\r\n0 0 0 200000 0 0 1 0 0 0\r\n";
// For MOLVEK at half scale, one cut long enough that the job still runs after a look at the
// adjust screen.
const std::string longCut = "long cut\r\n0 0 0 1600000 0 0 1 0 0 0\r\n";

// The ten-character field of a number prompt.
std::string field(const std::string& value) { return std::string(10 - value.size(), ' ') + value; }

void chooseMode(TerminalSession& session, const std::string& digit)
{
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
    session.type(digit);
}

// Mode 4, screen 3: the scale first, then Return for each of the other prompts; back at the menu.
void setScale(TerminalSession& session, const std::string& shown, const std::string& scale, int otherPrompts)
{
    chooseMode(session, "4");
    ASSERT_TRUE(session.waitForText("Enter the number from the above menu:"));
    session.type("3");
    ASSERT_TRUE(session.waitForText(scalePrompt + field(shown)));
    if (!scale.empty()) session.type(scale);
    session.press("Enter");
    ASSERT_TRUE(session.waitForText(scalePrompt + field(scale.empty() ? shown : scale)));
    for (int prompt = 0; prompt < otherPrompts; ++prompt) {
        session.press("Enter");
        ASSERT_TRUE(session.waitForKeyWait());  // the next prompt reads keys
    }
    ASSERT_TRUE(session.waitForText("Enter the number from the above menu:"));
    session.press("Escape");
}

// Mode 1 with an answer to the file name prompt: a name, or "=" for the last one.
void answerFileName(TerminalSession& session, const std::string& answer, const std::string& lastName)
{
    chooseMode(session, "1");
    ASSERT_TRUE(session.waitForRow(17, "The last filename used is: " + lastName + "."));
    session.type(answer);
    ASSERT_TRUE(session.waitForRow(13, "Enter filename to plot: " + answer));  // typed into the prompt
    session.press("Enter");
}

// The same for a short job, which is done when the menu is back.
void runFromPrompt(TerminalSession& session, const std::string& answer, const std::string& lastName)
{
    answerFileName(session, answer, lastName);
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
}

// The jog screen: 250 steps a key, one press of the right arrow, back to the menu.
void jogRight(TerminalSession& session)
{
    chooseMode(session, "3");
    ASSERT_TRUE(session.waitForText(jogStepsRow));
    session.type("M");
    ASSERT_TRUE(session.waitForText("Enter number of steps to move:"));
    session.type("250");
    session.press("Enter");
    ASSERT_TRUE(session.waitForRow(24, jogStepsRow + "         250"));
    session.press("Right");
    ASSERT_TRUE(session.waitForText("X axis motion, Jog:       0.25"));
    session.press("Escape");
}

// Mode 5: the operator reads every page to the last one, and is back at the menu.
void readInformation(TerminalSession& session)
{
    chooseMode(session, "5");
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(session.waitForText("Press [Any-Key] for next screen.")) << "page " << page;
        ASSERT_TRUE(session.waitForKeyWait());
        session.type(" ");
    }
    ASSERT_TRUE(session.waitForText("Press [Any-Key] to return to main menu."));
    session.type(" ");
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
}

// The adjust screen, looked at until its X row shows what `done` waits for; the job goes on each
// time the screen is left.
template <class Done>
void adjustUntil(TerminalSession& session, const std::string& plotting, Done done, const char* never)
{
    for (int look = 0; look < 20; ++look) {
        session.type("a");
        ASSERT_TRUE(session.waitForText("Press [Escape] to quit Adjust position"));
        const std::string x = session.row(17);
        ASSERT_EQ(x.rfind("X axis motion, Jog:", 0), 0u) << session.screen();
        session.press("Escape");
        ASSERT_TRUE(session.waitForRow(13, plotting));
        if (done(x)) return;
    }
    FAIL() << never;
}

// A Ctrl-X before the first step leaves the cutter at the home point, with no warning due: the
// job is looked at until the cutter has left.
void waitUntilTheCutterLeftHome(TerminalSession& session, const std::string& plotting)
{
    adjustUntil(
        session, plotting, [](const std::string& x) { return x.find("From home:          0 ") == std::string::npos; },
        "the cutter did not leave the home point");
}

// A Ctrl-X while the job still counts its file, or in its first steps, stops it before the tool
// has gone far: the job is looked at until the tool stands further than `inches` along X.
void waitUntilTheToolIsPast(TerminalSession& session, const std::string& plotting, double inches)
{
    adjustUntil(
        session, plotting,
        [inches](const std::string& x) {
            const std::size_t at = x.find("From home:");
            return at != std::string::npos && std::stod(x.substr(at + 10)) > inches;
        },
        "the tool did not get that far");
}

void leave(TerminalSession& session)
{
    chooseMode(session, "0");
    ASSERT_EQ(session.waitForExit(), 0);
}

// The smallest and largest X and Y the tool passed through.
struct Extent {
    long long minX, maxX, minY, maxY;
};
Extent pathExtent(const std::string& record)
{
    const std::vector<std::array<long long, 3>> path = recordedPath(compactedRecord(record));
    Extent e{0, 0, 0, 0};
    for (const std::array<long long, 3>& p : path) {
        e.minX = std::min(e.minX, p[0]);
        e.maxX = std::max(e.maxX, p[0]);
        e.minY = std::min(e.minY, p[1]);
        e.maxY = std::max(e.maxY, p[1]);
    }
    return e;
}

std::optional<long long> finalPosition(const std::string& record, const char* axis)
{
    return numberField(objectField(compactedRecord(record), "position"), axis);
}

std::string settingsLine(const std::string& settings, std::size_t line) { return crLfLines(settings).at(line - 1); }

TEST(WholeDayE2e, GravlinPlotsJogsAndKeepsItsScaleAcrossARestart)
{
    const std::string square = readFileBytes(std::string(EXAMPLES_DIR) + "/square.asc");
    const std::vector<std::pair<std::string, std::string>> drawings = {{"square.asc", square}, {"long.asc", longLine}};
    std::string settings;

    // First thing: the square from the command line, two inches a side at the corner 1, 1.
    {
        TerminalSession morning(GRAVLIN_SIM, {"square.asc"}, 80, 25, drawings);
        ASSERT_EQ(morning.waitForExit(), 0);
        const std::string record = morning.file("gravlin-sim.json");
        const Extent e = pathExtent(record);
        EXPECT_EQ(e.maxX, 3000);
        EXPECT_EQ(e.minY, -3000);
        for (const char* axis : {"x", "y", "z"}) EXPECT_EQ(finalPosition(record, axis), 0) << axis;
        settings = morning.file("GRAVLIN.CFG");
    }

    // The menu, and the scale set to 2 for a larger sheet.
    {
        TerminalSession setup(GRAVLIN_SIM, {}, 80, 25, {{"GRAVLIN.CFG", settings}});
        ASSERT_TRUE(setup.waitForText(e2e::menuPrompt));
        for (std::size_t i = 0; i < gravlinMenuItems.size(); ++i)
            EXPECT_EQ(setup.row(18 + static_cast<int>(i)), gravlinMenuItems[i]);
        setScale(setup, "1", "2", 9);
        leave(setup);
        settings = setup.file("GRAVLIN.CFG");
        EXPECT_EQ(settingsLine(settings, 267), " 2.0000000000E+00");
    }

    // After a restart: the scale is still 2; the square from the prompt and again from "=", a
    // long line stopped with Ctrl-X, the pen jogged right, the information read, and home time.
    TerminalSession day(GRAVLIN_SIM, {}, 80, 25, {{"GRAVLIN.CFG", settings}, drawings[0], drawings[1]});
    setScale(day, "2", "", 9);
    runFromPrompt(day, "square.asc", "");
    runFromPrompt(day, "=", "square.asc");
    answerFileName(day, "long.asc", "square.asc");
    const std::string plotting = "Now Plotting KARVELIN ASCII file: long.asc.";
    ASSERT_TRUE(day.waitForRow(13, plotting));
    waitUntilTheToolIsPast(day, plotting, 6.0);  // beyond the square
    day.type("\x18");
    // The box on the way home may come and go between two looks; the menu after it stays.
    ASSERT_TRUE(day.waitForText(e2e::menuPrompt));
    jogRight(day);
    readInformation(day);
    leave(day);

    const std::string record = day.file("gravlin-sim.json");
    const Extent e = pathExtent(record);
    EXPECT_EQ(e.minY, -6000) << "the square at twice its size";
    EXPECT_GT(e.maxX, 6000) << "the long line ran on past the square";
    EXPECT_EQ(finalPosition(record, "x"), 250) << "where the jog left the pen, after every job came home";
    EXPECT_EQ(finalPosition(record, "y"), 0);
    EXPECT_EQ(finalPosition(record, "z"), 0) << "the pen is up";
    const std::string kept = day.file("GRAVLIN.CFG");
    EXPECT_EQ(settingsLine(kept, 267), " 2.0000000000E+00");
    EXPECT_NE(kept.find("\r\nlong.asc\r\n"), std::string::npos) << "the last name asked for";
    EXPECT_NE(readFileBytes(day.directory() / "gravlin-sim.svg").find("<polyline"), std::string::npos);
}

TEST(WholeDayE2e, MolvekCutsJogsAndIsToldThereIsNoSafePathAfterCtrlX)
{
    const std::string pocket = readFileBytes(std::string(EXAMPLES_DIR) + "/pocket.asc");
    const std::vector<std::pair<std::string, std::string>> paths = {{"pocket.asc", pocket}, {"long.asc", longCut}};
    std::string settings;

    // First thing: the pocket from the command line, back at the start when it is done.
    {
        TerminalSession morning(MOLVEK_SIM, {"pocket.asc"}, 80, 25, paths);
        ASSERT_EQ(morning.waitForExit(), 0);
        const std::string record = morning.file("molvek-sim.json");
        EXPECT_EQ(pathExtent(record).minY, -1375);
        for (const char* axis : {"x", "y", "z"}) EXPECT_EQ(finalPosition(record, axis), 0) << axis;
        settings = morning.file("MOLVEK.CFG");
    }

    // The menu, and the scale set to one half for a smaller part.
    {
        TerminalSession setup(MOLVEK_SIM, {}, 80, 25, {{"MOLVEK.CFG", settings}});
        ASSERT_TRUE(setup.waitForText(e2e::menuPrompt));
        for (std::size_t i = 0; i < molvekMenuItems.size(); ++i)
            EXPECT_EQ(setup.row(18 + static_cast<int>(i)), molvekMenuItems[i]);
        setScale(setup, "1", "0.5", 10);
        leave(setup);
        settings = setup.file("MOLVEK.CFG");
        EXPECT_EQ(settingsLine(settings, 266), " 5.0000000000E-01");
    }

    // After a restart: the scale is still one half; the pocket from the prompt and from "=",
    // the cutter jogged right, the information read, then a long cut stopped with Ctrl-X.
    TerminalSession day(MOLVEK_SIM, {}, 80, 25, {{"MOLVEK.CFG", settings}, paths[0], paths[1]});
    setScale(day, "0.5", "", 10);
    runFromPrompt(day, "pocket.asc", "");
    runFromPrompt(day, "=", "pocket.asc");
    jogRight(day);
    readInformation(day);
    answerFileName(day, "long.asc", "pocket.asc");
    const std::string plotting = "Now 3D-CAM Plotting KARVELIN ASCII file: long.asc.";
    ASSERT_TRUE(day.waitForRow(13, plotting));
    waitUntilTheCutterLeftHome(day, plotting);
    day.type("\x18");
    ASSERT_TRUE(day.waitForText("No safe path to HOME, use mode 3 & 9 from main menu, press [Any-Key]."));
    day.type(" ");
    leave(day);

    const std::string record = day.file("molvek-sim.json");
    EXPECT_EQ(pathExtent(record).minY, -688) << "the pocket at half its size";
    const std::optional<long long> x = finalPosition(record, "x");
    ASSERT_TRUE(x.has_value());
    EXPECT_GT(*x, 250) << "the cutter stays on the long cut, which started where the jog left it";
    EXPECT_LT(*x, 1'000'000'000);
    EXPECT_EQ(finalPosition(record, "y"), 0);
    EXPECT_EQ(finalPosition(record, "z"), 0);
    const std::string kept = day.file("MOLVEK.CFG");
    EXPECT_EQ(settingsLine(kept, 266), " 5.0000000000E-01");
    EXPECT_NE(kept.find("\r\nlong.asc\r\n"), std::string::npos) << "the last name asked for";
}

}  // namespace
