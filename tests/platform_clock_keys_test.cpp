// The virtual clock, the key script of the memory console and the speaker record.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/test_platform.h"

namespace {

// Each test starts with the clock at 0 and an empty key script, which the absolute times below
// rely on.
class ClockKeysTest : public ::testing::Test {
protected:
    void SetUp() override { resetTestPlatform(); }
};

TEST_F(ClockKeysTest, BusyLoopIsOneMicrosecondPerIterationAndDelaysAdvanceByMilliseconds)
{
    busyLoop(5000);
    EXPECT_EQ(clockMicroseconds(), 5000u);
    delayMilliseconds(12);
    EXPECT_EQ(clockMicroseconds(), 17000u);
    const TimeOfDay before = timeOfDay();
    EXPECT_EQ(clockMicroseconds(), 17000u) << "a time query costs no time";
    // 17000 us are 1.7 hundredths, cut down to 1.
    EXPECT_EQ(before.hundredths, 1);
    // Added to the 17 ms already passed this makes 3.467 s after 1 h 2 min, hence 46 hundredths
    // below and not 45.
    advanceVirtualClock(3'723'450'000);  // 1 h 2 min 3.45 s later
    const TimeOfDay later = timeOfDay();
    EXPECT_EQ(later.hours, 1);
    EXPECT_EQ(later.minutes, 2);
    EXPECT_EQ(later.seconds, 3);
    EXPECT_EQ(later.hundredths, 46);
}

TEST_F(ClockKeysTest, TimingRecordCountsTotalsAlwaysAndCallsOnlyWhenAsked)
{
    busyLoop(7);
    delayMilliseconds(2);
    EXPECT_EQ(timingRecord().busyLoopIterations, 7u);
    EXPECT_EQ(timingRecord().delayedMilliseconds, 2u);
    EXPECT_TRUE(timingRecord().busyLoops.empty());
    EXPECT_TRUE(timingRecord().millisecondDelays.empty());
    timingRecord().recordCalls = true;
    busyLoop(3);
    // A loop of no iterations is still a call and gets its own entry.
    busyLoop(0);
    delayMilliseconds(10);
    EXPECT_EQ(timingRecord().busyLoops, (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(timingRecord().millisecondDelays, (std::vector<uint32_t>{10}));
    // The total runs on from before recording was switched on: 7 + 3 + 0.
    EXPECT_EQ(timingRecord().busyLoopIterations, 10u);
    resetTestPlatform();
    EXPECT_FALSE(timingRecord().recordCalls);
    EXPECT_EQ(clockMicroseconds(), 0u);
}

// The speed calibration counts passes of one time query and 5000 iterations per second.
TEST_F(ClockKeysTest, CalibrationPassesPerSecondMeasureAbout200)
{
    int start = timeOfDay().seconds;
    while (timeOfDay().seconds == start) busyLoop(5000);  // reach a change of the seconds
    start = timeOfDay().seconds;
    int passes = 0;
    // The second begins exactly at the first query. Passes 1 to 200 query at 0 to 995 ms and still
    // see the old second; pass 201 sees the new one but is counted too.
    for (int current = start; current == start; ++passes) {
        current = timeOfDay().seconds;
        busyLoop(5000);
    }
    EXPECT_EQ(passes, 201);
}

TEST_F(ClockKeysTest, KeysComeInOrderAndWaitingDoesNotConsume)
{
    pressKeys("a1");
    pressKey(keyReturn);
    pressExtendedKey(scanUp);
    // Three plain keys and one extended key, which counts as two: a 0 and then its scan code.
    EXPECT_EQ(keysLeft(), 5u);
    EXPECT_TRUE(keyWaiting());
    EXPECT_TRUE(keyWaiting());
    waitUntilKeyWaiting();
    EXPECT_EQ(keysLeft(), 5u);
    std::vector<int> got;
    while (keysLeft() > 0) got.push_back(readKey());
    EXPECT_EQ(got, (std::vector<int>{'a', '1', 13, 0, 72}));
    EXPECT_FALSE(keyWaiting());
    EXPECT_EQ(clockMicroseconds(), 0u) << "keys already there cost no time";
}

TEST_F(ClockKeysTest, AHeldBackKeyWaitsForItsTimeAndReadingItAdvancesTheClock)
{
    pressKey('P', 2000);
    pressKey('Q', 1000);  // a later key never overtakes an earlier one
    EXPECT_FALSE(keyWaiting());
    busyLoop(1999);
    EXPECT_FALSE(keyWaiting());
    busyLoop(1);
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 'P');
    EXPECT_EQ(readKey(), 'Q');
    // The time is a point on the clock and not a delay from now: the clock stands at 2000 here and
    // reads 50000 after the wait.
    pressExtendedKey(scanDown, 50'000);
    waitUntilKeyWaiting();
    EXPECT_EQ(clockMicroseconds(), 50'000u) << "the operator presses the key at its time";
    EXPECT_EQ(readKey(), 0);
    EXPECT_EQ(readKey(), scanDown);
    EXPECT_EQ(clockMicroseconds(), 50'000u);
}

TEST_F(ClockKeysTest, WaitingOnAnEmptyScriptFailsWithTheScreen)
{
    consoleWrite("Press [Any-Key].");
    // The plus sign turns each lambda into a plain function pointer; without it the two would have
    // different types and could not share a list.
    for (const auto& wait : {+[] { readKey(); }, +[] { waitUntilKeyWaiting(); }}) {
        try {
            wait();
            ADD_FAILURE() << "no failure";
        } catch (const KeyScriptExhausted& failure) {
            // The failure carries the screen text, so a test that runs out of keys shows which
            // prompt it stopped at.
            EXPECT_NE(std::string(failure.what()).find("Press [Any-Key]."), std::string::npos) << failure.what();
        }
    }
}

TEST_F(ClockKeysTest, PollingForeverWithoutTimePassingFails)
{
    pressKey('x', 10);  // held back, and the program never lets time pass
    EXPECT_THROW(
        {
            while (!keyWaiting()) {
            }
        },
        KeyScriptExhausted);
    // Polling while time passes is how a move waits; it must not fail.
    resetTestPlatform();
    // The key lies 100 million polls ahead, so a plain limit on the number of polls would fail
    // here.
    pressKey('x', 100'000'000);
    while (!keyWaiting()) busyLoop(1);
    EXPECT_EQ(readKey(), 'x');
}

TEST_F(ClockKeysTest, TonesAreRecordedInOrder)
{
    startTone(880);
    stopTone();
    startTone(220);
    // Stopping the tone is recorded as a 0.
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{880, 0, 220}));
}

TEST_F(ClockKeysTest, EndProgramReturnsToTheTestWithTheExitCode)
{
    // On the test platform the end of the program is an exception, so the calling test gets
    // control back.
    try {
        endProgram(3);
        ADD_FAILURE() << "endProgram returned";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 3);
    }
}

TEST_F(ClockKeysTest, CommandLineParametersByPosition)
{
    // A position without a parameter gives an empty string, and so does position 0 below.
    EXPECT_EQ(commandParameter(1), "");
    setCommandLine({"DRAWING.ASC", "1"});
    EXPECT_EQ(commandParameter(1), "DRAWING.ASC");
    EXPECT_EQ(commandParameter(2), "1");
    EXPECT_EQ(commandParameter(3), "");
    EXPECT_EQ(commandParameter(0), "");
    // Starting the platform replaces the whole parameter list: the old second one is gone.
    platformStart(PlatformStart{"GRAVLIN", {"NUL"}, false, ""});
    EXPECT_EQ(commandParameter(1), "NUL");
    EXPECT_EQ(commandParameter(2), "");
}

}  // namespace
