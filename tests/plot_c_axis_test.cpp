// The tangential C axis: the direction of a segment, the turn the shorter way, the lift for turns
// beyond the tolerance, the angle line, C homing and a count per turn that cannot be used.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "motion/homing.h"
#include "motion/tool_moves.h"
#include "platform/platform.h"
#include "plot/c_axis.h"
#include "plot/drawing_file.h"
#include "plot/segment_moves.h"
#include "screen/screen.h"
#include "tests/support/drawing_records.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;

// The raw segment a drawing file gives for a line from (x0, y0) to (x1, y1), file Y up: the
// reader stores Y negated.
RawSegment drawingSegment(double x0, double y0, double x1, double y1)
{
    return {x0, -y0, x1, -y1};
}

// A unit line from the origin in the given drawing direction.
RawSegment segmentAt(double degrees)
{
    return drawingSegment(0, 0, std::cos(degrees / degreesPerRadian), std::sin(degrees / degreesPerRadian));
}

// One C step as the drive saw it (a rising aux A line): +1 with aux B high, with Z at that time.
struct CStep {
    int direction;
    int64_t z;
};

std::vector<CStep> cSteps()
{
    std::vector<CStep> steps;
    uint8_t previous = 0;
    int64_t z = 0;
    for (const PortAccess& a : portRecord().accesses) {
        if (a.isRead || a.address != simDataPort) continue;
        if ((a.value & 0x04) && !(previous & 0x04)) z += (a.value & 0x40) ? -1 : 1;
        if ((a.value & 0x08) && !(previous & 0x08)) steps.push_back({(a.value & 0x80) ? 1 : -1, z});
        previous = a.value;
    }
    return steps;
}

// The C steps as runs of one direction: +3, -2 for three steps up, then two down.
std::vector<int64_t> cStepRuns()
{
    std::vector<int64_t> runs;
    for (const CStep& step : cSteps()) {
        if (runs.empty() || (runs.back() > 0) != (step.direction > 0)) runs.push_back(0);
        runs.back() += step.direction;
    }
    return runs;
}

class CAxisTest : public PlotScenario {
protected:
    void SetUp() override
    {
        PlotScenario::SetUp();
        useCAxis(360);
    }

    static void useCAxis(double stepsPerRev)
    {
        machineConfig.cAxisEnabled = 1;
        machineConfig.cAxisStepsPerRev = stepsPerRev;
        machineConfig.cAxisPulseWidthFactor = 0;
        machineConfig.directionChangePauseUs = 0;
        deriveConfigValues();
        cAngle = 0;
    }

    // A segment of the job: its raw record, then its steps, as the readers give them.
    static void segment(const RawSegment& raw, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        plotJob.lineColor = 1;
        plotJob.rawSegment = raw;
        plotSegment(x0, y0, x1, y1);
    }
};

TEST_F(CAxisTest, SegmentAngleIsTheDrawingDirectionCounterclockwiseFromPlusX)
{
    struct Case {
        RawSegment raw;
        double angle;
    };
    const Case cases[] = {
        {drawingSegment(0, 0, 1, 1), 45},
        {drawingSegment(0, 0, -1, 0), 180},
        {drawingSegment(0, 0, 0, -1), 270},
        {drawingSegment(0, 0, 0, 0), 0},
        {drawingSegment(0, 0, 1, 0), 0},
        {drawingSegment(0, 0, 0, 1), 90},
        {drawingSegment(2, 2, 1, 3), 135},
        {drawingSegment(2, 2, 1, 1), 225},
        {drawingSegment(0, 0, 1, -1), 315},
        // A plotter file keeps Y: travel toward increasing Y counts is 270 degrees there too.
        {RawSegment{0, 0, 0, 10000}, 270},
        // A hair below +X is a full turn, which is +X again.
        {RawSegment{0, 0, 1, 1e-300}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw.startX << " " << c.raw.startY << " " << c.raw.endX << " "
                                        << c.raw.endY);
        plotJob.rawSegment = c.raw;
        EXPECT_NEAR(segmentAngle(), c.angle, 1e-9);
        EXPECT_LT(segmentAngle(), 360.0);
    }
}

TEST_F(CAxisTest, TurnGoesTheShorterWayAndHalfATurnDecreasingButFromZero)
{
    struct Case {
        double from, to;
        std::vector<int64_t> runs;  // one degree a step
    };
    const Case cases[] = {
        {350, 10, {20}},   {10, 350, {-20}}, {0, 180, {180}},   {10, 190, {-180}},  {200, 20, {-180}},
        {190, 10, {-180}}, {90, 45, {-45}},  {45, 90, {45}},    {180, 270, {90}},   {300, 200, {-100}},
        {200, 300, {100}}, {360, 0, {}},     {360, 10, {10}},   {360, 350, {-10}},  {90, 90, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        startPlotScenario();
        useCAxis(360);
        plotJob.rawSegment = segmentAt(c.to);
        // A half turn is exactly half: the start is taken from the angle the segment really has.
        const bool halfTurn = std::fabs(c.to - c.from) == 180;
        cAngle = halfTurn ? segmentAngle() + (c.from - c.to) : c.from;
        turnCAxis();
        EXPECT_EQ(cStepRuns(), c.runs);
        EXPECT_NEAR(std::remainder(cAngle - c.to, 360.0), 0.0, 1e-6);
    }
}

// Turned out and back to 0: the counted angle comes back within rounding of 0 or 360, and
// either is the home direction, so the unwinding at the end makes no extra turn.
TEST_F(CAxisTest, TurnBackToZeroLeavesNothingToUnwind)
{
    struct Case {
        double stepsPerRev;
        double outDeg;
    };
    for (const Case c : {Case{200, 90}, Case{360, 90}, Case{3600, 45}, Case{7, 90}, Case{200, 300}}) {
        SCOPED_TRACE(testing::Message() << c.stepsPerRev << " steps a turn, out to " << c.outDeg);
        startPlotScenario();
        useCAxis(c.stepsPerRev);
        plotJob.rawSegment = segmentAt(c.outDeg);
        turnCAxis();
        plotJob.rawSegment = segmentAt(0);
        turnCAxis();
        const int64_t out = simMachine().stepsPlus[simC] + simMachine().stepsMinus[simC];
        returnToHome();
        EXPECT_EQ(simMachine().stepsPlus[simC] + simMachine().stepsMinus[simC], out) << "no step to unwind";
        EXPECT_EQ(simMachine().position[simC], 0);
        EXPECT_EQ(cAngle, 0);
    }
}

// With the C axis in use its motor's steps are counted, not kept step by step as output changes:
// a fine holder's turn costs the simulated machine no memory per step.
TEST_F(CAxisTest, FineTurnIsCountedWithoutAnOutputChangePerStep)
{
    startSystem(gravlinIdentity);
    useCAxis(360000);
    resetOutputs();
    plotJob.rawSegment = segmentAt(90);
    turnCAxis();
    const SimMachine& m = simMachine();
    EXPECT_EQ(m.stepsPlus[simC], 90000);
    EXPECT_TRUE(m.aux[auxA].empty());
    EXPECT_TRUE(m.aux[auxB].empty());
}

TEST_F(CAxisTest, StepsAreTheTurnRoundedWithAHalfStepRoundingDown)
{
    struct Case {
        double stepsPerRev;
        double from;
        double to;
        int64_t steps;
    };
    const Case cases[] = {
        {3600, 0, 0.04, 0}, {3600, 0, 0.06, 1}, {360, 2.5, 0, -2}, {360, 2.6, 0, -3}, {360, 0.5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepsPerRev << ": " << c.from << " to " << c.to);
        startPlotScenario();
        useCAxis(c.stepsPerRev);
        cAngle = c.from;
        plotJob.rawSegment = segmentAt(c.to);
        turnCAxis();
        EXPECT_EQ(simMachine().position[simC], c.steps);
        if (c.steps == 0) {
            EXPECT_EQ(cAngle, c.from);
        }
    }
}

// A first segment along +X from the home point, then a connected one that bends by the turn.
TEST_F(CAxisTest, TurnBeyondTheToleranceIsMadeWithTheToolLifted)
{
    struct Case {
        double toleranceDeg;
        double turnDeg;
        bool lifted;
    };
    const Case cases[] = {{15, 10, false}, {15, 20, true}, {15, -20, true}, {0, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tolerance " << c.toleranceDeg << ", turn " << c.turnDeg);
        startPlotScenario();
        useCAxis(360);
        machineConfig.cAxisToleranceDeg = c.toleranceDeg;
        segment(drawingSegment(0, 0, 2, 0), 0, 0, 2000, 0);
        const double r = c.turnDeg / degreesPerRadian;
        const int32_t endX = 2000 + static_cast<int32_t>(std::lround(1000 * std::cos(r)));
        const int32_t endY = -static_cast<int32_t>(std::lround(1000 * std::sin(r)));
        segment(drawingSegment(2, 0, 2 + std::cos(r), std::sin(r)), 2000, 0, endX, endY);

        const std::vector<CStep> steps = cSteps();
        ASSERT_EQ(static_cast<double>(steps.size()), std::fabs(c.turnDeg));
        for (const CStep& step : steps) {
            EXPECT_EQ(step.direction, c.turnDeg > 0 ? 1 : -1);
            EXPECT_EQ(step.z, c.lifted ? 0 : toolDownZ);
        }
        const std::vector<Stroke> drawn = strokes(toolDownZ);
        ASSERT_EQ(drawn.size(), c.lifted ? 2u : 1u);
        EXPECT_EQ(drawn.back(), (Stroke{c.lifted ? 2000 : 0, 0, endX, endY}));
        EXPECT_TRUE(plotJob.toolIsDown);
        EXPECT_EQ(motorXYZ()[2], toolDownZ);
    }
}

TEST_F(CAxisTest, LineColorsLeaveTheCMotorsLinesAlone)
{
    // The factory colors of outputs A and B (on 2 and 3, off 6 and 7) would step and turn the
    // holder; along +X no turn is due, so not a single C step may reach the drive.
    machineConfig.auxLines[auxA] = {0, 2, 6, 0, 0};
    machineConfig.auxLines[auxB] = {0, 3, 7, 0, 0};
    const int16_t colors[] = {2, 3, 6, 2, 7, 3};
    for (int i = 0; i < 6; ++i) {
        plotJob.lineColor = colors[i];
        plotJob.rawSegment = drawingSegment(i, 0, i + 1, 0);
        plotSegment(i * 1000, 0, (i + 1) * 1000, 0);
        EXPECT_EQ(portLatch.auxWanted[auxA], 0) << "segment " << i;
        EXPECT_EQ(portLatch.auxWanted[auxB], 0) << "segment " << i;
    }
    EXPECT_TRUE(cSteps().empty());
    EXPECT_EQ(cAngle, 0);
}

TEST_F(CAxisTest, AngleLineShowsTheSegmentAngleAlsoWithoutATurn)
{
    machineConfig.showCAngle = 1;
    plotJob.rawSegment = drawingSegment(0, 0, 1, 1);
    turnCAxis();
    EXPECT_EQ(screenRow(17).substr(0, 18), "C angle:  45.000  ");
    writeAt(1, 17, std::string(20, ' '));
    turnCAxis();  // already at 45 degrees
    EXPECT_EQ(screenRow(17).substr(0, 18), "C angle:  45.000  ");

    plotJob.rawSegment = drawingSegment(0, 0, 0, -1);
    turnCAxis();
    EXPECT_EQ(screenRow(17).substr(0, 18), "C angle: 270.000  ");

    machineConfig.showCAngle = 0;
    writeAt(1, 17, std::string(20, ' '));
    plotJob.rawSegment = drawingSegment(0, 0, -1, 0);
    turnCAxis();
    EXPECT_EQ(screenRow(17), std::string(80, ' '));
}

TEST_F(CAxisTest, CtrlXInsideATurnLeavesTheToolUpForTheReturnHome)
{
    machineConfig.cAxisToleranceDeg = 15;
    machineConfig.cAxisPulseWidthFactor = 2000;  // 4 ms a C step
    const auto run = [] {
        segment(drawingSegment(0, 0, 2, 0), 0, 0, 2000, 0);
        segment(drawingSegment(2, 0, 2, 1), 2000, 0, 2000, -1000);  // a 90 degree turn
    };
    // Where the turn runs, from an undisturbed run of the same segments.
    run();
    uint64_t firstC = 0, lastC = 0;
    uint8_t previous = 0;
    for (const PortAccess& a : portRecord().accesses) {
        if (a.isRead || a.address != simDataPort) continue;
        if ((a.value & 0x08) && !(previous & 0x08)) (firstC == 0 ? firstC : lastC) = a.microseconds;
        previous = a.value;
    }
    ASSERT_GT(lastC, firstC);

    startPlotScenario();
    useCAxis(360);
    machineConfig.cAxisToleranceDeg = 15;
    machineConfig.cAxisPulseWidthFactor = 2000;
    pressKey(keyCtrlX, (firstC + lastC) / 2);
    run();
    const int64_t turned = simMachine().position[simC];
    EXPECT_GT(turned, 0);
    EXPECT_LT(turned, 90);
    EXPECT_NEAR(cAngle, static_cast<double>(turned), 1e-9);
    EXPECT_TRUE(plotJob.abortRequested);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(plotJob.toolLoweredSteps, 0);
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{2000, 0, 0}));

    returnToHome();
    EXPECT_EQ(motorXYZ(), (std::array<int64_t, 3>{0, 0, 0}));  // not lifted a second time
    EXPECT_EQ(simMachine().position[simC], 0);
    EXPECT_EQ(cAngle, 0);
}

TEST_F(CAxisTest, HomingTurnsOffOntoOffAndSlowlyOntoTheSwitch)
{
    // The C switch of the simulated machine closes 500 steps or more from power-on.
    struct Case {
        int64_t startAt;
        std::vector<int64_t> runs;
    };
    const Case cases[] = {{0, {-500, 1, -1}}, {-600, {101, -1, 1, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAt);
        startPlotScenario();
        useCAxis(360);
        machineConfig.cAxisHomeSwitch = 1;
        simPlaceMotor(simC, c.startAt);
        cAngle = 123;
        timingRecord() = TimingRecord{};
        timingRecord().recordCalls = true;
        homeAxes();
        EXPECT_EQ(cStepRuns(), c.runs);
        EXPECT_EQ(simMachine().position[simC], -500);
        // The output reset's settling wait, then the waits between the phases and the slow step.
        EXPECT_EQ(timingRecord().millisecondDelays, (std::vector<uint32_t>{10, 50, 50, 100, 50}));
        EXPECT_EQ(cAngle, 0);
        EXPECT_FALSE(plotJob.abortRequested);
    }
}

TEST_F(CAxisTest, CtrlXDuringCHomingKeepsTheCountedAngle)
{
    machineConfig.cAxisHomeSwitch = 1;
    machineConfig.cAxisPulseWidthFactor = 2000;
    machineConfig.homeRotationX = 1;
    cAngle = 10;
    pressKey(keyCtrlX, 200'000);  // while the holder turns toward its switch
    homeAxes();
    const int64_t turned = simMachine().position[simC];
    EXPECT_LT(turned, 0);
    EXPECT_GT(turned, -500);
    EXPECT_NEAR(std::remainder(cAngle - (10.0 + static_cast<double>(turned)), 360.0), 0.0, 1e-9);
    EXPECT_TRUE(stepPulseWrites().empty());  // and X is not homed
}

// A count per turn that is not positive gives no step angle: nothing turns, nothing waits for
// the holder, and the setting itself is left as the operator made it.
TEST_F(CAxisTest, CountPerTurnThatIsNotPositiveMakesTheCAxisUnusable)
{
    for (const double stepsPerRev : {0.0, -200.0}) {
        SCOPED_TRACE(stepsPerRev);
        startPlotScenario();
        machineConfig.cAxisEnabled = 1;
        machineConfig.cAxisHomeSwitch = 1;
        machineConfig.cAxisStepsPerRev = stepsPerRev;
        machineConfig.cDegreesPerStep = stepsPerRev == 0 ? 0 : 360 / stepsPerRev;
        EXPECT_FALSE(cAxisInUse());
        cAngle = 90;
        pressKeysLater("k");  // the homing message: no switches for X, Y and Z
        homeAxes();
        plotJob.rawSegment = drawingSegment(0, 0, -1, 0);
        turnCAxis();
        returnToHome();
        stepCAxis(1);
        EXPECT_EQ(simMachine().stepsPlus[simC] + simMachine().stepsMinus[simC], 0);
        EXPECT_EQ(cAngle, 90);
        EXPECT_EQ(machineConfig.cAxisEnabled, 1);
        EXPECT_EQ(keysLeft(), 0u);
    }
}

// The holder's angle whenever the tool cuts, from the port record: the C steps made so far (1.8
// degrees each) at every X or Y step with the tool down; one entry per change.
std::vector<double> cuttingAngles()
{
    std::vector<double> angles;
    int64_t z = 0, c = 0;
    uint8_t previous = 0;
    for (const PortAccess& a : portRecord().accesses) {
        if (a.isRead || a.address != simDataPort) continue;
        const auto rising = [&](uint8_t bit) { return (a.value & bit) && !(previous & bit); };
        if (rising(0x04)) z += (a.value & 0x40) ? -1 : 1;
        if (rising(0x08)) c += (a.value & 0x80) ? 1 : -1;
        const double angle = std::remainder(static_cast<double>(c) * 1.8, 360.0);
        if ((rising(0x01) || rising(0x02)) && z == toolDownZ && (angles.empty() || angles.back() != angle))
            angles.push_back(angle);
        previous = a.value;
    }
    return angles;
}

// The knife example with a tolerance of 20 degrees: every segment is cut with the holder along it,
// the tool lifts only at the corners that turn more than that, and the holder ends where it began.
TEST_F(CAxisTest, KnifeExampleCutsAlongEverySegmentAndLiftsOnlyAtSharpCorners)
{
    useCAxis(200);
    machineConfig.cAxisToleranceDeg = 20;
    const std::string knife = std::string(EXAMPLES_DIR) + "/knife.asc";
    plotDrawingFile(knife);

    std::vector<double> directions;
    int sharpCorners = 0;
    for (const std::array<double, 10>& f : drawingRecords(knife)) {
        const double direction = std::atan2(f[4] - f[1], f[3] - f[0]) * degreesPerRadian;
        if (!directions.empty() && std::fabs(std::remainder(direction - directions.back(), 360.0)) > 20)
            ++sharpCorners;
        directions.push_back(direction);
    }
    const std::vector<double> angles = cuttingAngles();
    ASSERT_EQ(angles.size(), directions.size());
    for (std::size_t i = 0; i < angles.size(); ++i)
        EXPECT_LE(std::fabs(std::remainder(angles[i] - directions[i], 360.0)), 0.9) << "segment " << i + 1;
    EXPECT_EQ(sharpCorners, 5);
    EXPECT_EQ(strokes(toolDownZ).size(), static_cast<std::size_t>(sharpCorners + 1));
    EXPECT_EQ(simMachine().position[simC], 0);
    EXPECT_EQ(cAngle, 0);
}

}  // namespace
