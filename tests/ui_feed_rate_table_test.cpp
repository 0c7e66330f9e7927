/*
 * Runs the delay dialog of showFeedRateTable against the console in memory: the tests set step
 * scales and delays in machineConfig, queue the answers as keys, call the dialog, then read back
 * screen rows and stored delays. The key script decides where a run ends, because a prompt that
 * finds no key throws KeyScriptExhausted. Answers therefore have to be queued before the call, and
 * an empty script afterwards shows that the dialog used them up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "tests/support/test_platform.h"
#include "screen/screen.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temporary_directory.h"
#include "ui/feed_rate_table.h"

namespace {

std::string row(int number)
{
    const std::string text = utf8FromCp437(screenRow(number));
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// One Return-ended answer per prompt, each key typed long after the last.
void answer(const std::vector<std::string>& answers)
{
    std::string keys;
    // An empty answer becomes a bare Return, which keeps the delay on offer.
    for (const std::string& text : answers) keys += text + "\r";
    pressKeysLater(keys);
}

using FeedRateTable = GravlinTest;

TEST_F(FeedRateTable, PreviewShowsInchesPerMinuteWithTheSignOfEachAxis)
{
    // A step takes 500 µs on top of its delay, so X at 0 µs gives 1E6 / 500 / 1000 * 60 = 120
    // in/min. A negative scale turns only the sign: Z gives -240.
    machineConfig.stepsPerInchX = 1000;
    machineConfig.stepsPerInchY = 2000;
    machineConfig.stepsPerInchZ = -500;
    EXPECT_THROW(showFeedRateTable(), KeyScriptExhausted);  // at the first delay prompt
    EXPECT_EQ(row(4), "Approximate feed rates in Inches per Minute by motor step delay of µs per step:");
    EXPECT_EQ(row(5), "    0 µs/step: x=        120 in/min, y=         60 in/min, z=       -240 in/min");
    EXPECT_EQ(row(8), " 4000 µs/step: x= 13.3333333 in/min, y= 6.66666666 in/min, z= -26.666666 in/min");
    EXPECT_EQ(row(11), "32000 µs/step: x= 1.84615384 in/min, y= 0.92307692 in/min, z= -3.6923076 in/min");
    EXPECT_EQ(row(12), "FEED_INCHES_PER_MIN = ((1E6/(DELAY_µS+SINGLE_STEP_µS)/STEPS_PER_INCH)*60");
    EXPECT_EQ(row(13), "");
    EXPECT_EQ(row(16), "You can enter any delay amount for any line color to control the feed rate.");
    EXPECT_EQ(row(21), "µs/step for Do-Tool-Path with x y z axis file line color No. 1:          0");
}

TEST_F(FeedRateTable, AnAxisWithoutStepsPerInchShowsNoFigure)
{
    for (int delayUs : {0, 32000}) {
        // -0.0 compares equal to 0.0, so both count as no scale. The word is padded to ten
        // characters, the width of a figure, to keep the columns in line.
        EXPECT_EQ(feedRateFigure(delayUs, 0), "      none");
        EXPECT_EQ(feedRateFigure(delayUs, -0.0), "      none");
    }
}

TEST_F(FeedRateTable, DelaysOfColorsOneToSixteenAndTheToolMoves)
{
    for (int i = 0; i < 256; ++i) machineConfig.feedDelayUs[i] = 500 + i;
    // Color 1 refuses 65000001 and takes 65000000; 2 keeps its delay; 3 takes 0; 4 rounds.
    std::vector<std::string> answers{"65000001", "65000000", "", "0", "12.5", "-1", "9"};
    for (int color = 6; color <= 16; ++color) answers.push_back(std::to_string(color * 100));
    answers.insert(answers.end(), {"700", "800"});
    // Twenty answers serve eighteen prompts: 65000001 and -1 are refused and asked again, so the 9
    // lands in color 5.
    answer(answers);
    showFeedRateTable();
    EXPECT_EQ(keysLeft(), 0u);

    const MachineConfig& c = machineConfig;
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{880, 0, 220, 0}));
    // No prompt asks for entry 0; the dialog itself turns its 500 into 0.
    EXPECT_EQ(c.feedDelayUs[0], 0);
    EXPECT_EQ(c.feedDelayUs[1], 65000000);
    EXPECT_EQ(c.feedDelayUs[2], 502);
    EXPECT_EQ(c.feedDelayUs[3], 0);
    EXPECT_EQ(c.feedDelayUs[4], 13);
    EXPECT_EQ(c.feedDelayUs[5], 9);
    for (int color = 6; color <= 16; ++color) EXPECT_EQ(c.feedDelayUs[color], color * 100);
    for (int color = 17; color <= 255; ++color) EXPECT_EQ(c.feedDelayUs[color], 500 + color);
    EXPECT_EQ(c.zToolDelayCwUs, 700);
    EXPECT_EQ(c.zToolDelayCcwUs, 800);
    // Every color on the same line, the tool delays on the two below it.
    EXPECT_EQ(row(21), "µs/step for Do-Tool-Path with x y z axis file line color No. 16:       1600");
    EXPECT_EQ(row(22), "µs/step for z axis (tool) cw rotation, 0 µs to 65000000 µs ....:        700");
    EXPECT_EQ(row(23), "µs/step for z axis (tool) ccw rotation, 0 µs to 65000000 µs ...:        800");
}

// The suite has its own name because GoogleTest does not let TEST and TEST_F share one.
TEST(FeedRateTableMolvek, EndsAfterColorSixteen)
{
    startSystem(molvekIdentity);
    machineConfig.feedDelayUs[0] = 250;
    machineConfig.stepsPerInchZ = 4000;
    answer(std::vector<std::string>(16, ""));
    showFeedRateTable();  // a tool delay prompt would find no key
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(machineConfig.feedDelayUs[0], 0);
    EXPECT_EQ(row(5), "    0 µs/step: x=        120 in/min, y=        120 in/min, z=         30 in/min");
    EXPECT_EQ(row(22), "");
}

}  // namespace
