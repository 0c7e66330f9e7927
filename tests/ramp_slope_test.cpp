/*
 * Builds the ramp delay table with buildRampSlope and compares single entries with worked values.
 * The mode number picks the source: presets such as 1, 3 and 10 load their own points into
 * machineConfig.rampPoints, 11 uses the points already there, and 0 or 12 gives an all-zero table.
 * The results land in shared state, the table rampSlope and machineConfig, so a test puts its
 * settings in place before the build and reads afterwards.
 */
#include <algorithm>
#include <chrono>

#include "config/ramp_slope.h"
#include "tests/support/system_fixture.h"

namespace {

// The table runs backwards: entry 10000 holds the delay at 0 steps and entry 0 the delay at 10000
// steps, so steps must stay within 0 to 10000.
int32_t delayAtSteps(int steps) { return rampSlope[10000 - steps]; }

using RampSlopeTest = GravlinTest;

TEST_F(RampSlopeTest, PresetModeOneSamplesTheSlopeAsTheLastWriteLeavesIt)
{
    // Between 1 and 8 steps the delay falls 275 us a step: 5588 - 7 * 275 = 3663. Entry 0 reads
    // half a step's fall below 6000, where that line would start, because later samples overwrite
    // earlier ones in the same entry.
    buildRampSlope(1);
    const struct {
        int steps;
        int32_t delayUs;
    } cases[] = {{0, 5863}, {1, 5588}, {8, 3663}, {16, 1588}, {32, 1197},
                 {200, 700}, {1000, 288}, {2048, 150}, {4096, 0}};
    for (const auto& c : cases) EXPECT_EQ(delayAtSteps(c.steps), c.delayUs) << c.steps << " steps";
    EXPECT_TRUE(std::all_of(rampSlope, rampSlope + 10000 - 4096, [](int32_t d) { return d == 0; }));
}

TEST_F(RampSlopeTest, ShortSegmentStartIndexIsWhereTheSlopeFallsToTheStartDelay)
{
    const struct {
        int32_t startDelayUs;
        uint16_t index;
    } cases[] = {{2000, 15}, {1000, 58}};
    for (const auto& c : cases) {
        // The index is worked out during the build, so the limit has to be set first. For 2000 us
        // it is 15, since 14 steps still give 2013 and 15 give 1738.
        machineConfig.shortSegmentStartDelayUs = c.startDelayUs;
        buildRampSlope(1);
        EXPECT_EQ(machineConfig.shortSegmentStartIndex, c.index) << c.startDelayUs << " us";
    }
    EXPECT_EQ(delayAtSteps(14), 2013);
    EXPECT_EQ(delayAtSteps(15), 1738);
}

TEST_F(RampSlopeTest, SlowestPresetReachesZeroOneStepFromTheTableEdge)
{
    buildRampSlope(10);
    EXPECT_EQ(delayAtSteps(0), 19717);
    EXPECT_EQ(delayAtSteps(9999), 0);
    EXPECT_GT(delayAtSteps(9990), 0);
}

TEST_F(RampSlopeTest, OperatorPointsAllZeroGiveAnEmptySlope)
{
    // Non-zero fillers show that the build itself clears the table and the index.
    std::fill(rampSlope, rampSlope + rampSlopeEntries, 77);
    machineConfig.shortSegmentStartIndex = 99;
    buildRampSlope(11);
    EXPECT_TRUE(std::all_of(rampSlope, rampSlope + rampSlopeEntries, [](int32_t d) { return d == 0; }));
    EXPECT_EQ(machineConfig.shortSegmentStartIndex, 0);
}

TEST_F(RampSlopeTest, OperatorPointsShapeTheSlope)
{
    const RampPoint points[9] = {{0, 1000}, {10, 0}, {10, 0}, {10, 0}, {10, 0},
                                 {10, 0},   {10, 0}, {10, 0}, {10, 0}};
    std::copy(points, points + 9, machineConfig.rampPoints);
    buildRampSlope(11);
    EXPECT_EQ(delayAtSteps(10), 0);
    // The fall is 100 us a step, so the last sample in entry 0, just short of half a step, is near
    // 950 rather than 1000.
    EXPECT_GT(delayAtSteps(0), 900);
    EXPECT_EQ(delayAtSteps(11), 0);
}

TEST_F(RampSlopeTest, BuildingAPresetReplacesTheOperatorPoints)
{
    for (RampPoint& p : machineConfig.rampPoints) p = {1, 1};
    buildRampSlope(3);
    const RampPoint mode3[9] = {{0, 10000}, {16, 2000}, {32, 1500}, {64, 1200}, {200, 750},
                                {512, 600}, {1024, 400}, {2048, 200}, {4096, 0}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(machineConfig.rampPoints[i].steps, mode3[i].steps) << "point " << i + 1;
        EXPECT_EQ(machineConfig.rampPoints[i].delayUs, mode3[i].delayUs) << "point " << i + 1;
    }
}

TEST_F(RampSlopeTest, ModesOutsideOneToElevenLeaveTheTableEmpty)
{
    for (uint8_t mode : {uint8_t{0}, uint8_t{12}, uint8_t{255}}) {
        buildRampSlope(1);
        // The mode 1 build before it fills the table, so zeros here can only come from this call.
        buildRampSlope(mode);
        EXPECT_TRUE(std::all_of(rampSlope, rampSlope + rampSlopeEntries, [](int32_t d) { return d == 0; }))
            << "mode " << int{mode};
    }
}

TEST_F(RampSlopeTest, PointsOutsideTheTableAreClippedIntoIt)
{
    // Step counts a hand-edited file could hold; a write beyond either end of the table shows
    // under the sanitizer build. The clipped points are the ones kept.
    const RampPoint points[9] = {{-50, 3000}, {20, 2000}, {20000, 0}, {20000, 0}, {20000, 0},
                                 {20000, 0},  {20000, 0}, {20000, 0}, {20000, 0}};
    std::copy(points, points + 9, machineConfig.rampPoints);
    buildRampSlope(11);
    // Clipping is written back to the settings: -50 becomes 0 and 20000 becomes 10000.
    EXPECT_EQ(machineConfig.rampPoints[0].steps, 0);
    EXPECT_EQ(machineConfig.rampPoints[2].steps, 10000);
    EXPECT_EQ(delayAtSteps(20), 2000);
    EXPECT_EQ(delayAtSteps(10000), 0);
    EXPECT_GT(delayAtSteps(5000), 0);
}

TEST_F(RampSlopeTest, HugeOperatorDelaysBuildAtOnceWithEachEntryFromTheLastSampleOnIt)
{
    // A hand-edited file: two billion microseconds falling to 0 over ten steps. The walk along
    // that length takes two billion samples, yet only eleven entries can change.
    const RampPoint points[9] = {{0, 2'000'000'000}, {10, 0}, {10, 0}, {10, 0}, {10, 0},
                                 {10, 0},            {10, 0}, {10, 0}, {10, 0}};
    std::copy(points, points + 9, machineConfig.rampPoints);
    const auto start = std::chrono::steady_clock::now();
    buildRampSlope(11);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The last sample rounding to the entry k steps away lies just short of k + 0.5 steps.
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(delayAtSteps(k), 2'000'000'000 - (2 * k + 1) * 100'000'000.0, 2) << k << " steps";
    EXPECT_EQ(delayAtSteps(10), 0);
    EXPECT_EQ(delayAtSteps(11), 0);
}

}  // namespace
