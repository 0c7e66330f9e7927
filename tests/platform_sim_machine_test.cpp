// The simulated machine behind the port: steps from edges, directions, switches, auxiliary
// outputs, the path it keeps and the record it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/test_platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/path_distance.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/temporary_directory.h"

namespace {

using Point = std::array<int64_t, 3>;

class SimMachineTest : public ::testing::Test {
protected:
    void SetUp() override { resetTestPlatform(); }

    // One step pulse as the step generator makes it: direction first, then the step line up and down.
    static void pulse(uint8_t directionAndAux, uint8_t stepBits)
    {
        portWrite(simDataPort, directionAndAux);
        portWrite(simDataPort, static_cast<uint8_t>(directionAndAux | stepBits));
        portWrite(simDataPort, directionAndAux);
    }

    // Steps the motors to a target one step per axis at a time along a straight line.
    static void moveTo(int64_t x, int64_t y, int64_t z)
    {
        const SimMachine& m = simMachine();
        const int64_t dx = x - m.position[simX], dy = y - m.position[simY], dz = z - m.position[simZ];
        const int64_t n = std::max({std::llabs(dx), std::llabs(dy), std::llabs(dz)});
        const Point start{m.position[simX], m.position[simY], m.position[simZ]};
        for (int64_t i = 1; i <= n; ++i) {
            uint8_t direction = 0, step = 0;
            const int64_t want[3] = {start[0] + std::llround(static_cast<double>(dx * i) / static_cast<double>(n)),
                                     start[1] + std::llround(static_cast<double>(dy * i) / static_cast<double>(n)),
                                     start[2] + std::llround(static_cast<double>(dz * i) / static_cast<double>(n))};
            for (int axis = 0; axis < 3; ++axis) {
                const int64_t diff = want[axis] - m.position[static_cast<std::size_t>(axis)];
                if (diff != 0) step = static_cast<uint8_t>(step | (1u << axis));
                if (diff < 0) direction = static_cast<uint8_t>(direction | (0x10u << axis));
            }
            pulse(direction, step);
        }
    }
};

TEST_F(SimMachineTest, RisingEdgesStepTheMotorsInTheDirectionOfTheirLines)
{
    struct Case {
        uint8_t direction;
        uint8_t step;
        std::array<int64_t, 4> position;
    } cases[] = {
        {0x00, 0x01, {1, 0, 0, 0}},    {0x10, 0x01, {-1, 0, 0, 0}}, {0x00, 0x02, {0, 1, 0, 0}},
        {0x20, 0x02, {0, -1, 0, 0}},   {0x00, 0x04, {0, 0, 1, 0}},  {0x40, 0x04, {0, 0, -1, 0}},
        {0x80, 0x08, {0, 0, 0, 1}},    {0x00, 0x08, {0, 0, 0, -1}},  // C: bit 7 high is plus
        {0x30, 0x07, {-1, -1, 1, 0}},  {0xF0, 0x0F, {-1, -1, -1, 1}},
    };
    for (const Case& c : cases) {
        resetTestPlatform();
        pulse(c.direction, c.step);
        EXPECT_EQ(simMachine().position, c.position) << int(c.direction) << " " << int(c.step);
    }
}

TEST_F(SimMachineTest, OnlyRisingEdgesCountAndStepsAreCountedPerDirection)
{
    portWrite(simDataPort, 0x01);  // up: one step
    portWrite(simDataPort, 0x01);  // held high: nothing
    portWrite(simDataPort, 0x11);  // direction changes while high: nothing
    portWrite(simDataPort, 0x10);  // down: nothing
    portWrite(simDataPort, 0x11);  // up again, minus
    portWrite(simDataPort, 0x10);
    pulse(0x10, 0x01);
    pulse(0x00, 0x01);
    EXPECT_EQ(simMachine().position[simX], 0);
    EXPECT_EQ(simMachine().stepsPlus[simX], 2);
    EXPECT_EQ(simMachine().stepsMinus[simX], 2);
    EXPECT_EQ(simMachine().dataWrites, 12u);
}

TEST_F(SimMachineTest, HomeSwitchesCloseFiveHundredStepsFromPowerOnInEitherDirection)
{
    // Status with every switch open: C, Z, Y bits high, X bit (inverted) low, chain closed.
    EXPECT_EQ(portRead(simStatusPort), 0x38);
    for (int i = 0; i < 499; ++i) pulse(0x00, 0x01);
    EXPECT_EQ(portRead(simStatusPort) & 0x80, 0);
    pulse(0x00, 0x01);
    EXPECT_EQ(portRead(simStatusPort), 0xB8) << "X closed at +500";
    for (int i = 0; i < 500; ++i) pulse(0x60, 0x06);  // Y and Z to -500
    EXPECT_EQ(portRead(simStatusPort), 0x88);
    for (int i = 0; i < 500; ++i) pulse(0x00, 0x08);  // C to -500
    EXPECT_EQ(portRead(simStatusPort), 0x80);
    EXPECT_EQ(simMachine().statusReads, 5u);
}

TEST_F(SimMachineTest, SwitchesFollowPlacedMotorsAndOpenAgainBelowFiveHundred)
{
    struct Case {
        SimMotor motor;
        int64_t placedAt;
        uint8_t direction, step;  // one pulse toward power-on or away from it
        uint8_t atPlace, afterOne, afterTwo;  // the status after placing and after each pulse
    } cases[] = {
        {simX, 501, 0x10, 0x01, 0xB8, 0xB8, 0x38},   // X minus: closed at 500, open at 499
        {simY, -499, 0x20, 0x02, 0x38, 0x18, 0x18},  // Y minus: closes at -500, stays closed
        {simZ, -500, 0x00, 0x04, 0x28, 0x38, 0x38},  // Z plus: opens at -499
        {simC, 499, 0x80, 0x08, 0x38, 0x30, 0x30},   // C plus (bit 7 high): closes at 500
    };
    for (const Case& c : cases) {
        resetTestPlatform();
        simPlaceMotor(c.motor, c.placedAt);
        EXPECT_EQ(portRead(simStatusPort), c.atPlace) << c.motor;
        pulse(c.direction, c.step);
        EXPECT_EQ(portRead(simStatusPort), c.afterOne) << c.motor;
        pulse(c.direction, c.step);
        EXPECT_EQ(portRead(simStatusPort), c.afterTwo) << c.motor;
    }
}

TEST_F(SimMachineTest, TestOverridesOfSwitchesWin)
{
    simOverrideSwitches({1, 1, 0, 1}, 1);
    EXPECT_EQ(portRead(simStatusPort), 0x80 | 0x40 | 0x10);
    simOverrideSwitches({-1, -1, -1, -1}, -1);
    EXPECT_EQ(portRead(simStatusPort), 0x38);
}

TEST_F(SimMachineTest, TheLptTableHasOnlyLpt1AndTheMachineHangsOnIt)
{
    EXPECT_EQ(biosParallelPortBase(1), 0x378);
    EXPECT_EQ(biosParallelPortBase(2), 0);
    EXPECT_EQ(biosParallelPortBase(3), 0);
    EXPECT_EQ(biosParallelPortBase(0), 0);
    EXPECT_EQ(biosParallelPortBase(4), 0);
    portWrite(0x278, 0x01);  // no port there
    EXPECT_EQ(simMachine().position[simX], 0);
    EXPECT_EQ(portRead(0x279), 0xFF);
    setBiosParallelPortBase(1, 0);
    EXPECT_EQ(biosParallelPortBase(1), 0);
    for (uint16_t address : {uint16_t{0}, uint16_t{1}, simDataPort}) portWrite(address, 0x01);  // LPT1 absent
    EXPECT_EQ(portRead(1), 0xFF);
    EXPECT_EQ(portRead(simStatusPort), 0xFF);
    portWrite(simControlPort, 13);
    EXPECT_EQ(simMachine().position[simX], 0);
    EXPECT_EQ(simMachine().controlRegister, 12);
    setBiosParallelPortBase(1, 0x278);  // the machine moves with LPT1
    portWrite(0x278, 0x01);
    EXPECT_EQ(portRead(0x279), 0x38);
    EXPECT_EQ(simMachine().position[simX], 1);
    portWrite(0x27A, 13);
    portWrite(simControlPort, 12);
    EXPECT_EQ(simMachine().controlRegister, 13);
    resetTestPlatform();
    EXPECT_EQ(biosParallelPortBase(1), 0x378);
    portWrite(simDataPort, 0x00);
    portWrite(simDataPort, 0x01);
    EXPECT_EQ(simMachine().position[simX], 1) << "the machine is back on 0x378";
}

TEST_F(SimMachineTest, PortRecordLogsAccessesOnlyWhenAsked)
{
    portWrite(simDataPort, 1);
    EXPECT_TRUE(portRecord().accesses.empty());
    portRecord().recordCalls = true;
    busyLoop(40);
    portWrite(simControlPort, 12);
    const uint8_t status = portRead(simStatusPort);
    ASSERT_EQ(portRecord().accesses.size(), 2u);
    const PortAccess& write = portRecord().accesses[0];
    const PortAccess& read = portRecord().accesses[1];
    EXPECT_EQ(write.microseconds, 40u);
    EXPECT_EQ(write.address, simControlPort);
    EXPECT_EQ(write.value, 12);
    EXPECT_FALSE(write.isRead);
    EXPECT_EQ(read.address, simStatusPort);
    EXPECT_EQ(read.value, status);
    EXPECT_TRUE(read.isRead);
}

TEST_F(SimMachineTest, AuxOutputsAreRecordedAtEachChangeWithTheirTime)
{
    busyLoop(100);
    portWrite(simDataPort, 0x08);  // A high
    portWrite(simDataPort, 0x08);  // no change
    busyLoop(50);
    portWrite(simDataPort, 0x80);  // A low, B high
    portWrite(simControlPort, 12);  // C 1, D 1: pins 1 and 31 high, as at power-on
    busyLoop(50);
    portWrite(simControlPort, 9);  // C 0, D 0
    busyLoop(50);
    portWrite(simControlPort, 8);  // C 1, D 0
    portWrite(simControlPort, 8);
    busyLoop(50);
    portWrite(simControlPort, 12);  // C 1, D 1: both on, as the pins carry it
    const SimMachine& m = simMachine();
    using Changes = std::vector<std::pair<uint64_t, int>>;
    const auto changes = [&](int output) {
        Changes list;
        for (const AuxChange& c : m.aux[static_cast<std::size_t>(output)]) list.emplace_back(c.microseconds, c.level);
        return list;
    };
    EXPECT_EQ(changes(0), (Changes{{100, 1}, {150, 0}}));
    EXPECT_EQ(changes(1), (Changes{{150, 1}}));
    EXPECT_EQ(changes(2), (Changes{{200, 0}, {250, 1}}));
    EXPECT_EQ(changes(3), (Changes{{200, 0}, {300, 1}}));
    EXPECT_EQ(m.controlWrites, 5u);
}

TEST_F(SimMachineTest, PathKeepsExactlyTheCornersOfStraightMoves)
{
    struct Case {
        std::vector<Point> moves;  // targets after the power-on position
    } cases[] = {
        {{{300, 0, 0}, {300, 200, 0}, {0, 0, 0}, {0, 0, -40}, {0, 0, 0}}},
        {{{20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}}},  // sides shorter than a stray
        {{{3, 0, 0}, {3, -2, 0}}},
        {{{100, 0, 0}, {40, 0, 0}}},  // there and back on one line
        // Short strokes turning 45 degrees, whose corners come from the running sums.
        {{{30, 12, 0}, {60, 0, 0}, {90, 12, 0}, {120, 0, 0}, {150, 12, 0}}},
        {{{100, 10, 0}, {0, 20, 0}}},              // a sharp turn: positions beyond the segment's end
        {{{40, 0, 0}, {40, 0, -30}, {80, 0, -30}}},  // a turn down and one out of the plane
        {{{1500, 0, 0}, {1500, 40, 0}}},           // a corner beyond the reach of exact running sums
        // The same out of the plane of the run's start: running sums of all three axes.
        {{{30, 12, -8}, {60, 0, -16}, {90, 12, -8}, {120, 0, 0}, {150, 12, -3}}},
        {{{30, 0, 0}, {60, 12, -5}, {90, 0, -5}, {120, 12, -5}}},
        {{{100, 10, -20}, {0, 20, -40}}},
        {{{700, 0, -10}, {700, 40, -10}}},
    };
    for (const Case& c : cases) {
        resetTestPlatform();
        std::vector<Point> expected{{0, 0, 0}};
        for (const Point& target : c.moves) {
            moveTo(target[0], target[1], target[2]);
            expected.push_back(target);
        }
        EXPECT_EQ(simFinishedPath(), expected);
    }
    resetTestPlatform();
    EXPECT_EQ(simFinishedPath(), (std::vector<Point>{{0, 0, 0}}));
}

TEST_F(SimMachineTest, LongLinesInThreeAxesNeedFewVertices)
{
    moveTo(2717, -1303, 411);
    moveTo(-95, 2, -1780);
    moveTo(-4000, 3999, -1781);
    const std::vector<Point> path = simFinishedPath();
    EXPECT_EQ(path.back(), (Point{-4000, 3999, -1781}));
    EXPECT_LE(path.size(), 16u) << testing::PrintToString(path);  // 9800 steps; a split per 1000 at most
    EXPECT_NE(std::find(path.begin(), path.end(), Point{2717, -1303, 411}), path.end());
    EXPECT_NE(std::find(path.begin(), path.end(), Point{-95, 2, -1780}), path.end());
}

TEST_F(SimMachineTest, AVeryLongStraightMoveHoldsBoundedMemoryAndKeepsItsCorner)
{
    moveTo(50'000, 21'317, -9'001);
    moveTo(50'000, 21'317 + 300, -9'001);
    // The capacity is the most the run ever held.
    EXPECT_LE(simMachine().pendingRun.capacity, 10'000u);
    const std::vector<Point> path = simFinishedPath();
    EXPECT_LE(path.size(), 12u) << testing::PrintToString(path);
    EXPECT_NE(std::find(path.begin(), path.end(), Point{50'000, 21'317, -9'001}), path.end());
    EXPECT_EQ(path.back(), (Point{50'000, 21'617, -9'001}));
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        // Every vertex before the corner lies on the long line (within a step), so nothing strays.
        const Point& v = path[i];
        const double t = static_cast<double>(v[0]) / 50'000;
        if (v[0] < 50'000) {
            EXPECT_LE(std::hypot(static_cast<double>(v[1]) - 21'317 * t, static_cast<double>(v[2]) + 9'001 * t), 1.0) << i;
        }
    }
}

TEST_F(SimMachineTest, PathPassesWithinOneStepOfEveryPositionOfACurve)
{
    struct Case {
        const char* name;
        std::vector<Point> targets;
    } cases[] = {{"circle", {}}, {"helix", {}}, {"corners in three axes", {{300, 200, 0}, {0, 0, -40}, {5, 0, 0}}}};
    for (int i = 1; i <= 720; ++i) {
        const double angle = i * M_PI / 360;
        const int64_t x = std::llround(2000 * std::sin(angle)), y = std::llround(2000 - 2000 * std::cos(angle));
        cases[0].targets.push_back({x, y, 0});
        cases[1].targets.push_back({x, y, std::llround(i * 1.37)});
    }
    for (const Case& c : cases) {
        resetTestPlatform();
        std::vector<Point> visited{{0, 0, 0}};
        for (const Point& target : c.targets) {
            const SimMachine& m = simMachine();
            const int64_t n = std::max({std::llabs(target[0] - m.position[simX]), std::llabs(target[1] - m.position[simY]),
                                        std::llabs(target[2] - m.position[simZ])});
            const Point from{m.position[simX], m.position[simY], m.position[simZ]};
            for (int64_t i = 1; i <= n; ++i) {
                const auto at = [&](int k) {
                    return from[k] + std::llround(static_cast<double>((target[k] - from[k]) * i) / static_cast<double>(n));
                };
                moveTo(at(0), at(1), at(2));
                visited.push_back({m.position[simX], m.position[simY], m.position[simZ]});
            }
        }
        const std::vector<Point> path = simFinishedPath();
        EXPECT_EQ(path.front(), (Point{0, 0, 0})) << c.name;
        EXPECT_EQ(path.back(), visited.back()) << c.name;
        EXPECT_LT(path.size() * 10, visited.size()) << c.name << ": memory follows the vertices, not the steps";
        double worst = 0;
        for (const Point& q : visited) worst = std::max(worst, distanceToPath(path, q));
        EXPECT_LE(worst, 1.0 + 1e-9) << c.name;
    }
}

TEST_F(SimMachineTest, RecordOfAKnownSeriesOfPortWrites)
{
    setIdlePortLevels(0x40, 12);
    busyLoop(10);
    portWrite(simControlPort, 13);
    for (int i = 0; i < 3; ++i) pulse(0x00, 0x01);  // X +3
    for (int i = 0; i < 2; ++i) pulse(0x20, 0x02);  // Y -2
    portWrite(simDataPort, 0x80);                   // B high (also C direction plus)
    portWrite(simDataPort, 0x88);                   // A high: a C step
    portWrite(simDataPort, 0x80);                   // A low again
    portRead(simStatusPort);
    busyLoop(90);
    const std::string json = simRecordJson("GRAVLIN", clockMicroseconds());
    const std::string expected =
        "{\n"
        "  \"program\": \"GRAVLIN\",\n"
        "  \"virtual_us\": 100,\n"
        "  \"steps\": {\"x\": [3, 0], \"y\": [0, 2], \"z\": [0, 0], \"c\": [1, 0]},\n"
        "  \"position\": {\"x\": 3, \"y\": -2, \"z\": 0, \"c\": 1},\n"
        "  \"path\": [[0, 0, 0], [3, 0, 0], [3, -2, 0]],\n"
        "  \"aux\": {\"A\": [[10, 1], [10, 0]], \"B\": [[10, 1]], \"C\": [[10, 0]], \"D\": []},\n"
        "  \"port\": {\"data_writes\": 18, \"control_writes\": 1, \"status_reads\": 1}\n"
        "}\n";
    EXPECT_EQ(json, expected);
    // Nothing said the C axis was in use: the rising output A is no motor step in the summary.
    EXPECT_EQ(simSummaryLine("GRAVLIN"), "gravlin-sim: 5 steps, ends at X 3 Y -2 Z 0 (gravlin-sim.json and .svg)");
}

// A path of far more vertices than the writer gathers at once comes out whole, in order, to a file
// as into a text.
TEST_F(SimMachineTest, TheRecordOfALongPathHoldsEveryVertexInOrder)
{
    for (int64_t i = 1; i <= 3000; ++i) moveTo(i * 7, (i % 2) * 5 - 12'345, -(i % 3) * 20);
    const std::vector<Point> path = simFinishedPath();
    ASSERT_GT(path.size(), 3000u);
    std::string expected = "\"path\": [";
    for (std::size_t i = 0; i < path.size(); ++i)
        expected += (i ? ", [" : "[") + std::to_string(path[i][0]) + ", " + std::to_string(path[i][1]) + ", " +
                    std::to_string(path[i][2]) + "]";
    expected += "],\n";
    const std::string json = simRecordJson("GRAVLIN", clockMicroseconds());
    EXPECT_NE(json.find(expected), std::string::npos);

    const TemporaryDirectory temporary("platform_sim");
    const std::filesystem::path file = temporary.path() / "record.json";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(simWriteRecordJson(out, "GRAVLIN", clockMicroseconds()));
    std::fclose(out);
    EXPECT_EQ(readFileBytes(file), json);
}

// Each file job's virtual time by what the program said it went to: a move marked as drawing or
// travel does not take over while homing or a pause holds the time, the pause is counted apart.
TEST_F(SimMachineTest, JobTimeByTaskWithThePausesApart)
{
    busyLoop(5'000'000);  // before the job: not counted
    noteFileJob(true);
    const MachineTask before = noteMachineTask(MachineTask::homing);
    noteJobMove(0);  // homing's own moves
    busyLoop(2'000'000);
    noteMachineTask(before);
    noteJobStart(12'345'678.4, 1000, 1000);
    noteJobMove(1);
    busyLoop(7'000'000);
    const MachineTask drawing = noteMachineTask(MachineTask::paused);
    noteJobMove(0);  // a jog move of an adjust
    busyLoop(60'000'000);
    noteMachineTask(drawing);
    busyLoop(500'000);
    noteJobMove(0);
    busyLoop(3'000'000);
    noteFileJob(false);
    busyLoop(1'000'000);  // after the job: not counted

    const std::string json = simRecordJson("GRAVLIN", clockMicroseconds());
    EXPECT_NE(json.find("\"jobs\": [\n    {\"started_us\": 5000000, \"job_us\": 12500000, \"homing_us\": 2000000, "
                        "\"drawing_us\": 7500000, \"travel_us\": 3000000, \"other_us\": 0, \"paused_us\": 60000000, "
                        "\"estimate_us\": 12345678}\n  ],\n  \"port\""),
              std::string::npos)
        << json;
    EXPECT_EQ(simSummaryLine("GRAVLIN"),
              "gravlin-sim: 0 steps, ends at X 0 Y 0 Z 0; job time 0:00:12.5: homing 0:00:02.0,\n"
              "drawing 0:00:07.5, travel 0:00:03.0, paused 0:01:00.0 apart\n(gravlin-sim.json and .svg)");
}

TEST_F(SimMachineTest, SummaryStaysWithinEightyColumns)
{
    struct Case {
        int64_t steps;
        std::array<int64_t, 4> position;
        int lines;
    } cases[] = {
        {99999, {0, 0, 0, 0}, 1},
        {12345678, {-2147483647, -2147483647, -2147483647, -2147483647}, 3},
        {1, {-2000000000, -2000000000, -2000000, -5}, 2},
    };
    setCAxisOnPort(true);  // the longest form names the C motor too
    for (const Case& c : cases) {
        simMachine().stepsPlus[simX] = c.steps;
        for (std::size_t motor = 0; motor < 4; ++motor) simPlaceMotor(static_cast<SimMotor>(motor), c.position[motor]);
        const std::string summary = simSummaryLine("GRAVLIN");
        std::istringstream text(summary);
        int lines = 0;
        for (std::string line; std::getline(text, line); ++lines) EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(lines, c.lines) << summary;
        EXPECT_NE(summary.find("(gravlin-sim.json and .svg)"), std::string::npos) << summary;
    }
}

// The picture's polyline whose points begin with the given text; empty when there is none.
std::string polylineWith(const std::string& svg, const std::string& points)
{
    const std::size_t at = svg.find("points=\"" + points);
    if (at == std::string::npos) return std::string();
    const std::size_t from = svg.rfind("<polyline", at);
    return svg.substr(from, svg.find("/>", at) - from);
}

TEST_F(SimMachineTest, PictureShowsToolDownSolidTravelDashedStartAndScale)
{
    moveTo(1000, 0, 0);     // travel at the power-on Z
    moveTo(1000, 0, -50);   // lower
    moveTo(1000, 800, -50); // draw
    moveTo(1000, 800, 0);   // lift
    const std::string svg = simPictureSvg("GRAVLIN");
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    const std::string drawn = polylineWith(svg, "1000,0 1000,800\"");
    ASSERT_FALSE(drawn.empty()) << svg;
    EXPECT_EQ(drawn.find("dasharray"), std::string::npos) << "the tool-down line is solid";
    const std::string travel = polylineWith(svg, "0,0 ");
    ASSERT_FALSE(travel.empty()) << svg;
    EXPECT_NE(travel.find("dasharray"), std::string::npos) << "travel is dashed";
    EXPECT_NE(svg.find("<title>start</title>"), std::string::npos);
    EXPECT_NE(svg.find("200 steps</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// Each stroke in the colour of its line color, the colours in a key; a move at no color is
// travel and changes none.
TEST_F(SimMachineTest, PictureColorsTheStrokesByLineColorWithAKey)
{
    noteJobMove(0);
    moveTo(1000, 0, 0);      // travel
    moveTo(1000, 0, -50);    // lower
    noteJobMove(3);
    moveTo(1000, 800, -50);  // a stroke of color 3
    noteJobMove(5);
    moveTo(0, 800, -50);     // on at color 5 from the corner
    noteJobMove(0);
    moveTo(0, 800, 0);       // lift
    noteJobMove(0);
    moveTo(0, 0, 0);
    const std::string svg = simPictureSvg("GRAVLIN");
    const std::string third = polylineWith(svg, "1000,0 1000,800\"");
    const std::string fifth = polylineWith(svg, "1000,800 0,800\"");
    ASSERT_FALSE(third.empty()) << svg;
    ASSERT_FALSE(fifth.empty()) << svg;
    EXPECT_NE(third.find("stroke=\"#2ca02c\""), std::string::npos) << third;
    EXPECT_NE(fifth.find("stroke=\"#9467bd\""), std::string::npos) << fifth;
    EXPECT_NE(svg.find(">line colors</text>"), std::string::npos) << svg;
    EXPECT_LT(svg.find(">color 3</text>"), svg.find(">color 5</text>")) << svg;
    EXPECT_EQ(svg.find(">color 0</text>"), std::string::npos) << svg;
}

// MOLVEK's travel between the cuts, as the program said it went, is dashed; the cuts stay solid
// in the colours of their depth.
TEST_F(SimMachineTest, MillPictureDashesTheTravelBetweenTheCuts)
{
    noteJobMove(1);
    moveTo(0, 0, -100);      // plunge
    moveTo(1000, 0, -100);   // cut
    noteJobMove(0);
    moveTo(1000, 600, -100); // travel to the next cut
    noteJobMove(1);
    moveTo(0, 600, -100);    // cut
    const std::string svg = simPictureSvg("MOLVEK");
    const std::string travel = polylineWith(svg, "1000,0 1000,600\"");
    ASSERT_FALSE(travel.empty()) << svg;
    EXPECT_NE(travel.find("dasharray"), std::string::npos) << travel;
    for (const char* cut : {"0,0 1000,0\"", "1000,600 0,600\""}) {
        const std::string line = polylineWith(svg, cut);
        ASSERT_FALSE(line.empty()) << cut << "\n" << svg;
        EXPECT_EQ(line.find("dasharray"), std::string::npos) << line;
    }
}

TEST_F(SimMachineTest, PictureTakesTheTravelLevelFromTheToolUpPositionNotFromPowerOn)
{
    moveTo(0, 0, 600);      // a homing that leaves Z at its switch
    moveTo(1000, 0, 600);   // travel
    portToolUpHere();       // as the program says before each lowering
    moveTo(1000, 0, 550);   // lower
    moveTo(1000, 800, 550); // draw
    const std::string svg = simPictureSvg("GRAVLIN");
    const std::string travel = polylineWith(svg, "0,0 0,0 1000,0");
    ASSERT_FALSE(travel.empty()) << svg;
    EXPECT_NE(travel.find("dasharray"), std::string::npos) << "travel at the switch height is dashed";
    const std::string drawn = polylineWith(svg, "1000,0 1000,800\"");
    ASSERT_FALSE(drawn.empty()) << svg;
    EXPECT_EQ(drawn.find("dasharray"), std::string::npos) << "the line drawn below it is solid";
}

// A first stroke that starts at the home point: the path begins with the lowering, and the
// drawing is still solid and the way back dashed.
TEST_F(SimMachineTest, PictureOfAFirstStrokeFromTheHomePointIsNotInverted)
{
    portToolUpHere();
    moveTo(0, 0, -125);     // lower
    moveTo(1000, 0, -125);  // draw
    moveTo(1000, 0, 0);     // lift
    moveTo(0, 0, 0);        // travel home
    const std::string svg = simPictureSvg("GRAVLIN");
    const std::string drawn = polylineWith(svg, "0,0 1000,0\"");
    ASSERT_FALSE(drawn.empty()) << svg;
    EXPECT_EQ(drawn.find("dasharray"), std::string::npos) << svg;
    const std::string travel = polylineWith(svg, "1000,0 1000,0 0,0");
    ASSERT_FALSE(travel.empty()) << svg;
    EXPECT_NE(travel.find("dasharray"), std::string::npos) << svg;
}

// While data lines 3 and 7 carry the C motor its steps are counted like those of X, Y and Z and
// cost no memory per step; otherwise they are outputs A and B, and the summary has no C motor.
TEST_F(SimMachineTest, CMotorStepsAreCountedAndOnlyAUsedCAxisIsInTheSummary)
{
    struct Case {
        bool cOnPort;
        std::size_t auxAChanges;
        const char* summary;
    };
    const Case cases[] = {
        {true, 0, "gravlin-sim: 20001 steps, ends at X 1 Y 0 Z 0 C 20000\n(gravlin-sim.json and .svg)"},
        {false, 40000, "gravlin-sim: 1 steps, ends at X 1 Y 0 Z 0 (gravlin-sim.json and .svg)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cOnPort);
        resetTestPlatform();
        setCAxisOnPort(c.cOnPort);
        pulse(0x00, 0x01);
        for (int i = 0; i < 20000; ++i) pulse(0x80, 0x08);  // C plus, or output A on and off
        const SimMachine& m = simMachine();
        EXPECT_EQ(m.stepsPlus[simC], 20000);
        EXPECT_EQ(m.aux[0].size(), c.auxAChanges);
        EXPECT_EQ(m.aux[1].size(), c.cOnPort ? 0u : 1u);
        if (c.cOnPort) {
            EXPECT_LT(simRecordJson("GRAVLIN", clockMicroseconds()).size(), 1000u);
        }
        EXPECT_EQ(simSummaryLine("GRAVLIN"), c.summary);
    }
    // The C axis turned off again later in the run still was in use.
    setCAxisOnPort(true);
    setCAxisOnPort(false);
    EXPECT_NE(simSummaryLine("GRAVLIN").find(" C 20000"), std::string::npos);
}

TEST_F(SimMachineTest, MillRecordHasNoCAxis)
{
    pulse(0x00, 0x01);
    portWrite(simDataPort, 0x08);  // output A on: MOLVEK has no C motor on data bit 3
    portWrite(simDataPort, 0x00);
    const std::string json = simRecordJson("MOLVEK", clockMicroseconds());
    EXPECT_NE(json.find("\"steps\": {\"x\": [1, 0], \"y\": [0, 0], \"z\": [0, 0]},"), std::string::npos) << json;
    EXPECT_NE(json.find("\"position\": {\"x\": 1, \"y\": 0, \"z\": 0},"), std::string::npos) << json;
    EXPECT_NE(json.find("\"A\": [[0, 1], [0, 0]]"), std::string::npos) << json;
}

TEST_F(SimMachineTest, MillPictureShadesThePathByDepthWithAKey)
{
    struct Stretch {
        const char* points;  // the start of the polyline's points
        const char* colour;
    };
    struct Case {
        const char* name;
        std::vector<Point> moves;
        std::vector<std::string> labels;  // highest Z first
        std::vector<Stretch> stretches;
    };
    const Case cases[] = {
        // Two passes at their own levels, reached by a plunge and left by a lift.
        {"pocket",
         {{0, 0, -50}, {800, 0, -50}, {800, 0, -100}, {0, 0, -100}, {0, 0, 0}},
         {"Z 0", "Z -50", "Z -100"},
         {{"0,0 800,0\"", "#2a788e"}, {"800,0 0,0\"", "#440154"}}},
        // A descending square spiral through seven levels: six equal bands of depth.
        {"spiral",
         {{100, 0, -10}, {100, 100, -20}, {0, 100, -30}, {0, 0, -40}, {100, 0, -50}, {100, 100, -60}},
         {"Z -10 to 0", "Z -20 to -10", "Z -30 to -20", "Z -40 to -30", "Z -50 to -40", "Z -60 to -50"},
         {{"0,0 100,0\"", "#c9c31b"}, {"100,0 100,100\"", "#7ad151"}, {"100,0 100,100\"", "#440154"}}},
        // A straight ramp between two levels changes colour halfway down.
        {"ramp", {{600, 0, -60}}, {"Z 0", "Z -60"}, {{"0,0 300,0\"", "#c9c31b"}, {"300,0 600,0\"", "#440154"}}},
        // One that changes colour between two steps.
        {"short ramp", {{7, 0, -60}}, {"Z 0", "Z -60"}, {{"0,0 3.5,0\"", "#c9c31b"}, {"3.5,0 7,0\"", "#440154"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSimMachine();
        for (const Point& p : c.moves) moveTo(p[0], p[1], p[2]);
        const std::string svg = simPictureSvg("MOLVEK");
        std::size_t at = svg.find(">depth, Z in steps</text>");
        ASSERT_NE(at, std::string::npos) << svg;
        for (const std::string& label : c.labels) {
            at = svg.find(">" + label + "</text>", at);
            EXPECT_NE(at, std::string::npos) << label << " in its place in the key\n" << svg;
        }
        for (const Stretch& stretch : c.stretches) {
            bool found = false;
            for (std::size_t from = svg.find(std::string("points=\"") + stretch.points); from != std::string::npos;
                 from = svg.find(std::string("points=\"") + stretch.points, from + 1)) {
                const std::size_t begin = svg.rfind("<polyline", from);
                found = found || svg.substr(begin, from - begin).find(std::string("stroke=\"") + stretch.colour) !=
                                     std::string::npos;
            }
            EXPECT_TRUE(found) << stretch.points << " in " << stretch.colour << "\n" << svg;
        }
        EXPECT_EQ(svg.find("dasharray"), std::string::npos) << "a mill has no tool lift to show";
    }
}

// Every number of the picture's points as "%.10g" writes it: whole ones, fractions and those so far
// out that they take an exponent.
TEST_F(SimMachineTest, MillPictureWritesItsNumbersInTheirShortestForm)
{
    moveTo(3, 0, -60);
    moveTo(10, 0, 0);
    simPlaceMotor(simX, 9'999'999'990);
    moveTo(10'000'000'030, 0, -60);
    const std::string svg = simPictureSvg("MOLVEK");
    int fractions = 0, exponents = 0, numbers = 0;
    for (std::size_t at = svg.find("points=\""); at != std::string::npos; at = svg.find("points=\"", at + 1)) {
        const std::size_t begin = at + 8, end = svg.find('"', begin);
        std::istringstream points(svg.substr(begin, end - begin));
        for (std::string point; points >> point;) {
            const std::size_t comma = point.find(',');
            ASSERT_NE(comma, std::string::npos) << point;
            for (const std::string& text : {point.substr(0, comma), point.substr(comma + 1)}) {
                char canonical[32];
                std::snprintf(canonical, sizeof canonical, "%.10g", std::strtod(text.c_str(), nullptr));
                EXPECT_EQ(text, canonical);
                fractions += text.find('.') != std::string::npos && text.find('e') == std::string::npos;
                exponents += text.find('e') != std::string::npos;
                ++numbers;
            }
        }
    }
    EXPECT_GT(fractions, 0) << svg;
    EXPECT_GT(exponents, 0) << svg;
    EXPECT_GT(numbers, fractions + exponents) << svg;
}

TEST_F(SimMachineTest, ShutdownPutsTheOutputsIdleAndWritesTheRecordFiles)
{
    const TemporaryDirectory temporary("platform_sim");
    const std::filesystem::path& directory = temporary.path();
    std::string printed;
    {
        const InDirectory here(directory);
        ASSERT_TRUE(here.entered()) << "no temporary directory to work in";
        portStart("MOLVEK");
        setIdlePortLevels(0x40, 13);
        pulse(0x00, 0x01);
        portWrite(simDataPort, 0x08);  // output A on and off: no step of a C motor MOLVEK has not got
        portWrite(simDataPort, 0x00);
        testing::internal::CaptureStdout();
        portShutdown();
        printed = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(simMachine().dataRegister, 0x40);
    EXPECT_EQ(simMachine().controlRegister, 13);
    EXPECT_EQ(printed, "molvek-sim: 1 steps, ends at X 1 Y 0 Z 0 (molvek-sim.json and .svg)\n");
    const std::string record = readFileBytes(directory / "molvek-sim.json");
    EXPECT_NE(record.find("\"program\": \"MOLVEK\""), std::string::npos);
    EXPECT_NE(record.find("\"path\": [[0, 0, 0], [1, 0, 0]]"), std::string::npos) << record;
    EXPECT_TRUE(std::filesystem::exists(directory / "molvek-sim.svg"));
}

TEST_F(SimMachineTest, EndProgramPutsTheOutputsIdle)
{
    setIdlePortLevels(0x40, 12);
    portWrite(simDataPort, 0x0F);
    portWrite(simControlPort, 13);
    EXPECT_THROW(endProgram(0), ProgramEnded);
    EXPECT_EQ(simMachine().dataRegister, 0x40);
    EXPECT_EQ(simMachine().controlRegister, 12);
}

}  // namespace
