// Whole plotter-file jobs on the simulated machine: strokes in units of 0.0001 inch, color
// records, and the records that end a job with a message instead of a stroke.
#include <cstdint>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "platform/platform.h"
#include "plot/plotter_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"

namespace {

// One fixture file and its expected outcome. The strokes are in motor steps, in drawing order, as
// strokes() reads them back.
struct JobCase {
    const char* file;
    std::vector<Stroke> drawn;
    const char* fault;  // the status line the job stops with, or nullptr
};

// One inch along X, 10000 file units at 1000 steps per inch. In the fault cases it shows that the
// record before the bad one was still drawn.
const Stroke firstStroke{0, 0, 1000, 0};

// 1000 steps per inch and scale 1: ten file units to a step.
const JobCase jobCases[] = {
    {"one_stroke.out", {{1000, 500, 1250, 500}}, nullptr},
    {"connected.out", {{0, 0, 0, 1000}}, nullptr},
    {"gap_same_step.out", {{0, 0, 1000, 1000}}, nullptr},
    {"gap_next_step.out", {firstStroke, {1001, 0, 1001, 1000}}, nullptr},
    {"empty.out", {}, nullptr},
    {"trailing_blank.out", {firstStroke}, nullptr},
    {"split_ctrl_z.out", {{0, 0, 2000, 0}}, nullptr},
    {"color_0.out", {{0, 0, 2000, 0}}, nullptr},
    {"cut_off.out", {firstStroke}, "Record 2 of the file is cut off at the end, press [Any-Key]."},
    {"not_a_number.out", {firstStroke}, "Record 2 of the file has an unreadable value, press [Any-Key]."},
    {"color_300.out", {firstStroke}, "Record 2 of the file sets a color outside 0-255, press [Any-Key]."},
    {"color_minus1.out", {firstStroke}, "Record 2 of the file sets a color outside 0-255, press [Any-Key]."},
    {"beyond_steps.out", {firstStroke}, "Record 2 of the file lies beyond the step range, press [Any-Key]."},
};

class PlotterFileTest : public PlotScenario {};

TEST_F(PlotterFileTest, JobsDrawTheirStrokesAndEndAtHomeWithTheToolUp)
{
    // Each pass starts a fresh system because strokes() counts from zero and needs a port record
    // that begins with the motors at home.
    for (const JobCase& c : jobCases) {
        SCOPED_TRACE(c.file);
        // A faulty file runs twice: once with no key scripted, to look at the screen while the
        // message stands, and once with a key, to see how the job ends.
        if (c.fault != nullptr) {
            // The message waits for a key with the tool off the work.
            startPlotScenario();
            // stopsAtKeyWait takes any standard exception for a key wait, so the row check after
            // it is what ties the stop to the expected message.
            EXPECT_TRUE(stopsAtKeyWait([&] { plotPlotterFile(plotFixture(c.file)); }));
            EXPECT_TRUE(rowHas(14, c.fault)) << screenText();
            EXPECT_EQ(motorXYZ()[2], 0);
        }
        startPlotScenario();
        // The key comes 1000 s of virtual time later, since a prompt discards keys pressed before
        // it is shown. A second wait would find no key and throw out of the test.
        if (c.fault != nullptr) pressKeysLater("k");
        plotPlotterFile(plotFixture(c.file));
        EXPECT_EQ(strokes(toolDownZ), c.drawn);
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
        EXPECT_FALSE(plotJob.toolIsDown);
        EXPECT_FALSE(plotJob.plotRunning);
        EXPECT_EQ(plotJob.lineColor, 0);
        EXPECT_EQ(keysLeft(), 0u);
    }
}

// A six-digit record number makes the messages longer than in the short fixtures, so this checks
// each wording against the width of the box.
TEST_F(PlotterFileTest, MessageOfALateRecordStaysInsideTheStatusBox)
{
    // Record 100000 of a long file, after strokes that stay at the origin.
    const std::string strokesBefore = [] {
        std::string s;
        // The loop stops at 99999 records, so the one appended for each case is number 100000.
        for (int i = 1; i < 100000; ++i) s += "0 0 0 0\r\n";
        return s;
    }();
    // The first case has a letter for a number, the second a color record (1E34) with color 300,
    // the third a coordinate of 1E12 units, and the fourth only three of its four values.
    const struct {
        const char* lastRecord;
        const char* message;
    } cases[] = {
        {"0 0 x 0\r\n", "Record 100000 of the file has an unreadable value, press [Any-Key]."},
        {"1E34 300 0 0\r\n", "Record 100000 of the file sets a color outside 0-255, press [Any-Key]."},
        {"1E12 0 0 0\r\n", "Record 100000 of the file lies beyond the step range, press [Any-Key]."},
        {"0 0 0", "Record 100000 of the file is cut off at the end, press [Any-Key]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastRecord);
        startPlotScenario();
        removeWaits();
        // startPlotScenario has just switched recording on. This test reads only the screen, so
        // the accesses of 100000 records need not be kept.
        portRecord().recordCalls = false;
        writeFileBytes("long.out", strokesBefore + c.lastRecord);
        EXPECT_TRUE(stopsAtKeyWait([] { plotPlotterFile("long.out"); }));
        EXPECT_TRUE(rowHas(14, c.message)) << screenText();
        EXPECT_TRUE(statusMessageInsideItsBox()) << screenText();
    }
}

// At scale 1 this file draws 1000, 500 to 1250, 500. Scale 2 doubles every value and Y stays
// positive, while rawSegment keeps the file's own units: 10000 units are 1000 steps unscaled and
// 2000 scaled.
TEST_F(PlotterFileTest, StrokeIsScaledWithoutNegatingYAndKeptRaw)
{
    machineConfig.plotScale = 2.0;
    plotPlotterFile(plotFixture("one_stroke.out"));
    EXPECT_EQ(strokes(toolDownZ), (std::vector<Stroke>{{2000, 1000, 2500, 1000}}));
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.startX, 10000);
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.startY, 5000);
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.endX, 12500);
    EXPECT_DOUBLE_EQ(plotJob.rawSegment.endY, 5000);
}

TEST_F(PlotterFileTest, RunScreenNamesThePlotterFile)
{
    InDirectory here(FIXTURES_DIR "/plot");
    plotPlotterFile("empty.out");
    // rfind with position 0 matches only at the start of the row, so comparing with 0 is a test
    // for the row's beginning.
    EXPECT_EQ(screenRow(13).rfind("Now Plotting KARVELIN plotter file: empty.out.", 0), 0u);
    EXPECT_TRUE(rowHas(24, "Press [Control] and [X] to Break and exit this command."));
}

TEST_F(PlotterFileTest, BlankOrMissingNameMovesNothing)
{
    // A name of blanks must return without a message, so the whole screen is compared with its
    // earlier state.
    const std::string before = screenText();
    plotPlotterFile("  ");
    EXPECT_EQ(screenText(), before);

    InDirectory here(FIXTURES_DIR "/plot");
    // The homing settings are switched on so that the zero step counts below cover homing as well
    // as plotting.
    machineConfig.autoHomeUp = 1;
    machineConfig.homeRotationX = 1;
    pressKeysLater("x");
    plotPlotterFile("no_such_plot.out");
    EXPECT_EQ(screenRow(13).rfind("File: no_such_plot.out, not found, press [Any-Key].", 0), 0u);
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(simMachine().stepsPlus, (std::array<int64_t, 4>{}));
    EXPECT_EQ(simMachine().stepsMinus, (std::array<int64_t, 4>{}));
}

// The times of the X step pulses made with the tool down while X went from just above `from` to
// `to`.
std::vector<uint64_t> drawingPulseTimes(int64_t from, int64_t to)
{
    std::vector<uint64_t> times;
    // Positions are counted from zero, so the record has to begin with the motors at home.
    int64_t x = 0, z = 0;
    uint8_t previous = 0;
    for (const PortAccess& a : portRecord().accesses) {
        if (a.isRead || a.address != simDataPort) continue;
        // Bit 2 steps Z and bit 6 gives its direction; X uses bits 0 and 4. Only a rising step bit
        // counts, so a line held high over several writes is one step.
        if ((a.value & 0x04) && !(previous & 0x04)) z += (a.value & 0x40) ? -1 : 1;
        if ((a.value & 0x01) && !(previous & 0x01)) {
            x += (a.value & 0x10) ? -1 : 1;
            // The range leaves out `from` and includes `to`: 1000 to 1250 gives the 250 pulses
            // that end at 1001 up to 1250. The Z test drops travel with the tool up.
            if (z == toolDownZ && x > from && x <= to) times.push_back(a.microseconds);
        }
        previous = a.value;
    }
    return times;
}

uint64_t shortestInterval(const std::vector<uint64_t>& times)
{
    // With fewer than two times this value is returned unchanged and passes any lower bound, so
    // callers should establish separately that the pulses exist.
    uint64_t shortest = UINT64_MAX;
    for (std::size_t i = 1; i < times.size(); ++i) shortest = std::min(shortest, times[i] - times[i - 1]);
    return shortest;
}

// color_3.out: a stroke before any color record (color 1), then 1E34 3 0 0 and two strokes.
TEST_F(PlotterFileTest, ColorRecordGivesTheStrokesAfterItItsFeedAuxAndPause)
{
    removeWaits();
    machineConfig.feedDelayUs[3] = 1000;
    machineConfig.pauseColor = 3;
    machineConfig.auxLines[0].onColor = 3;  // aux A, idle low
    pressKeysLater("\r\r");                 // one pause before each color 3 stroke
    EXPECT_FALSE(stopsAtKeyWait([] { plotPlotterFile(plotFixture("color_3.out")); }));
    EXPECT_EQ(keysLeft(), 0u);
    // The color 3 stroke from 1000 to 1250 continues the color 1 stroke without a lift, so both
    // read back as one stroke.
    EXPECT_EQ(strokes(toolDownZ), (std::vector<Stroke>{{0, 0, 1250, 0}, {2000, 0, 2250, 0}}));

    EXPECT_LT(shortestInterval(drawingPulseTimes(0, 1000)), 1000u);
    EXPECT_GE(shortestInterval(drawingPulseTimes(1000, 1250)), 1000u);
    EXPECT_GE(shortestInterval(drawingPulseTimes(2000, 2250)), 1000u);

    // Aux A went high for the color 3 strokes only: not before the first pulse of the second.
    const std::vector<AuxChange>& a = simMachine().aux[0];
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.front().level, 1);
    EXPECT_GT(a.front().microseconds, drawingPulseTimes(0, 1000).back());
    EXPECT_LE(a.front().microseconds, drawingPulseTimes(1000, 1250).front());
}

TEST_F(PlotterFileTest, CtrlXEndsTheJobInTheStrokeInProgress)
{
    removeWaits();
    machineConfig.feedDelayUs[1] = 1000;
    // The time is absolute virtual time. At 1000 us a step, 300 ms allows about 300 of the first
    // segment's 1000 steps, so the key falls inside that segment.
    pressKey(keyCtrlX, 300'000);
    plotPlotterFile(plotFixture("connected.out"));
    const std::vector<Stroke> drawn = strokes(toolDownZ);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_GT(drawn[0].x1, 0);
    EXPECT_LT(drawn[0].x1, 1000);
    EXPECT_EQ(drawn[0].y1, 0);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
    // The request must be cleared by the time the job returns, although it was what ended the
    // drawing.
    EXPECT_FALSE(plotJob.abortRequested);
}

}  // namespace
