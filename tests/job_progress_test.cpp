// The run screen's progress row and the estimate behind it: the estimate against the machine's
// own time on the virtual clock, and the row as the three file jobs write it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "config/run_records.h"
#include "machine/step_generator.h"
#include "motion/job_progress.h"
#include "motion/line_engine.h"
#include "platform/memory/memory_console.h"
#include "platform/sim/virtual_clock.h"
#include "plot/drawing_file.h"
#include "plot/plotter_file.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/temporary_directory.h"
#include "threeaxis/tool_path_file.h"

namespace {

struct LineCase {
    const char* what;
    int32_t x, y, z;  // the end of each line, from the origin or the last end
    int16_t color;
    uint8_t rampMode;
    uint16_t widthY;  // the pulse width of Y, narrower than X's and Z's where it is the shorter axis
};

const LineCase lineCases[] = {
    {"along X at the travel speed", 3000, 0, 0, 0, 0, 500},
    {"diagonal at a slow color", 2000, 2000, 0, 7, 0, 2000},
    {"shallow slope, Y narrower", 3000, 1000, 0, 1, 0, 500},
    {"three axes", 1200, -800, 400, 1, 0, 2000},
    {"short line, ramped", 60, 20, 0, 1, 1, 2000},
    {"short line", 60, 20, 0, 1, 0, 2000},
    {"long line, ramped", 25000, 3000, 0, 1, 3, 500},
    {"very long line", 150000, 70000, 0, 1, 0, 500},
};

class JobEstimateTest : public MolvekTest {};

// MOLVEK's lines, which have no tool moves around them. The estimate of a path out and back (so the direction change pause counts too) is the time the
// line engine takes for it within 1 %.
TEST_F(JobEstimateTest, EstimateOfALineIsTheMachinesTimeForIt)
{
    for (const LineCase& c : lineCases) {
        SCOPED_TRACE(c.what);
        startSystem(molvekIdentity);
        machineConfig.feedDelayUs[0] = 150;
        machineConfig.feedDelayUs[7] = 2500;
        machineConfig.pulseWidthFactorY = c.widthY;
        machineConfig.rampMode = c.rampMode;
        buildRampSlope(c.rampMode);
        plotJob.feedColor = c.color;
        moveLine(0, 0, 0, 0, 0, 0);  // the direction lines as the estimate starts them
        PathEstimate path;
        beginPathEstimate(path);
        path.x = path.y = path.z = 0;

        const uint64_t before = virtualMicroseconds();
        moveLine(0, 0, 0, c.x, c.y, c.z);
        moveLine(c.x, c.y, c.z, 0, 0, 0);
        const double taken = static_cast<double>(virtualMicroseconds() - before);
        addSegmentEstimate(path, 0, 0, 0, c.x, c.y, c.z, c.color);
        addSegmentEstimate(path, c.x, c.y, c.z, 0, 0, 0, c.color);
        EXPECT_NEAR(path.microseconds, taken, taken * 0.01);
        EXPECT_EQ(path.travelSteps, 0.0);
        EXPECT_EQ(path.records, 2);
    }
}

TEST_F(JobEstimateTest, ASegmentAwayFromTheLastEndAddsItsTravel)
{
    PathEstimate path;
    beginPathEstimate(path);
    path.x = path.y = path.z = 0;
    addSegmentEstimate(path, 0, 0, 0, 3000, 0, 0, 1);
    addSegmentEstimate(path, 3000, 4000, 0, 0, 4000, 0, 1);
    EXPECT_DOUBLE_EQ(path.drawnSteps, 6000.0);
    EXPECT_DOUBLE_EQ(path.travelSteps, 4000.0);
}

TEST(JobProgressText, ShowsTotalsOnlyWhenTheFileWasCounted)
{
    JobProgress progress;
    progress.recordsDone = 12;
    progress.startedUs = 5'000'000;
    EXPECT_EQ(jobProgressText(progress, 5'000'000 + 3'725'000'000ull), "Record 12   Elapsed 1:02:05");

    // Halfway between the marks: the path and the time in between.
    progress.totalsKnown = true;
    progress.total.records = 480;
    progress.total.drawnSteps = 750.0;
    progress.total.travelSteps = 250.0;
    progress.total.microseconds = 62.0e6;
    progress.markEvery = 240;
    progress.marks = {{0.0, 0.0}, {500.0, 31.0e6}};
    progress.recordsDone = 120;
    EXPECT_EQ(jobProgressText(progress, 5'000'000 + 59'000'000),
              "Record 120 of 480   Path 25.0 %   Elapsed 0:00:59   Left 0:00:46");
    progress.recordsDone = 360;
    progress.returnHomeUs = 2.0e6;
    EXPECT_EQ(jobProgressText(progress, 5'000'000 + 59'000'000),
              "Record 360 of 480   Path 75.0 %   Elapsed 0:00:59   Left 0:00:17");
}

// A long count keeps its marks bounded, and each one it keeps is the path and time at its record.
TEST_F(JobEstimateTest, MarksStayFewAndExact)
{
    startSystem(molvekIdentity);
    machineConfig.feedDelayUs[1] = 300;
    JobProgress progress;
    beginCount(progress);
    progress.total.x = progress.total.y = progress.total.z = 0;
    std::vector<double> pathAt{0.0}, timeAt{0.0};
    int32_t x = 0;
    for (int i = 0; i < 9000; ++i) {
        const int32_t length = (i % 7 + 1) * 10;
        RecordAction a{};
        a.steps[0] = x;
        a.steps[3] = x + length;
        a.color = 1;
        a.moves = true;
        countAction(progress, a);
        x += length;
        pathAt.push_back(progress.total.drawnSteps);
        timeAt.push_back(progress.total.microseconds);
    }
    EXPECT_LE(progress.marks.size(), 2049u);
    EXPECT_GT(progress.markEvery, 1);
    for (int64_t r : {int64_t{0}, progress.markEvery, 37 * progress.markEvery, int64_t{9000}}) {
        EXPECT_DOUBLE_EQ(progressAt(progress, r).pathSteps, pathAt[static_cast<std::size_t>(r)]) << r;
        EXPECT_DOUBLE_EQ(progressAt(progress, r).microseconds, timeAt[static_cast<std::size_t>(r)]) << r;
    }
    const double between = progressAt(progress, 5 * progress.markEvery + 1).pathSteps;
    EXPECT_GT(between, pathAt[static_cast<std::size_t>(5 * progress.markEvery)]);
    EXPECT_LT(between, pathAt[static_cast<std::size_t>(6 * progress.markEvery)]);
}

// The count keeps the records' actions for the job only while all of them fit: the job then
// takes them in order, and after the last one an end that does nothing; past the bound none is
// kept and the job reads its file again.
TEST(KeptActions, AllWhileTheyFitAndNoneBeyond)
{
    JobProgress progress;
    beginCount(progress);
    progress.totalsKnown = true;
    const std::size_t fit = keptActionBytes / sizeof(RecordAction);
    for (std::size_t i = 0; i < fit; ++i) {
        RecordAction& a = countPlace(progress);
        a = RecordAction{};
        a.steps[0] = static_cast<int32_t>(i);
        a.endsJob = i + 1 == fit;
        countAction(progress, a);
    }
    ASSERT_TRUE(replaysKeptActions(progress));
    EXPECT_EQ(progress.total.records, static_cast<int64_t>(fit));
    for (std::size_t i = 0; i < fit; ++i) {
        const RecordAction& kept = takeKeptAction(progress);
        ASSERT_EQ(kept.steps[0], static_cast<int32_t>(i));
        ASSERT_EQ(kept.endsJob, i + 1 == fit);
    }
    const RecordAction& after = takeKeptAction(progress);
    EXPECT_TRUE(after.endsJob);
    EXPECT_FALSE(after.moves);
    EXPECT_EQ(after.fault, nullptr);

    for (int more = 0; more < 2; ++more) {
        RecordAction& a = countPlace(progress);
        a = RecordAction{};
        countAction(progress, a);
        EXPECT_FALSE(replaysKeptActions(progress));
        EXPECT_EQ(progress.kept, nullptr) << "the memory goes back";
        EXPECT_EQ(progress.keptCount, 0u);
    }
    EXPECT_EQ(progress.total.records, static_cast<int64_t>(fit) + 2) << "the count goes on";
}

// The rows the progress row seen while the job ran, in order, noted at every step.
std::vector<std::string> progressRowsSeen;
uint64_t firstSeenUs = 0;
bool noteProgressRow()
{
    const std::string row = screenRow(progressRow);
    if (progressRowsSeen.empty()) firstSeenUs = virtualMicroseconds();
    if (row.rfind("Record", 0) == 0 && (progressRowsSeen.empty() || progressRowsSeen.back() != row))
        progressRowsSeen.push_back(row);
    return false;
}

struct JobCase {
    const char* what;
    const ProgramIdentity* identity;
    void (*job)(const std::string&);
    std::string file;
    const char* firstRow;
    const char* lastRow;
};

class JobProgressTest : public PlotScenario {};

TEST_F(JobProgressTest, EachFileJobShowsItsRowAdvancingBetweenSegments)
{
    const JobCase cases[] = {
        {"drawing", &gravlinIdentity, plotDrawingFile, plotFixture("progress.asc"), "Record 0 of 3   Path 0.0 %",
         "Record 3 of 3   Path 100.0 %"},
        {"plotter file", &gravlinIdentity, plotPlotterFile, plotFixture("connected.out"),
         "Record 0 of 3   Path 0.0 %", "Record 3 of 3   Path 100.0 %"},
        {"tool path", &molvekIdentity, plotToolPathFile, std::string(FIXTURES_DIR) + "/threeaxis/travel_then_cut.asc",
         "Record 0 of ", "Path 100.0 %"},
        {"device", &gravlinIdentity, plotDrawingFile, "NUL", nullptr, "Record 1   Elapsed"},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.what);
        startPlotScenario(*c.identity);
        progressRowsSeen.clear();
        operatorKeyCheck = noteProgressRow;
        pressKey('k');
        c.job(c.file);
        operatorKeyCheck = checkOperatorKeys;
        const std::string last = screenRow(progressRow);
        if (progressRowsSeen.empty() || progressRowsSeen.back() != last) progressRowsSeen.push_back(last);

        if (c.firstRow != nullptr) {
            ASSERT_GE(progressRowsSeen.size(), 2u);
            EXPECT_EQ(progressRowsSeen.front().find(c.firstRow), 0u) << progressRowsSeen.front();
        }
        EXPECT_NE(last.find(c.lastRow), std::string::npos) << last;
        // Every row the job wrote stands on the progress row alone: its title and help lines stay.
        EXPECT_TRUE(rowHas(13, "Now ")) << screenText();
        EXPECT_TRUE(rowHas(24, "Press [Control] and [X] to Break and exit this command.")) << screenText();
    }
}

// The settings a job is timed under: the defaults (wide pulses, no feed delays), or ramped with
// backlash, feed delays and a measured processor speed.
void useSettings(int settings)
{
    if (settings == 0) return;
    MachineConfig& m = machineConfig;
    m.cpuSpeedFactor = 230;
    m.pulseWidthFactorX = 40;
    m.pulseWidthFactorY = 25;
    m.pulseWidthFactorZ = 60;
    m.backlashX = 0.004;
    m.backlashY = 0.002;
    m.backlashZ = 0.003;
    m.feedDelayUs[0] = 150;
    for (int color = 1; color < 10; ++color) m.feedDelayUs[color] = 200 + 170 * color;
    m.rampMode = 1;
    buildRampSlope(m.rampMode);
    deriveConfigValues();
}

// A drawing of chains of random strokes in colors 1 to 9 (those that switch the aux outputs
// among them), some chains joined, some apart; Z at random depths for MOLVEK.
std::string randomDrawing(std::mt19937& random)
{
    std::uniform_real_distribution<double> place(0.0, 4.0), step(-0.6, 0.6), depth(-0.2, 0.0);
    std::uniform_int_distribution<int> chains(1, 12), strokesIn(1, 30), color(1, 9);
    std::string text = "Random drawing\r\n";
    char line[160];
    const int chainCount = chains(random);
    for (int c = 0; c < chainCount; ++c) {
        double x = place(random), y = place(random), z = depth(random);
        const int lineColor = color(random);
        const int strokes = strokesIn(random);
        for (int i = 0; i < strokes; ++i) {
            const double nx = std::clamp(x + step(random), 0.0, 4.0), ny = std::clamp(y + step(random), 0.0, 4.0);
            const double nz = depth(random);
            std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.4f %.4f %d 0 0 0\r\n", x, y, z, nx, ny, nz,
                          lineColor);
            text += line;
            x = nx;
            y = ny;
            z = nz;
        }
    }
    return text;
}

// The estimate the run screen starts with is the machine's time for the job from then on (the
// way home included, homing not), within 2 %, on every example and on random drawings, under
// both settings. The worst figure is printed.
TEST_F(JobProgressTest, StartEstimateIsTheMachinesJobTime)
{
    struct Case {
        std::string what;
        const ProgramIdentity* identity;
        void (*job)(const std::string&);
        std::string file;
    };
    const std::string examples = EXAMPLES_DIR;
    std::vector<Case> cases;
    for (const char* drawing : {"star.asc", "square.asc", "strokes.asc", "knife.asc", "badge.asc"})
        cases.push_back({drawing, &gravlinIdentity, plotDrawingFile, examples + "/" + drawing});
    cases.push_back({"frame_dotted.out", &gravlinIdentity, plotPlotterFile, examples + "/frame_dotted.out"});
    for (const char* path : {"pocket.asc", "pocket_nc.asc", "star.asc"})
        cases.push_back({std::string("MOLVEK ") + path, &molvekIdentity, plotToolPathFile, examples + "/" + path});
    TemporaryDirectory directory("job-estimate");
    std::mt19937 random(25);
    for (int i = 0; i < 30; ++i) {
        const std::string file = (directory.path() / ("random" + std::to_string(i) + ".asc")).string();
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string text = randomDrawing(random);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        cases.push_back({"random " + std::to_string(i), i % 2 ? &molvekIdentity : &gravlinIdentity,
                         i % 2 ? plotToolPathFile : plotDrawingFile, file});
    }

    double worst = 0.0;
    std::string worstCase;
    for (const Case& c : cases) {
        for (int settings = 0; settings < 2; ++settings) {
            SCOPED_TRACE(c.what + (settings ? ", ramped" : ", defaults"));
            startPlotScenario(*c.identity);
            portRecord().recordCalls = false;
            useSettings(settings);
            c.job(c.file);
            ASSERT_FALSE(simMachine().jobs.empty());
            const SimJobRun& job = simMachine().jobs.back();
            const double machine = static_cast<double>(job.spentUs[2] + job.spentUs[3] + job.spentUs[0]);
            ASSERT_GT(machine, 0.0);
            ASSERT_GE(job.estimateUs, 0.0);
            const double error = std::fabs(job.estimateUs - machine) / machine;
            EXPECT_LE(error, 0.02) << job.estimateUs << " us foreseen, " << machine << " us taken";
            if (error >= worst) {
                worst = error;
                worstCase = c.what + (settings ? ", ramped" : ", defaults");
            }
        }
    }
    std::printf("start estimate against the machine's job time, %zu jobs: worst %.3f %% (%s)\n", 2 * cases.size(),
                100.0 * worst, worstCase.c_str());
}

}  // namespace
