// Whole drawing-file jobs on the simulated machine: what is drawn, what is skipped, where it ends.
#include <filesystem>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/line_colors.h"
#include "motion/tool_moves.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "plot/drawing_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"

namespace {

// Runs whole drawing files through plotDrawingFile and judges each job by what it leaves behind:
// the strokes cut at toolDownZ, the motor positions, the screen rows and the keys still unread.
// Keys are scripted before the call, since the job runs to its end inside it, and they are either
// left for the next prompt or set to a virtual time. Tests that run several jobs call
// startPlotScenario before each further one and change machineConfig only after that call. The
// long-file tests at the end build their own input and read the port record to time a Ctrl-X.
struct JobCase {
    const char* file;
    // Strokes are in motor steps with Y negated: at 1000 steps per inch, a line from file point
    // (1.5, 2) to (3.25, -0.5) is {1500, -2000, 3250, 500}.
    std::vector<Stroke> drawn;
};

const Stroke firstLine{1000, 0, 2000, 0};
const Stroke lastLine{2000, 1000, 1000, 1000};

// Where both lines are expected, whatever stands between them must not end the job; firstLine
// alone means that reading stopped before the last line.
const JobCase jobCases[] = {
    {"one_record.asc", {{1500, -2000, 3250, 500}}},
    {"header_only.asc", {}},
    {"color0_middle.asc", {firstLine}},
    {"color_minus1.asc", {firstLine, lastLine}},
    {"color_0_3.asc", {firstLine, lastLine}},  // rounds to 0, but only an exact 0 ends the file
    {"split_record.asc", {firstLine, lastLine}},
    {"lf_only.asc", {{1000, 0, 2000, 1000}}},  // two connected lines, drawn without a lift
    {"ctrl_z.asc", {firstLine}},
    {"color_300.asc", {firstLine, lastLine}},
};

class DrawingFileTest : public PlotScenario {};

TEST_F(DrawingFileTest, JobsDrawTheirRecordsAndEndAtHomeWithTheToolUp)
{
    for (const JobCase& c : jobCases) {
        SCOPED_TRACE(c.file);
        // strokes() reads the whole port record, so without a fresh scenario the previous file's
        // lines would count here too.
        startPlotScenario();
        plotDrawingFile(plotFixture(c.file));
        EXPECT_EQ(strokes(toolDownZ), c.drawn);
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
        // The program's own counters are checked beside the simulated motors, because a step
        // missed in one of them would show only as a difference.
        EXPECT_EQ(positionCounters.x, 0);
        EXPECT_EQ(positionCounters.y, 0);
        EXPECT_FALSE(plotJob.toolIsDown);
        EXPECT_FALSE(plotJob.plotRunning);
        EXPECT_EQ(keysLeft(), 0u);
    }
}

// Each case runs twice: first with no key, to freeze the job at its message, then with one key, to
// see it finish.
TEST_F(DrawingFileTest, ARecordThatCannotBeCarriedOutIsNamedAndTheToolGoesHomeAfterAKey)
{
    const struct {
        const char* file;
        // 1E99 makes a sound record fail: its start at 1.5 inches becomes 1.5E99 steps, far beyond
        // a 32-bit step count.
        double stepsPerInchX;
        std::vector<Stroke> drawn;
        // X 2000 is the end of firstLine and Z 0 the lifted tool; a job that fails on record 1 has
        // not moved at all.
        std::array<int64_t, 3> waitsAt;
        const char* message;
    } cases[] = {
        // The tool is lifted before the message, so it does not rest on the work meanwhile.
        {"beyond_steps.asc", 1000, {firstLine}, {2000, 0, 0},
         "Record 2 of the file lies beyond the step range, press [Any-Key]."},
        {"not_a_number.asc", 1000, {firstLine}, {2000, 0, 0},
         "Record 2 of the file has an unreadable value, press [Any-Key]."},
        {"one_record.asc", 1E99, {}, {0, 0, 0}, "Record 1 of the file lies beyond the step range, press [Any-Key]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        startPlotScenario();
        machineConfig.stepsPerInchX = c.stepsPerInchX;
        // Without a key the job stands at the message, the tool not yet home.
        EXPECT_TRUE(stopsAtKeyWait([&] { plotDrawingFile(plotFixture(c.file)); }));
        EXPECT_TRUE(rowHas(14, c.message)) << screenText();
        EXPECT_EQ(strokes(toolDownZ), c.drawn);
        EXPECT_EQ(motorXYZ(), c.waitsAt);

        // The first pass was cut off in mid-job, so the second needs a new scenario, and then its
        // scale set again.
        startPlotScenario();
        machineConfig.stepsPerInchX = c.stepsPerInchX;
        pressKeysLater("x");
        plotDrawingFile(plotFixture(c.file));
        EXPECT_EQ(keysLeft(), 0u);
        // The same strokes as before the key: going on from the message draws nothing more.
        EXPECT_EQ(strokes(toolDownZ), c.drawn);
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
        EXPECT_FALSE(rowHas(14, "Record "));
    }
}

TEST_F(DrawingFileTest, RecordIsScaledWithYNegatedAndKeptRaw)
{
    machineConfig.plotScale = 2.0;
    plotDrawingFile(plotFixture("one_record.asc"));
    // X runs from 1.5 * 2 * 1000 = 3000 to 3.25 * 2 * 1000 = 6500, and Y is scaled the same way.
    EXPECT_EQ(strokes(toolDownZ), (std::vector<Stroke>{{3000, -4000, 6500, 1000}}));
    // The raw segment stays in file units without plotScale, though its Y is already negated.
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.startX, 1.5);
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.startY, -2.0);
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.endX, 3.25);
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.endY, 0.5);
}

TEST_F(DrawingFileTest, RunScreenNamesTheFileAboveTheHelpLines)
{
    InDirectory here(FIXTURES_DIR "/plot");
    plotDrawingFile("header_only.asc");
    // rfind with position 0 matches only at the start of the row, so this is a starts-with test.
    EXPECT_EQ(screenRow(13).rfind("Now Plotting KARVELIN ASCII file: header_only.asc.", 0), 0u);
    EXPECT_TRUE(rowHas(23, "Press [P] to pause, [Any-Key] to restart.  Press [A] to adjust tool position."));
    EXPECT_TRUE(rowHas(24, "Press [Control] and [X] to Break and exit this command."));
    EXPECT_TRUE(rowHas(25, "To stop motor drive current in an emergency, turn off the motor power supply."));
}

TEST_F(DrawingFileTest, ANameOutsideAsciiOpensAndShowsAsWritten)
{
    const TemporaryDirectory directory("drawing_name");
    ASSERT_FALSE(directory.path().empty());
    std::filesystem::copy_file(plotFixture("one_record.asc"), directory.path() / "café.asc");
    {
        InDirectory here(directory.path());
        plotDrawingFile("café.asc");
    }
    // The screen holds code page 437, where é is one byte instead of the two of UTF-8, so the
    // expected text is converted first.
    EXPECT_EQ(screenRow(13).rfind(cp437FromUtf8("Now Plotting KARVELIN ASCII file: café.asc."), 0), 0u);
    EXPECT_EQ(strokes(toolDownZ), (std::vector<Stroke>{{1500, -2000, 3250, 500}}));
}

TEST_F(DrawingFileTest, BlankNameDoesNothingAtAll)
{
    const std::string before = screenText();
    plotDrawingFile("   ");
    plotDrawingFile("");
    EXPECT_EQ(screenText(), before);
    // Stricter than no motion: not one byte may reach the data port, not even to reset the
    // outputs.
    EXPECT_EQ(simMachine().dataWrites, 0u);
}

TEST_F(DrawingFileTest, MissingFileIsReportedAndNothingMoves)
{
    InDirectory here(FIXTURES_DIR "/plot");
    // Homing is switched on so that steps would show up if it ran before the file was found
    // missing.
    machineConfig.autoHomeUp = 1;
    machineConfig.homeRotationX = 1;
    pressKeysLater("x");
    plotDrawingFile("no_such_drawing.asc");
    EXPECT_EQ(screenRow(13).rfind("File: no_such_drawing.asc, not found, press [Any-Key].", 0), 0u);
    EXPECT_EQ(keysLeft(), 0u);
    // Both directions are compared, since a move out and back would cancel in the position alone.
    EXPECT_EQ(simMachine().stepsPlus, (std::array<int64_t, 4>{}));
    EXPECT_EQ(simMachine().stepsMinus, (std::array<int64_t, 4>{}));
}

TEST_F(DrawingFileTest, AutoHomeUpTakesTheSwitchPointAsHome)
{
    // The X switch of the simulated machine closes 500 steps below power-on.
    struct Case {
        uint8_t autoHomeUp;
        int64_t homeX;
    };
    for (const Case c : {Case{2, 0}, Case{1, -500}}) {
        SCOPED_TRACE(static_cast<int>(c.autoHomeUp));
        startPlotScenario();
        machineConfig.autoHomeUp = c.autoHomeUp;
        // Set in both cases, so autoHomeUp alone decides: with 2 the X motor stays at its start,
        // with 1 it homes to -500.
        machineConfig.homeRotationX = 1;
        plotDrawingFile(plotFixture("one_record.asc"));
        // The drawing shifts with the home point: from -500 the line runs from X 1000 to 2750.
        EXPECT_EQ(strokes(toolDownZ),
                  (std::vector<Stroke>{{c.homeX + 1500, -2000, c.homeX + 3250, 500}}));
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{c.homeX, 0, 0}));
    }
}

TEST_F(DrawingFileTest, CtrlXDuringAutoHomeUpOnlyStopsTheHoming)
{
    machineConfig.autoHomeUp = 1;
    machineConfig.homeRotationX = 1;
    pressKey(keyCtrlX, 500'000);  // while X still approaches its switch
    plotDrawingFile(plotFixture("one_record.asc"));
    // Read after the whole job, which ends at its home point, so this is also where the homing was
    // cut short.
    const int64_t stoppedAt = motorXYZ()[0];
    EXPECT_LT(stoppedAt, 0);
    EXPECT_GT(stoppedAt, -500);
    EXPECT_EQ(strokes(toolDownZ), (std::vector<Stroke>{{stoppedAt + 1500, -2000, stoppedAt + 3250, 500}}));
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{stoppedAt, 0, 0}));
    // The key must not linger as an abort, or the drawing would not have been plotted.
    EXPECT_FALSE(plotJob.abortRequested);
}

// The virtual time of the last step made with the tool down.
uint64_t lastDrawingStepTime()
{
    std::array<int64_t, 3> at{};
    uint8_t previous = 0;
    uint64_t last = 0;
    for (const PortAccess& a : portRecord().accesses) {
        // Only writes to the data port may update previous; other accesses would spoil the edge
        // test below.
        if (a.isRead || a.address != simDataPort) continue;
        for (int axis = 0; axis < 3; ++axis) {
            const uint8_t stepBit = static_cast<uint8_t>(1 << axis);
            // A step counts on the rising edge only, so a line held high over several writes is
            // one step.
            if (!(a.value & stepBit) || (previous & stepBit)) continue;
            // The direction bit lies four above the step bit, as 0x40 for the 0x04 of Z, and high
            // means minus.
            at[axis] += (a.value & (stepBit << 4)) ? -1 : 1;
            // Z's own steps are left out, so lowering the tool does not count as drawing; the
            // result stays 0 if nothing was cut.
            if (axis < 2 && at[2] == toolDownZ) last = a.microseconds;
        }
        previous = a.value;
    }
    return last;
}

// One line, then more records of a color that draws nothing than the count keeps for the job,
// then megabytes of nothing: the job reads the file itself after the count.
std::filesystem::path writeLongDrawing(const std::filesystem::path& folder, int undrawnRecords)
{
    const std::filesystem::path drawing = folder / "padded.asc";
    std::string text = "header\r\n1 0 0 2 0 0 1 0 0 0\r\n";
    for (int i = 0; i < undrawnRecords; ++i) text += "0 0 0 0 0 0 -1 0 0 0\r\n";
    writeFileBytes(drawing, text);
    // Growing the file fills it with zero bytes, here 8 * 1048576 of them, without building them
    // in memory.
    std::filesystem::resize_file(drawing, std::filesystem::file_size(drawing) + (std::uintmax_t{8} << 20));
    return drawing;
}

void expectAbortWentAllTheWayHome(const std::vector<Stroke>& drawn)
{
    EXPECT_EQ(strokes(toolDownZ), drawn);
    EXPECT_EQ(keysLeft(), 0u);
    // The abort text separates an aborted job from one that simply finished, which would also end
    // at home.
    EXPECT_NE(screenText().find("Working: Doing Abort, going to home point."), std::string::npos) << screenText();
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0})) << "the Ctrl-X was the abort, not a stop of the way home";
    EXPECT_FALSE(plotJob.toolIsDown);
}

TEST_F(DrawingFileTest, CtrlXWhileTheRestOfALongFileIsReadAbortsAndTheToolStillGoesAllTheWayHome)
{
    const TemporaryDirectory scratch("long_read");
    ASSERT_FALSE(scratch.path().empty());
    const std::filesystem::path drawing = writeLongDrawing(scratch.path(), 70000);

    // A Ctrl-X just after the line's last step comes while the job reads on.
    plotDrawingFile(drawing.string());
    // The first, undisturbed run supplies the time; the second repeats the same job, so its line
    // ends at the same virtual moment.
    const uint64_t lineDone = lastDrawingStepTime();
    // A time of 0 would put the key at microsecond 1, during the count instead of after the line.
    ASSERT_GT(lineDone, 0u);
    startPlotScenario();
    pressKey(keyCtrlX, lineDone + 1);
    plotDrawingFile(drawing.string());
    expectAbortWentAllTheWayHome({firstLine});
}

TEST_F(DrawingFileTest, CtrlXWhileTheFileIsCountedAbortsBeforeTheFirstStep)
{
    const TemporaryDirectory scratch("long_count");
    ASSERT_FALSE(scratch.path().empty());
    // No undrawn records are needed here, as the padding alone keeps the count busy.
    const std::filesystem::path drawing = writeLongDrawing(scratch.path(), 0);

    startPlotScenario();
    pressKey(keyCtrlX, 1);
    plotDrawingFile(drawing.string());
    // No stroke is expected, although the file's first record is a line that would be drawn.
    expectAbortWentAllTheWayHome({});
}

}  // namespace
