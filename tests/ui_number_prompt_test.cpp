#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "screen/screen.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/system_fixture.h"

using NumberPrompt = GravlinTest;

TEST_F(NumberPrompt, AcceptsOnlyNumbersWithinTheBounds)
{
    const struct {
        const char* keys;
        double current, low, high;
        double result;
        std::vector<int> tones;  // each refusal: its tone, then silence
    } cases[] = {
        {"\r", 10000, 0, 65000000, 10000, {}},
        {"250\r", 10000, 0, 65000000, 250, {}},
        {"  7.5e1\r", 10000, 0, 65000000, 75, {}},
        {"70000000\r\r", 10000, 0, 65000000, 10000, {880, 0}},
        {"12a\r\r", 10000, 0, 65000000, 10000, {440, 0}},  // default restored after ERROR
        {"-5\r3\r", 10000, 0, 65000000, 3, {220, 0}},
        {"7 \r\r", 10000, 0, 65000000, 10000, {440, 0}},  // trailing blank
        {"1.\r\r", 10000, 0, 65000000, 10000, {440, 0}},
        {"\r\r15\r", 5, 10, 20, 15, {220, 0, 220, 0}},      // a default below low is never taken
        {"\r21\r20\r", 30, 10, 20, 20, {880, 0, 880, 0}},  // nor one above high
        {"abc\r12\r", 30, 10, 20, 12, {880, 0, 440, 0}},   // a bad entry keeps the out-of-range value
    };
    for (const auto& c : cases) {
        startSystem(gravlinIdentity);
        timingRecord().recordCalls = true;
        pressKeys(c.keys, 1);  // after the flush that opens the prompt
        setCursor(1, 10);
        writeAtCursor("Value: ");

        EXPECT_EQ(promptNumber(c.current, c.low, c.high), c.result) << c.keys;
        EXPECT_EQ(tonesPlayed(), c.tones) << c.keys;
        std::vector<uint32_t> waits;
        for (std::size_t refusal = 0; refusal < c.tones.size() / 2; ++refusal) {
            waits.insert(waits.end(), {100, 250});
        }
        EXPECT_EQ(timingRecord().millisecondDelays, waits) << c.keys;
        EXPECT_EQ(screenRow(10).substr(0, 17), "Value: " + formatNumber(c.result)) << c.keys;
        EXPECT_EQ(screenRow(10).substr(17), std::string(63, ' ')) << c.keys;
        EXPECT_EQ(cursorColumn(), 1);
        EXPECT_EQ(cursorRow(), 11);
        EXPECT_EQ(keysLeft(), 0u) << c.keys;
    }
}

TEST_F(NumberPrompt, KeysTypedBeforeThePromptAreDiscarded)
{
    pressKeys("99");
    pressKeys("4\r", 1000);
    EXPECT_EQ(promptNumber(1, 0, 100), 4);
}

TEST_F(NumberPrompt, ReadNumberLineReportsThePositionOfTheFirstBadCharacter)
{
    const struct {
        const char* line;
        int errorCode;
        double value;
    } cases[] = {
        {"", 0, 8},  // empty: no error, value untouched
        {"-1.25E+2", 0, -125},
        {"12a", 3, 8},
        {" x", 2, 8},
        {"1e", 3, 8},
        {" ", 2, 8},
    };
    for (const auto& c : cases) {
        pressKeys(std::string(c.line) + "\r");
        double value = 8;
        int errorCode = -1;
        readNumberLine(value, errorCode);
        EXPECT_EQ(errorCode, c.errorCode) << '"' << c.line << '"';
        EXPECT_EQ(value, c.value) << '"' << c.line << '"';
    }
}

TEST_F(NumberPrompt, PastedTextStaysOnThePromptsRow)
{
    setCursor(1, 11);
    writeAtCursor("the line below");
    setCursor(1, 10);
    const std::string prompt(62, '.');
    writeAtCursor(prompt);
    pressKeys(std::string(300, '7') + "\r", 1);  // more than the row holds: cut at its end, refused
    pressKeys("5\r", 2);

    EXPECT_EQ(promptNumber(1, 0, 100), 5);
    EXPECT_EQ(tonesPlayed(), (std::vector<int>{440, 0}));
    EXPECT_EQ(screenRow(10), prompt + formatNumber(5) + std::string(8, ' '));
    EXPECT_EQ(screenRow(11).substr(0, 15), "the line below ");
    EXPECT_EQ(cursorRow(), 11);
}

// The field holds what fits between the cursor and the end of the row: an answer that does not fit
// is refused like text that is no number, never taken as the part that fits.
TEST_F(NumberPrompt, AnswerLongerThanItsFieldIsRefused)
{
    const struct {
        const char* keys;
        double result;
        std::vector<int> tones;
    } cases[] = {
        {"0.00000000000000001\r1.5\r", 1.5, {440, 0}},  // 19 characters: the first 15 read 0
        {"1000000000000000\r2\r", 2, {440, 0}},         // 16 digits: the first 15 fit the bounds
        {"0.0000000000001\r", 1e-13, {}},                // exactly the 15 of the field
        {"12345678901234567\x1b" "3\r", 3, {}},         // cleared with Escape and typed again
        {"12345678901234567\b\r", 12345678901234, {}},  // trimmed to what the field shows
    };
    for (const auto& c : cases) {
        startSystem(gravlinIdentity);
        pressKeys(c.keys, 1);
        setCursor(1, 10);
        writeAtCursor(std::string(64, '.'));  // the field is columns 65 to 79
        double got = -1;
        EXPECT_FALSE(stopsAtKeyWait([&] { got = promptNumber(1, 0, 1e15); })) << c.keys << "\n" << screenRow(10);
        EXPECT_EQ(got, c.result) << c.keys;
        EXPECT_EQ(tonesPlayed(), c.tones) << c.keys;
    }
}
