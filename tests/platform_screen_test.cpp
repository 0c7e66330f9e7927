// The console core: both buffers, cursor, attribute, clearing, writing, and line input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "tests/support/test_platform.h"

namespace {

// Exercises the console through its public calls and compares the result with the screen contents.
// Screen, cursor, attribute and queued keys are state shared by the whole process, so each test
// starts from a reset, and the tests that loop over line input cases reset again for each case.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { resetTestPlatform(); }

    // Takes column and row counted from 1. A cell is two bytes, the attribute second, so column 80
    // of row 25 is byte (24 * 80 + 79) * 2 + 1 = 3999, the last of the 4000.
    static uint8_t attributeAt(int column, int row)
    {
        return colourScreenBuffer()[((row - 1) * 80 + (column - 1)) * 2 + 1];
    }
};

TEST_F(ScreenTest, ClearScreenFillsBothBuffersWithBlanksInTheAttribute)
{
    consoleWrite("old");
    setTextAttribute(15);
    clearScreen();
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(screenRow(1), std::string(80, ' '));
    // The far corner shows that the clear reached the last cell, not just the first rows.
    EXPECT_EQ(attributeAt(80, 25), 15);
    EXPECT_TRUE(screenBuffersAgree());
}

TEST_F(ScreenTest, WritesWrapAtColumn80AndStopAtTheLastCell)
{
    // Three cells are left in row 3, so "abc" fills columns 78 to 80 and "de" moves on to row 4,
    // leaving the cursor at column 3.
    setCursor(78, 3);
    consoleWrite("abcde");
    EXPECT_EQ(screenRow(3).substr(77), "abc");
    EXPECT_EQ(screenRow(4).substr(0, 3), "de ");
    EXPECT_EQ(cursorColumn(), 3);
    EXPECT_EQ(cursorRow(), 4);
    setCursor(79, 25);
    consoleWrite("xyz!");  // what passes the last cell is dropped, nothing scrolls
    EXPECT_EQ(screenRow(25).substr(78), "xy");
    // Text that wrapped round to the top would show up here.
    EXPECT_EQ(screenRow(1).substr(0, 5), "     ");
    EXPECT_EQ(cursorColumn(), 80);
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_TRUE(screenBuffersAgree());
}

TEST_F(ScreenTest, CursorOutsideTheScreenIsIgnored)
{
    setCursor(10, 5);
    // The first four pairs lie one step past each edge. A refused move leaves the cursor where it
    // was instead of clamping it to the edge.
    for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
        setCursor(column, row);
        EXPECT_EQ(cursorColumn(), 10);
        EXPECT_EQ(cursorRow(), 5);
    }
    setCursor(80, 25);
    EXPECT_EQ(cursorColumn(), 80);
}

TEST_F(ScreenTest, ClearToEndOfLineKeepsTheCursorAndTheRowsAround)
{
    for (int row = 1; row <= 3; ++row) {
        setCursor(1, row);
        consoleWrite(std::string(80, 'x'));
    }
    setCursor(40, 2);
    setTextAttribute(0x1E);
    clearToEndOfLine();
    // Columns 1 to 39 stay and the 41 cells from the cursor's own column 40 to 80 go blank.
    EXPECT_EQ(screenRow(2), std::string(39, 'x') + std::string(41, ' '));
    EXPECT_EQ(screenRow(3), std::string(80, 'x'));
    EXPECT_EQ(attributeAt(80, 2), 0x1E);
    // Cells left of the cursor keep 7, the attribute in force since the reset.
    EXPECT_EQ(attributeAt(39, 2), 7);
    EXPECT_EQ(cursorColumn(), 40);
    EXPECT_TRUE(screenBuffersAgree());
}

// Extended keys arrive as two bytes, a 0 and then the scan code. Both must be taken together: if
// just the 0 of the pair 0, 59 were dropped, the 59 would enter the line as a semicolon.
TEST_F(ScreenTest, ReadLineEditsAndEchoesAtTheCursor)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;  // Return is added
        std::string line;
    } cases[] = {
        {"typing", {'1', '2', '.', '5'}, "12.5"},
        {"backspace", {'1', '2', 8, '3'}, "13"},
        {"backspace at the start", {8, 'a'}, "a"},
        {"left and insert", {'1', '3', 0, scanLeft, '2'}, "123"},
        {"home, end", {'b', 0, scanHome, 'a', 0, scanEnd, 'c'}, "abc"},
        {"del", {'a', 'x', 'b', 0, scanLeft, 0, scanLeft, 0, scanDel}, "ab"},
        {"del at the end", {'a', 0, scanDel}, "a"},
        {"escape clears", {'9', '9', 27, '4'}, "4"},
        {"right past the end", {'a', 0, scanRight, 0, scanRight, 'b'}, "ab"},
        {"other extended keys are dropped whole", {'a', 0, scanUp, 0, scanPgDn, 0, 59, 'b'}, "ab"},
        {"control keys are ignored", {'a', 24, 9, 'b'}, "ab"},
        {"code page letters", {0xE6, 's', 0xFF}, "\xE6s"},
    };
    for (const Case& c : cases) {
        resetTestPlatform();
        setCursor(10, 5);
        // Old text lies under the input field, so the echo has to overwrite cells that are not
        // blank.
        consoleWrite("old text here");
        setCursor(10, 5);
        for (uint8_t key : c.keys) pressKey(key);
        pressKey(keyReturn);
        EXPECT_EQ(readLine(), c.line) << c.name;
        EXPECT_EQ(screenRow(5).substr(9, c.line.size()), c.line) << c.name;
        // The cursor ends behind the whole line, not at the editing position: in "left and insert"
        // the 2 goes in before the 3, yet the cursor finishes at column 13.
        EXPECT_EQ(cursorColumn(), 10 + static_cast<int>(c.line.size())) << c.name;
        EXPECT_EQ(keysLeft(), 0u) << c.name;
        EXPECT_TRUE(screenBuffersAgree()) << c.name;
    }
}

// The same keys are read twice, once as UTF-8 that keeps the typed characters and once as code
// page bytes with question marks in their place.
TEST_F(ScreenTest, ACharacterTheCodePageLacksShowsAsAQuestionMarkAndIsKeptAsTyped)
{
    const struct {
        const char* name;
        std::function<void()> type;
        const char* asTyped;
        const char* shown;
    } cases[] = {
        {"euro sign and a face",
         [] {
             pressUnshowable(U'€');
             pressKeys("uro");
             pressUnshowable(U'🙂');
         },
         "€uro🙂", "?uro?"},
        // Greek mu shows as the micro sign it looks like, but stays Greek mu.
        {"beside code page letters", [] { pressKeys("caf\x82 "); pressUnshowable(U'μ'); }, "café μ", "caf\x82 \xE6"},
        {"edited like any other",
         [] {
             pressUnshowable(U'€');
             pressUnshowable(U'£');
             // Backspace removes one whole character, however many UTF-8 bytes it takes. Home then
             // puts the x before the euro sign, giving "x€".
             pressKey(keyBackspace);
             pressExtendedKey(scanHome);
             pressKey('x');
         },
         "x€", "x?"},
    };
    for (const auto& c : cases) {
        resetTestPlatform();
        c.type();
        pressKey(keyReturn);
        EXPECT_EQ(readLineAsTyped(), c.asTyped) << c.name;
        // The shown text has one byte per cell, so its length is its width; the extra blank proves
        // that nothing follows it.
        EXPECT_EQ(screenRow(1).substr(0, std::strlen(c.shown) + 1), std::string(c.shown) + " ") << c.name;
        EXPECT_EQ(keysLeft(), 0u) << c.name;
        // The code page line of the same keys holds the question mark that is shown.
        c.type();
        pressKey(keyReturn);
        EXPECT_EQ(readLine(), c.shown) << c.name;
    }
}

TEST_F(ScreenTest, ReadLineBlanksWhatItDeletedAndKeepsAtMost255Characters)
{
    pressKeys("abcdef");
    pressKey(keyBackspace);
    pressKey(keyBackspace);
    pressKey(keyReturn);
    EXPECT_EQ(readLine(), "abcd");
    // The cells of the deleted e and f must be blanked, or the screen would still show "abcdef".
    EXPECT_EQ(screenRow(1).substr(0, 7), "abcd   ");
    setCursor(1, 10);
    pressKeys(std::string(300, 'x'));
    pressKey(keyReturn);
    // The 45 characters past the limit are taken from the queue and dropped, and Return still ends
    // the line.
    EXPECT_EQ(readLine(), std::string(255, 'x'));
    EXPECT_EQ(screenRow(13).substr(0, 16), std::string(15, 'x') + " ");  // 255 = 3 rows + 15
    EXPECT_EQ(cursorColumn(), 16);
    EXPECT_EQ(cursorRow(), 13);
}

TEST_F(ScreenTest, ReadLineAtTheEndOfTheScreenStaysInsideIt)
{
    setCursor(75, 25);
    pressKeys("0123456789");
    pressKey(keyReturn);
    EXPECT_EQ(readLine(), "0123456789");
    // Six cells remain from column 75 to 80, so the echo stops at "5" while the returned line
    // holds all ten digits.
    EXPECT_EQ(screenRow(25).substr(74), "012345");
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ScreenTest, CodePage437MapsToUnicodeAndBack)
{
    struct Case {
        unsigned char byte;
        char32_t unicode;
    } cases[] = {{'A', U'A'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xBB, U'╗'}, {0xB3, U'│'}, {0xDB, U'█'},
                 {0xB0, U'░'}, {0xE6, U'µ'}, {0xF8, U'°'}, {0xF1, U'±'}, {0x10, U'►'}, {0x7F, U'⌂'}};
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeFromCp437(c.byte), c.unicode) << int(c.byte);
        const std::string utf8 = utf8FromCp437(std::string(1, static_cast<char>(c.byte)));
        EXPECT_EQ(cp437FromUtf8(utf8), std::string(1, static_cast<char>(c.byte))) << int(c.byte);
    }
    EXPECT_EQ(cp437FromUtf8("┌─┐ 25 µs"), "\xDA\xC4\xBF 25 \xE6s");
    // A character the code page lacks becomes a single question mark, although the euro sign takes
    // three UTF-8 bytes.
    EXPECT_EQ(cp437FromUtf8("€ \xFF x"), "? ? x") << "not in the code page, and broken UTF-8";
    // The loop includes the bytes below 32, which stand for glyphs here, as 0x10 does for ►. Two
    // bytes sharing one Unicode character would fail, since only one of them could come back.
    for (int byte = 1; byte < 256; ++byte) {  // every byte survives the round trip
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(cp437FromUtf8(utf8FromCp437(one)), one) << byte;
    }
}

}  // namespace
