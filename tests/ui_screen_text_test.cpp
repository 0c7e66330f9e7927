/*
 * Checks text output on the simulated 80-column screen: cursor movement, wrapping, centring,
 * frames and the screen saved behind a status box. The tests draw through the screen functions and
 * read the result back as row text, attribute bytes or the whole screen. Columns and rows count
 * from 1 but the strings from screenRow are indexed from 0, so column 78 is index 77.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tests/support/system_fixture.h"

namespace {

uint8_t attributeAt(int column, int row)
{
    // A cell is two bytes, character then attribute: column 79 of row 3 is cell 238, so its
    // attribute is byte 477.
    return colourScreenBuffer()[((row - 1) * 80 + column - 1) * 2 + 1];
}

}  // namespace

using ScreenText = GravlinTest;

TEST_F(ScreenText, WriteAtCursorFillsBothBuffersInWhiteAndMovesTheCursor)
{
    // An attribute other than 15 is set first, so the 15 read back below must come from
    // writeAtCursor.
    setTextAttribute(7);
    setCursor(78, 3);
    writeAtCursor(cp437FromUtf8("12µs"));
    EXPECT_EQ(screenRow(3).substr(77), "12" + std::string(1, '\xE6'));
    EXPECT_EQ(screenRow(4)[0], 's');  // past column 80 it goes on at the next row
    EXPECT_EQ(attributeAt(79, 3), 15);
    EXPECT_EQ(attributeAt(1, 4), 15);
    EXPECT_TRUE(screenBuffersAgree());
    EXPECT_EQ(cursorColumn(), 2);
    EXPECT_EQ(cursorRow(), 4);

    writeLine("next");
    EXPECT_EQ(screenRow(4).substr(0, 5), "snext");
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 5);
}

TEST_F(ScreenText, NewLineOnTheLastRowIsIgnored)
{
    setCursor(30, 25);
    newLine();
    EXPECT_EQ(cursorColumn(), 30);
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ScreenText, WriteCentredColumnByLength)
{
    // The column is (80 - length) / 2 with the fraction dropped, but at least 1: length 11 gives
    // 34, length 79 gives 0 and so 1.
    const struct {
        std::size_t length;
        int column;  // where the text starts on row 10
    } cases[] = {{76, 2}, {10, 35}, {11, 34}, {79, 1}, {80, 1}, {81, 1}};
    for (const auto& c : cases) {
        clearScreen();
        setCursor(40, 10);
        writeCentred(std::string(c.length, 'x'));
        const std::string row = screenRow(10);
        EXPECT_EQ(row.find('x'), static_cast<std::size_t>(c.column - 1)) << "length " << c.length;
        const std::size_t onRow10 = std::min<std::size_t>(c.length, 80);
        EXPECT_EQ(row.substr(c.column - 1, onRow10), std::string(onRow10, 'x')) << "length " << c.length;
    }
    EXPECT_EQ(screenRow(11).substr(0, 2), "x ");  // the 81st character wraps
}

TEST_F(ScreenText, DrawBoxFramesAndBlanksTheInside)
{
    setCursor(1, 5);
    writeLine(std::string(79, '#'));
    writeLine(std::string(79, '#'));
    writeLine(std::string(79, '#'));
    drawBox(2, 5, 6, 7);
    EXPECT_EQ(screenRow(5).substr(0, 8), cp437FromUtf8("#┌───┐##"));
    EXPECT_EQ(screenRow(6).substr(0, 8), cp437FromUtf8("#│   │##"));
    EXPECT_EQ(screenRow(7).substr(0, 8), cp437FromUtf8("#└───┘##"));
    EXPECT_EQ(static_cast<uint8_t>(screenRow(5)[1]), 218);
    EXPECT_EQ(static_cast<uint8_t>(screenRow(6)[1]), 179);
    EXPECT_TRUE(screenBuffersAgree());
}

TEST_F(ScreenText, StatusBoxesShareOneSaveSlot)
{
    setCursor(1, 14);
    writeAtCursor("ab");

    showStatus("first box");
    const std::string firstBox = screenText();
    EXPECT_EQ(screenRow(12).substr(2, 3), cp437FromUtf8("┌──"));
    EXPECT_EQ(screenRow(14).substr(34, 9), "first box");  // (80 - 9) / 2 = column 35
    EXPECT_EQ(screenRow(14).substr(0, 3), "ab" + cp437FromUtf8("│"));  // outside the frame: kept

    // The second box saves a screen that already holds the first, so one restore brings back the
    // first box and not the bare text.
    showStatus("second box");
    restoreScreen();
    EXPECT_EQ(screenText(), firstBox);
    EXPECT_EQ(cursorColumn(), 80);
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_TRUE(screenBuffersAgree());
}
