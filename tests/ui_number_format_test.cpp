#include <gtest/gtest.h>

#include "screen/screen.h"

TEST(FormatNumber, TenCharactersRightAlignedOrScientific)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "         0"},
        {-0.0, "         0"},  // 0 steps over negative steps per inch: no sign to show
        {-3, "        -3"},
        {2, "         2"},
        {12.999999999, "        13"},  // lifted to the whole number
        {1.5, "       1.5"},
        {123.456, "   123.456"},
        {0.00002, "   0.00002"},
        {2.999999995, "         3"},  // seven-decimal text too short for the trim
        {1.23456789, " 1.2345679"},   // likewise, with digits left after the lift
        {-2.99999999, "        -3"},
        {1234567.123456789, "1234567.12"},  // cut off, not rounded
        {9999999.5, " 9999999.5"},
        {20000000, " 2.000E+07"},
        {10000000, " 1.000E+07"},
        {0.000001, " 1.000E-06"},
        {0.00001, " 1.000E-05"},
        {-0.000001, "-1.000E-06"},
        {-20000000, "-2.000E+07"},
        {1e150, " 1.00E+150"},  // three exponent digits still fit the field
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
    }
}

TEST(FormatInteger, ShortestDecimalText)
{
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(-32768), "-32768");
    EXPECT_EQ(formatInteger(255), "255");
}
