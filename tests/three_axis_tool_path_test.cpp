// MOLVEK's tool-path jobs on the simulated machine: scaling, connected and unconnected segments,
// the abort and the faults that leave the cutter where it stopped, the return home.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/step_generator.h"
#include "motion/homing.h"
#include "platform/platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/motion_records.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/run_to_exit.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"
#include "threeaxis/tool_path_file.h"
#include "ui/main_menu.h"
#include "ui/operator_keys.h"

namespace {

using Steps = std::array<int32_t, 3>;

std::string toolPathFixture(const std::string& name)
{
    return std::string(FIXTURES_DIR) + "/threeaxis/" + name;
}

Steps counters()
{
    const PositionCounters& c = positionCounters;
    return {c.x, c.y, c.z};
}

const char* const noSafePath = "No safe path to HOME, use mode 3 & 9 from main menu, press [Any-Key].";

// A run of steps made at one feed table entry, and the counters where it began.
struct FeedRun {
    int16_t feedColor;
    Steps from;
    bool operator==(const FeedRun&) const = default;
};

std::vector<FeedRun> feedRuns;

// Stands in for the operator key check while a key is left waiting, so the step generator asks
// it before every step: it notes the feed entry in use and lets the step go out. The reading of
// the file asks it too, with no step after it: a run that made no step is dropped.
bool noteFeedRun()
{
    if (!feedRuns.empty() && feedRuns.back().feedColor == plotJob.feedColor) return false;
    if (!feedRuns.empty() && feedRuns.back().from == counters()) feedRuns.pop_back();
    if (feedRuns.empty() || feedRuns.back().feedColor != plotJob.feedColor)
        feedRuns.push_back({plotJob.feedColor, counters()});
    return false;
}

class ToolPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startPlotScenario(molvekIdentity);
        removeWaits();
    }

    // Runs the job with every step's feed entry noted.
    static std::vector<FeedRun> runNotingFeeds(const std::string& fixture)
    {
        feedRuns.clear();
        operatorKeyCheck = noteFeedRun;
        pressKey('k');
        plotToolPathFile(toolPathFixture(fixture));
        operatorKeyCheck = checkOperatorKeys;
        return feedRuns;
    }
};

TEST_F(ToolPathTest, RecordIsScaledInThreeAxesAndReachedByATravelAtFeedZero)
{
    const std::vector<FeedRun> runs = runNotingFeeds("scaled_record.asc");
    EXPECT_EQ(runs, (std::vector<FeedRun>{{0, {0, 0, 0}}, {2, {1000, -2000, -250}}, {0, {1000, -3000, -250}}}));
    EXPECT_EQ(counters(), (Steps{0, 0, 0}));
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
    EXPECT_FALSE(plotJob.plotRunning);
    // Color 2 switches output A; the job leaves resetting it to the menu.
    ASSERT_FALSE(simMachine().aux[auxA].empty());
    EXPECT_EQ(simMachine().aux[auxA].back().level, 1);
}

TEST_F(ToolPathTest, SegmentOneZStepAwayIsReachedByAShortTravel)
{
    const std::vector<FeedRun> runs = runNotingFeeds("z_step_apart.asc");
    EXPECT_EQ(runs, (std::vector<FeedRun>{
                        {1, {0, 0, 0}}, {0, {1000, 0, 0}}, {1, {1000, 0, -1}}, {0, {2000, 0, -1}}}));
}

TEST_F(ToolPathTest, ReversalOfAllThreeAxesTakesUpXThenYThenZ)
{
    machineConfig.backlashX = 0.002;
    machineConfig.backlashY = 0.003;
    machineConfig.backlashZ = 0.001;
    plotToolPathFile(toolPathFixture("reversal.asc"));
    constexpr int X = 1, Y = 2, Z = 4;
    const std::vector<int> takeUps{0, X, X, 0, Y, Y, Y, 0, Z};
    const std::vector<int> calls = stepCalls();
    // Once for the first move after the reset, once where the second segment turns back; the
    // way home goes on in the same directions.
    int found = 0;
    for (auto at = calls.begin(); (at = std::search(at, calls.end(), takeUps.begin(), takeUps.end())) != calls.end();
         ++at)
        ++found;
    EXPECT_EQ(found, 2);
    EXPECT_EQ(counters(), (Steps{0, 0, 0}));
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
}

TEST_F(ToolPathTest, AbortDuringTheTravelStartsNoCutAndLeavesTheCutterThere)
{
    machineConfig.feedDelayUs[0] = 1000;  // the 5000-step travel takes 5 s
    pressKey(keyCtrlX, 2'500'000);
    EXPECT_TRUE(stopsAtKeyWait([] { plotToolPathFile(toolPathFixture("travel_then_cut.asc")); }));
    EXPECT_TRUE(rowHas(14, noSafePath));
    const std::array<int64_t, 3> stopped = motorXYZ();
    EXPECT_GT(stopped[0], 2000);
    EXPECT_LT(stopped[0], 3000);
    EXPECT_EQ(stopped[1], 0) << "the cut along Y never began";
    EXPECT_EQ(counters(), (Steps{static_cast<int32_t>(stopped[0]), 0, 0}));
    EXPECT_EQ(positionCounters.lastTargetX, 0) << "the travel did not complete";

    // After the key nothing moves: there is no way home that is known to be safe.
    startPlotScenario(molvekIdentity);
    removeWaits();
    machineConfig.feedDelayUs[0] = 1000;
    pressKey(keyCtrlX, 2'500'000);
    pressKeysLater("k");
    plotToolPathFile(toolPathFixture("travel_then_cut.asc"));
    EXPECT_EQ(motorXYZ(), stopped);
    EXPECT_FALSE(plotJob.plotRunning);
    EXPECT_EQ(keysLeft(), 0u);
}

TEST_F(ToolPathTest, RecordThatCannotBeCutIsNamedAndTheCutterStaysWhereThePathStopped)
{
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"not_a_number.asc", "Record 2 of the file has an unreadable value, press [Any-Key]."},
        {"color_300.asc", "Record 2 of the file has color 300, above 255, press [Any-Key]."},
        {"z_beyond_steps.asc", "Record 2 of the file lies beyond the step range, press [Any-Key]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        startPlotScenario(molvekIdentity);
        removeWaits();
        EXPECT_TRUE(stopsAtKeyWait([&] { plotToolPathFile(toolPathFixture(c.file)); }));
        EXPECT_TRUE(rowHas(14, c.message)) << screenText();

        startPlotScenario(molvekIdentity);
        removeWaits();
        pressKeysLater("k");
        EXPECT_TRUE(stopsAtKeyWait([&] { plotToolPathFile(toolPathFixture(c.file)); }));
        EXPECT_TRUE(rowHas(14, noSafePath)) << screenText();
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{1000, 0, -100})) << "only record 1 was cut";
    }
}

// A job that stops before the cutter has left the home point has nothing to warn about: after
// the record's own message it simply ends, with no word of a way home.
TEST_F(ToolPathTest, FaultBeforeTheCutterLeftHomeSaysOnlyWhatIsTrue)
{
    const struct {
        const char* records;
        const char* message;
    } cases[] = {
        {"0 0 0 1 0 x 1 0 0 0\r\n", "Record 1 of the file has an unreadable value, press [Any-Key]."},
        {"0 0 0 1 0 0 300 0 0 0\r\n", "Record 1 of the file has color 300, above 255, press [Any-Key]."},
        {"0 0 0 0 0 0 -1 0 0 0\r\n0 0 0 1 0 9e9 1 0 0 0\r\n",
         "Record 2 of the file lies beyond the step range, press [Any-Key]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        startPlotScenario(molvekIdentity);
        removeWaits();
        writeFileBytes("first.asc", std::string("header\r\n") + c.records);
        EXPECT_TRUE(stopsAtKeyWait([] { plotToolPathFile("first.asc"); }));
        EXPECT_TRUE(rowHas(14, c.message)) << screenText();

        startPlotScenario(molvekIdentity);
        removeWaits();
        pressKeysLater("k");
        EXPECT_FALSE(stopsAtKeyWait([] { plotToolPathFile("first.asc"); })) << screenText();
        EXPECT_EQ(screenText().find("No safe path"), std::string::npos) << screenText();
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
        EXPECT_EQ(counters(), (Steps{0, 0, 0}));
        EXPECT_FALSE(plotJob.plotRunning);
    }
}

TEST_F(ToolPathTest, MessageOfALateRecordStaysInsideTheStatusBox)
{
    // Record 100000, after records that are skipped.
    std::string path = "header\r\n";
    for (int i = 1; i < 100000; ++i) path += "0 0 0 0 0 0 -1 0 0 0\r\n";
    writeFileBytes("long.asc", path + "0 0 0 1 0 0 32767 0 0 0\r\n");
    portRecord().recordCalls = false;
    EXPECT_TRUE(stopsAtKeyWait([] { plotToolPathFile("long.asc"); }));
    EXPECT_TRUE(rowHas(14, "Record 100000 of the file has color 32767, above 255, press [Any-Key].")) << screenText();
    EXPECT_TRUE(statusMessageInsideItsBox()) << screenText();
}

TEST_F(ToolPathTest, NormalEndGoesHomeInOneStraightLineToTheHomeHeight)
{
    machineConfig.homePositionZ = 0.5;  // the home point stands 500 steps above the drawing's Z 0
    plotToolPathFile(toolPathFixture("last_point_away.asc"));
    const std::vector<std::array<int64_t, 3>> path = simFinishedPath();
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path[path.size() - 2], (std::array<int64_t, 3>{2000, -1000, -750})) << "the last end point";
    EXPECT_EQ(path.back(), (std::array<int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(counters(), (Steps{0, 0, 500}));
}

TEST_F(ToolPathTest, ReturnHomeAimsFromTheLastTargetAtHomeLessTheAdjustOffsets)
{
    machineConfig.homePositionX = 10;
    machineConfig.homePositionZ = 0.5;
    deriveConfigValues();
    plotJob.adjustOffsetX = 0.5;
    plotJob.adjustOffsetZ = 0.1;
    returnToHome();
    EXPECT_EQ(counters(), (Steps{9500, 0, 400}));
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{-500, 0, -100}));
}

TEST_F(ToolPathTest, RunScreenAndMissingFile)
{
    InDirectory here(FIXTURES_DIR "/threeaxis");
    pressKeysLater("k");
    plotToolPathFile("no_such_path.asc");
    EXPECT_EQ(screenRow(13).rfind("File: no_such_path.asc, not found, press [Any-Key].", 0), 0u);
    EXPECT_EQ(simMachine().dataWrites, 0u);

    plotToolPathFile("scaled_record.asc");
    EXPECT_EQ(screenRow(13).rfind("Now 3D-CAM Plotting KARVELIN ASCII file: scaled_record.asc.", 0), 0u);
    EXPECT_TRUE(rowHas(23, "Press [P] to pause, [Any-Key] to restart.  Press [A] to adjust tool position."));
    EXPECT_TRUE(rowHas(25, "To stop motor drive current in an emergency, turn off the motor power supply."));
}

TEST_F(ToolPathTest, HomingHasNoCAxis)
{
    machineConfig.cAxisEnabled = 1;
    machineConfig.cAxisHomeSwitch = 1;
    machineConfig.homeRotationX = 1;
    homeAxes();
    EXPECT_EQ(simMachine().stepsPlus[simC] + simMachine().stepsMinus[simC], 0);
    EXPECT_EQ(counters(), (Steps{0, 0, 0}));
    EXPECT_EQ(motorXYZ()[0], -500) << "X homed to its switch";
}

TEST(MolvekModes, ModeTwoDoesNothingAndModeOneRunsTheToolPath)
{
    const std::string path = toolPathFixture("scaled_record.asc");
    const struct {
        std::vector<std::string> parameters;
        std::string menuKeys;
        bool cuts;
    } cases[] = {
        {{path, "2"}, "", false},
        {{}, "20", false},  // no file name prompt: the 0 reaches the menu
        {{path, "1"}, "", true},
        {{}, "1" + path + "\r0", true},
    };
    // A directory of its own, so the settings file written at the exit leaves no trace.
    const InTemporaryDirectory here("molvek-modes");
    ASSERT_TRUE(here.entered());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menuKeys + (c.parameters.empty() ? "" : c.parameters.back()));
        resetTestPlatform();
        program = &molvekIdentity;
        setCommandLine(c.parameters);
        pressKeysLater(c.menuKeys);
        EXPECT_EQ(runToExit(), 0);
        EXPECT_EQ(keysLeft(), 0u);
        const int64_t steps = simMachine().stepsPlus[simX] + simMachine().stepsMinus[simX];
        EXPECT_EQ(steps > 0, c.cuts);
        EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));
        EXPECT_EQ(simMachine().dataRegister, 0) << "outputs idle after the mode";
    }
}

}  // namespace
