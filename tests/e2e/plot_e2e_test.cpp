// A new user's first run: the simulator plots an example drawing from the command line and exits,
// leaving its record and picture behind.
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/drawing_records.h"
#include "tests/support/file_bytes.h"
#include "tests/support/path_distance.h"
#include "tests/support/sim_record.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_session.h"

namespace {

// Runs the simulator in a terminal session, waits for exit status 0 and judges the motion from the
// record left behind. Most evidence is of two kinds: the final position, which must be zero, and
// the step counts, which show whether the motors moved. Where keys are typed, the test first waits
// for the text that asks for them, so a key cannot arrive before its prompt. Settings travel from
// one session to the next as file contents handed to the new session.
TEST(PlotE2e, ExampleDrawingsArePlottedFromTheCommandLine)
{
    for (const char* example : {"square.asc", "star.asc", "strokes.asc"}) {
        SCOPED_TRACE(example);
        const std::string drawing = std::string(EXAMPLES_DIR) + "/" + example;
        e2e::TerminalSession session(GRAVLIN_SIM, {drawing});
        ASSERT_EQ(session.waitForExit(), 0);

        // The C axis is judged by this position alone, because the recorded path holds X, Y and Z
        // only.
        const std::string record = compactedRecord(readFileBytes(session.directory() / "gravlin-sim.json"));
        const std::string position = objectField(record, "position");
        for (const char* axis : {"x", "y", "z", "c"}) EXPECT_EQ(numberField(position, axis), 0) << axis;
        const std::vector<std::array<long long, 3>> path = recordedPath(record);
        // Starting at the origin, going somewhere and coming back takes at least three vertices.
        ASSERT_GE(path.size(), 3u);
        EXPECT_EQ(path.front(), (std::array<long long, 3>{0, 0, 0}));
        std::vector<std::array<double, 3>> corners = drawingCorners(drawing);
        ASSERT_FALSE(corners.empty());
        // The path and the drawing's corners seen from above.
        std::vector<std::array<long long, 3>> pathXY = path;
        // With Z set to zero on both sides, a corner matches wherever the tool passes over it,
        // whatever its height. The check runs one way: corners must lie near the path, while the
        // path may also go elsewhere, as it does when travelling.
        for (std::array<long long, 3>& vertex : pathXY) vertex[2] = 0;
        for (std::array<double, 3>& corner : corners) corner[2] = 0;
        for (const std::array<double, 3>& corner : corners)
            EXPECT_LE(distanceToPath(pathXY, corner), 2.0) << corner[0] << ", " << corner[1];

        const std::string svg = readFileBytes(session.directory() / "gravlin-sim.svg");
        EXPECT_NE(svg.find("<polyline"), std::string::npos);
    }
}

// All the motor steps the record counts.
long long recordedSteps(const std::string& json)
{
    // A finished job stands at zero again, so the position cannot tell a plotted drawing from an
    // empty one. The sum over the counts of the "steps" object can: it stays 0 only if nothing
    // moved.
    long long total = 0;
    for (long long count : wholeNumbersIn(objectField(compactedRecord(json), "steps"))) total += count;
    return total;
}

// The name makes a round trip: typed at the prompt, written to the settings file, then recalled
// with "=" by a new session that gets that file.
TEST(PlotE2e, ANameOutsideAsciiPlotsFromThePromptAndFromEqualsAfterARestart)
{
    const std::string drawing = readFileBytes(std::string(EXAMPLES_DIR) + "/square.asc");
    std::string settings;
    {
        e2e::TerminalSession first(GRAVLIN_SIM, {}, 80, 25, {{"café.asc", drawing}});
        ASSERT_TRUE(first.waitForText(e2e::menuPrompt));
        first.type("1");
        ASSERT_TRUE(first.waitForText("Enter filename to plot:"));
        first.type("café.asc");
        // Waiting for the complete row before Enter shows that the accented letter arrived and is
        // displayed as one character.
        ASSERT_TRUE(first.waitForRow(13, "Enter filename to plot: café.asc"));
        first.press("Enter");
        ASSERT_TRUE(first.waitForText(e2e::menuPrompt));
        first.type("0");
        ASSERT_EQ(first.waitForExit(), 0);
        EXPECT_GT(recordedSteps(first.file("gravlin-sim.json")), 0) << first.file("gravlin-sim.json");
        settings = first.file("GRAVLIN.CFG");
        // The line breaks on both sides make the name match as a whole line, not as part of a
        // longer one.
        EXPECT_NE(settings.find("\r\ncafé.asc\r\n"), std::string::npos) << "saved as typed";
    }
    // The drawing is supplied again along with the settings, since "=" recalls a name and not the
    // contents.
    e2e::TerminalSession second(GRAVLIN_SIM, {}, 80, 25, {{"café.asc", drawing}, {"GRAVLIN.CFG", settings}});
    ASSERT_TRUE(second.waitForText(e2e::menuPrompt));
    second.type("1");
    ASSERT_TRUE(second.waitForRow(17, "The last filename used is: café.asc."));
    second.type("=");
    second.press("Enter");
    ASSERT_TRUE(second.waitForText(e2e::menuPrompt));
    second.type("0");
    ASSERT_EQ(second.waitForExit(), 0);
    EXPECT_GT(recordedSteps(second.file("gravlin-sim.json")), 0) << second.file("gravlin-sim.json");
}

TEST(PlotE2e, ATypedNameTheScreenCannotShowOpensThatFileAndNoOther)
{
    // The name with its character dropped, or with a look-alike the screen has, names an empty
    // drawing; only the name as typed draws.
    const std::string drawing = readFileBytes(std::string(EXAMPLES_DIR) + "/square.asc");
    // Per case: the name typed, how the prompt row displays it, and the decoy file that a
    // converted name would open.
    const struct {
        const char* typed;
        const char* shown;
        const char* other;
    } cases[] = {
        {"€uro.asc", "?uro.asc", "uro.asc"},
        {"μm.asc", "µm.asc", "µm.asc"},  // Greek mu typed; the micro sign names the other file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The decoy holds a header and no records, so opening it by mistake would leave the step
        // count at 0 and fail the check below.
        e2e::TerminalSession session(GRAVLIN_SIM, {}, 80, 25, {{c.typed, drawing}, {c.other, "header\r\n"}});
        ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
        session.type("1");
        ASSERT_TRUE(session.waitForText("Enter filename to plot:"));
        session.type(c.typed);
        ASSERT_TRUE(session.waitForRow(13, std::string("Enter filename to plot: ") + c.shown));
        session.press("Enter");
        ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
        session.type("0");
        ASSERT_EQ(session.waitForExit(), 0);
        EXPECT_GT(recordedSteps(session.file("gravlin-sim.json")), 0) << session.file("gravlin-sim.json");
        // The settings must keep the typed name, not the displayed one: "?uro.asc" here would lose
        // the file at the next start.
        EXPECT_NE(session.file("GRAVLIN.CFG").find(std::string("\r\n") + c.typed + "\r\n"), std::string::npos);
    }
}

TEST(PlotE2e, CtrlXWhileALongFileIsReadEndsTheJobAtOnceAndTheToolGoesAllTheWayHome)
{
    // One line, then sixteen gigabytes of nothing (sparse): over a minute of reading.
    const TemporaryDirectory scratch("long_read");
    const std::filesystem::path drawing = scratch.path() / "padded.asc";
    // The single record ends at X 4, Y 3, so the tool is well away from home when the job is
    // broken off.
    writeFileBytes(drawing, "header\r\n2 3 0 4 3 0 1 0 0 0\r\n");
    // 16 shifted left by 30 is 2 to the power 34, too large for a 32-bit int, hence the wide type.
    std::filesystem::resize_file(drawing, std::uintmax_t{16} << 30);
    e2e::TerminalSession session(GRAVLIN_SIM, {drawing.string()});
    ASSERT_TRUE(session.waitForText("Now Plotting KARVELIN ASCII file: "));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the line is drawn by now
    session.press("C-x");
    // Ten seconds is far less than reading the padding takes, so an exit within it shows that the
    // reading was abandoned.
    ASSERT_EQ(session.waitForExit(std::chrono::seconds(10)), 0) << session.screen();
    const std::string position = objectField(compactedRecord(session.file("gravlin-sim.json")), "position");
    for (const char* axis : {"x", "y", "z"}) EXPECT_EQ(numberField(position, axis), 0) << axis << " " << position;
}

TEST(PlotE2e, AFifoOrAnotherDeviceAsTheDrawingIsRefusedOnTheScreen)
{
    const TemporaryDirectory scratch("special");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang
    // instead of bringing up the message.
    ASSERT_EQ(::mkfifo((scratch.path() / "pipe.asc").c_str(), 0600), 0);
    for (const std::string name : {"pipe.asc", "/dev/zero"}) {
        // The scratch directory is passed as the last argument because the relative name
        // "pipe.asc" has to be found there; the record is read back from it too.
        e2e::TerminalSession session(GRAVLIN_SIM, {name}, 80, 25, {}, "", false, scratch.path());
        ASSERT_TRUE(session.waitForRow(13, "File: " + name + ", is not a file or a DOS device, press [Any-Key]."));
        session.press("Enter");
        ASSERT_EQ(session.waitForExit(), 0) << session.screen();
        EXPECT_EQ(recordedSteps(readFileBytes(scratch.path() / "gravlin-sim.json")), 0);
    }
}

}  // namespace
