// The converter's readers as today's tools write their files: the unit each format takes when a
// file says nothing, G-code as controllers run it (both readings), DXF blocks and texts, and the
// bounds that keep a small hostile file from hanging the converter or filling the memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "import/curve_flattening.h"
#include "import/dxf_reader.h"
#include "import/gcode_reader.h"
#include "import/svg_reader.h"
#include "tests/support/file_bytes.h"
#include "tests/support/import_run.h"
#include "tests/support/temporary_directory.h"

using namespace converter;

namespace {

namespace fs = std::filesystem;

const std::string fixtures = std::string(FIXTURES_DIR) + "/import/";

using Line = std::vector<std::array<double, 2>>;

// The strokes as X, Y lists, rounded to a millionth of an inch as the drawing file keeps them.
std::vector<Line> linesOf(const Drawing& drawing)
{
    // One Line per stroke, in drawing order and with Z dropped. Adding 0.0 turns a negative zero
    // into a plain one, so a failed comparison does not print -0 beside 0.
    std::vector<Line> lines;
    for (const Stroke& s : drawing.strokes) {
        lines.emplace_back();
        for (const Point3& p : s.points)
            lines.back().push_back({std::round(p.x * 1e6) / 1e6 + 0.0, std::round(p.y * 1e6) / 1e6 + 0.0});
    }
    return lines;
}

// A millimetre position in inches, rounded exactly as linesOf rounds, so that the two can be
// compared with == and need no tolerance: mm(10, 40) is 0.393701, 1.574803.
std::array<double, 2> mm(double x, double y)
{
    return {std::round(x / 25.4 * 1e6) / 1e6, std::round(y / 25.4 * 1e6) / 1e6};
}

// What a reader gave: its answer, the drawing, its warnings and its refusal.
struct Reading {
    bool ok = false;
    Drawing drawing;
    std::vector<std::string> warnings;
    std::string error;
};

// Reads a program held in a string. The name job.nc opens the reader's messages, which the tests
// compare in full. With flat set the result is a plane drawing whose strokes exist where the tool
// is down; without it Z is kept as a coordinate.
Reading readProgram(const std::string& text, bool flat, const ReadOptions& read = {})
{
    Reading r;
    GcodeOptions options;
    options.flat = flat;
    r.ok = readGcode(text, "job.nc", read, options, r.drawing, r.warnings, r.error);
    return r;
}

// True if one of the warnings contains the text, so a test can look for a part of a message
// whatever else was warned of.
bool mentions(const std::vector<std::string>& warnings, const std::string& text)
{
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

std::string groups(const std::vector<std::pair<int, std::string>>& pairs)
{
    std::string text;
    for (const auto& [code, value] : pairs) text += std::to_string(code) + "\n" + value + "\n";
    return text;
}

// A DXF file of these entity groups alone, without header.
std::string dxfEntities(const std::vector<std::pair<int, std::string>>& entities)
{
    return groups({{0, "SECTION"}, {2, "ENTITIES"}}) + groups(entities) + groups({{0, "ENDSEC"}, {0, "EOF"}});
}

// Reads a file from disk, with rowmans as the font for its texts. The path is passed as it is and
// opens the messages the tests compare.
Reading readDxf(const std::string& path, const ReadOptions& options = {})
{
    Reading r;
    r.ok = readDxfFile(path, options, "rowmans", r.drawing, r.warnings, r.error);
    return r;
}

}  // namespace

TEST(GcodeUnits, MillimetresUnlessTheProgramSaysAndTheRuleIsSaid)
{
    // The end of the move tells the unit used: X25.4 ends at 1 in if read as millimetres and at
    // 25.4 in if read as inches. A warning is due when the reader fell back on the rule, or when
    // the program overrides the caller's choice; a choice that decides a silent program gives
    // none.
    const struct {
        std::string program;
        UnitChoice units;
        double endX;
        bool warned;
    } cases[] = {
        {"G0 X0 Y0 Z0\nG1 X25.4\n", UnitChoice::formatRule, 1, true},
        {"G0 X0 Y0 Z0\nG1 X25.4\n", UnitChoice::inches, 25.4, false},
        {"G20\nG0 X0 Y0 Z0\nG1 X25.4\n", UnitChoice::millimetres, 25.4, true},  // the program's G20 holds
        {"G21 G0 X0 Y0 Z0\nG1 X25.4\n", UnitChoice::formatRule, 1, false},
    };
    for (const auto& c : cases) {
        ReadOptions read;
        read.units = c.units;
        const Reading r = readProgram(c.program, false, read);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_DOUBLE_EQ(r.drawing.strokes.back().points.back().x, c.endX) << c.program;
        EXPECT_EQ(!r.warnings.empty(), c.warned) << c.program;
    }
    const Reading silent = readProgram("G0 X0 Y0 Z0\nG1 X1\n", false);
    ASSERT_EQ(silent.warnings.size(), 1u);
    EXPECT_EQ(silent.warnings[0],
              "job.nc: no G20 or G21 before the first coordinate: read in millimetres, as controllers start "
              "(--units in reads inches)");
}

TEST(GcodeFlat, APenPlotterProgramDrawsWhereThePenIsOnAndTravelsWhereItIsOff)
{
    Reading r;
    GcodeOptions options;
    options.flat = true;
    r.ok = readGcode(readFileBytes(fixtures + "pen_plotter.gcode"), "pen_plotter.gcode", ReadOptions{}, options,
                     r.drawing, r.warnings, r.error);
    ASSERT_TRUE(r.ok) << r.error;
    // The first stroke has three points because two moves with the pen on join; the travel to 60,
    // 10 appears only as the break between the strokes.
    EXPECT_EQ(linesOf(r.drawing), (std::vector<Line>{{mm(10, 10), mm(35.4, 10), mm(35.4, 35.4)},
                                                     {mm(60, 10), mm(85.4, 10)}}));
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_NE(r.warnings[0].find("read in millimetres"), std::string::npos);
    EXPECT_EQ(r.warnings[1],
              "pen_plotter.gcode: 2 codes that do not change the path skipped, the first on line 3: 1 $X, 1 M117 "
              "(--strict refuses them)");

    ReadOptions strict;
    strict.strict = true;
    r.ok = readGcode(readFileBytes(fixtures + "pen_plotter.gcode"), "pen_plotter.gcode", strict, options, r.drawing,
                     r.warnings, r.error);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "pen_plotter.gcode: line 3: $X is not known to change nothing of the path (--strict refuses it)");
}

TEST(GcodeFlat, ToolSignalsLaserPowerServoPenAndZ)
{
    // In the laser case S0 stands on the move up X 1, so that move is travel, and S1000 on the
    // next one draws again without a new M3. In the servo case S30 puts the pen down and S50 lifts
    // it. In the Z case G0 X50.8 runs at Z 0 and still draws nothing because it is a rapid, while
    // G1 Z-1 at 76.2 mm has no X or Y movement and leaves the single point 3, 0.
    const struct {
        std::string what, program;
        std::vector<Line> lines;
    } cases[] = {
        {"laser power S0 is off", "G21 G0 X0 Y0\nM3 S1000\nG1 X25.4\nG1 Y25.4 S0\nG1 X0 S1000\nM5\n",
         {{{0, 0}, {1, 0}}, {{1, 1}, {0, 1}}}},
        {"servo pen", "G21 G0 X0 Y0\nM300 S30\nG1 X25.4\nM300 S50\nG1 X50.8\nM300 S30\nG1 Y25.4\n",
         {{{0, 0}, {1, 0}}, {{2, 0}, {2, 1}}}},
        {"Z at or below 0, a plunge alone a dot, rapids travel",
         "G21 G0 X0 Y0 Z5\nG1 Z0\nG1 X25.4\nG0 X50.8\nG0 Z5\nG0 X76.2\nG1 Z-1\nG0 Z5\n",
         {{{0, 0}, {1, 0}}, {{3, 0}}}},
        {"moves before the first M3 are judged by it", "G21 G0 X0 Y0\nG1 X25.4\nM3\nG1 Y25.4\n",
         {{{1, 0}, {1, 1}}}},
        {"CR line ends", "G21\rG0 X0 Y0\rG1 X25.4\r", {{{0, 0}, {1, 0}}}},
    };
    for (const auto& c : cases) {
        const Reading r = readProgram(c.program, true);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        // Whole lists are compared, so an extra stroke fails, and so does one stroke split in two
        // or two strokes joined.
        EXPECT_EQ(linesOf(r.drawing), c.lines) << c.what;
    }
}

TEST(GcodeMoves, G92AndG28MoveTheToolAsAControllerDoes)
{
    // After G92 X0 Y0 at 2, 2 the program's X1 means 3, 2; once G92.1 has dropped the shift, X1 Y0
    // is plainly 1, 0. In the last case G28 X3 names X alone, so only X goes home: the tool passes
    // 3, 1 and stops at 0, 1, where the next stroke begins. Neither part of that trip is drawn.
    const struct {
        std::string what, program;
        std::vector<Line> lines;
    } cases[] = {
        {"G92 before the place is known makes it known",
         "G20 G92 X0 Y0\nG1 X1\n", {{{0, 0}, {1, 0}}}},
        {"G92 shifts what follows; G92.1 takes the shift back",
         "G20 G0 X2 Y2\nG92 X0 Y0\nG1 X1\nG92.1\nG1 X1 Y0\n", {{{2, 2}, {3, 2}, {1, 0}}}},
        {"G28 goes through its point to the home point at rapid",
         "G20 G0 X1 Y1\nG1 X2\nG28 X3\nG1 X1 Y1\n", {{{1, 1}, {2, 1}}, {{0, 1}, {1, 1}}}},
    };
    for (const auto& c : cases) {
        const Reading r = readProgram(c.program, true);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(linesOf(r.drawing), c.lines) << c.what;
    }
    // In three dimensions G28 raises Z to the highest point the program reached before it goes home.
    const Reading mill = readProgram("G20 G0 X1 Y1 Z0.5\nG1 Z-0.1\nG28\n", false);
    ASSERT_TRUE(mill.ok) << mill.error;
    // A G28 without axis words sends X and Y home to 0. Z ends at 0.5, the height of the first
    // rapid, neither at 0 nor at the cutting depth of -0.1.
    const Point3 end = mill.drawing.strokes.back().points.back();
    EXPECT_EQ(end.x, 0);
    EXPECT_EQ(end.y, 0);
    EXPECT_EQ(end.z, 0.5);
}

TEST(GcodeMoves, CodesThatWouldChangeThePathOrCannotBeHeldAreRefusedWithTheirLine)
{
    // 400 nines overflow a double, whose largest value is about 1.8e308. The G2 ends where it
    // starts and so is a full circle, with a radius of about 3.9e10 in; at a tolerance of 0.001 in
    // that takes some 14 million chords. G54 by itself passes in the third program; it is the
    // change to G55 that is refused.
    const struct {
        std::string program, message;
    } cases[] = {
        {"G21 G0 X0 Y0 Z0\nG1 X" + std::string(400, '9') + "\n", "line 2: the number after \"X\" is too large for any drawing"},
        {"G21 G0 X0 Y0 Z0\nG1 A90\n", "line 2: \"A\" moves an axis the drawing does not have"},
        {"G21 G54 G0 X0 Y0 Z0\nG55\n", "line 2: G55 after G54 would move the drawing by offsets the program does not give"},
        {"G21 G0 X0 Y0 Z0\nG81 X1 Y1 Z-1 R1\n", "line 2: G81 is not supported"},
        // A loop run once would lose its repeats, a parameter its value.
        {"G21 G0 X0 Y0 Z0\n#1 = 1\n", "line 2: \"#\": parameters and expressions are not read, only plain words"},
        {"G21 G0 X0 Y0 Z0\nG1 X[1 + 2]\n", "line 2: \"[\": parameters and expressions are not read, only plain words"},
        {"G21 G0 X0 Y0 Z0\no101 while [1 LT 2]\nG1 X1\no101 endwhile\n",
         "line 2: o-word subroutines, loops and conditions are not read, only plain words"},
        {"G21 G0 X0 Y0 Z0\nG1 X1\nG2 X1 Y0 I999999999999 J0\n",
         "line 3: its curves need more than 5000000 chords at a tolerance of 0.001 in (--max-chords raises the "
         "limit; a larger --tolerance needs fewer)"},
    };
    for (const auto& c : cases) {
        const Reading r = readProgram(c.program, false);
        EXPECT_FALSE(r.ok) << c.program;
        // The whole message is compared, line number included: the refusal has to name the line of
        // the offending word, not the line where reading began.
        EXPECT_EQ(r.error, "job.nc: " + c.message);
    }
}

TEST(GcodeMoves, AProgramThatDrawsNothingSaysWhy)
{
    // The first program has a tool signal, but the reading in three dimensions goes by Z, which it
    // never gives. The second is read flat and does give Z, but at 5 it stays above the 0 at which
    // the tool counts as down.
    const struct {
        std::string program;
        bool flat;
        std::string why;
    } cases[] = {
        {"G21 G0 X0 Y0\nM3\nG1 X10\nM5\n", false, "the program never sets Z"},
        {"G21 G0 X0 Y0 Z5\nG1 X10\n", true, "the tool is never down while it moves"},
    };
    for (const auto& c : cases) {
        const Reading r = readProgram(c.program, c.flat);
        EXPECT_FALSE(r.ok);
        // Only the start of the message is fixed, up to the reason, so the reader may add advice
        // after it.
        EXPECT_NE(r.error.find("job.nc: nothing to draw: " + c.why), std::string::npos) << r.error;
    }
}

TEST(DxfImport, BlocksAreInsertedNestedScaledTurnedAndInArrays)
{
    const Reading r = readDxf(fixtures + "inserts.dxf");
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<Line> lines = linesOf(r.drawing);
    std::vector<int> colors;
    // Taken in drawing order before anything is sorted. The sort further down works on a copy of
    // the lines, so colors[0] and colors.back() still belong to the first and last strokes read.
    for (const Stroke& s : r.drawing.strokes) colors.push_back(s.color);
    const std::vector<Line> placed{{{10, 0}, {12, 0}}, {{10, 4}, {10, 6}}};
    // Two lines from the enlarged pair and 3 columns by 2 rows from the array: 2 + 6 = 8. It is an
    // ASSERT because the iterators below step past the first two lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<Line>(lines.begin(), lines.begin() + 2), placed) << "PAIR at 10,0 twice its size";
    EXPECT_EQ(colors[0], 5) << "BYBLOCK takes the insert's color";
    // The order in which an array's copies are drawn is not part of the test, so both the found
    // and the expected lists are sorted before they are compared.
    std::vector<Line> array(lines.begin() + 2, lines.end());
    std::sort(array.begin(), array.end());
    std::vector<Line> expected;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 2; ++row)
            expected.push_back({{5.0 * column, 20 + 7.0 * row}, {5.0 * column + 1, 20 + 7.0 * row}});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(array, expected);
    EXPECT_EQ(colors.back(), 3);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{fixtures + "inserts.dxf: not drawn: 2 HATCH, 1 SOLID"}));
}

TEST(DxfImport, TextIsDrawnInAHersheyFontAtItsHeightAndAngle)
{
    const Reading r = readDxf(fixtures + "texts.dxf");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.drawing.strokes.empty());
    // Each bound starts far outside the page on the wrong side, so the first point replaces it. If
    // one of the two texts were missing, its bounds would stay at 1e9 and fail the checks below.
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9, mtextBottom = 1e9, mtextTop = -1e9;
    for (const Stroke& s : r.drawing.strokes)
        for (const Point3& p : s.points) {
            // Both texts come in one drawing and nothing in a stroke says which it belongs to, so
            // they are told apart by place: beyond X 50 mm is the MTEXT. The drawing is in inches,
            // hence the factor 25.4.
            if (p.x * 25.4 > 50) {  // the MTEXT at 100, 50
                mtextBottom = std::min(mtextBottom, p.y * 25.4);
                mtextTop = std::max(mtextTop, p.y * 25.4);
                continue;
            }
            left = std::min(left, p.x * 25.4);
            right = std::max(right, p.x * 25.4);
            bottom = std::min(bottom, p.y * 25.4);
            top = std::max(top, p.y * 25.4);
        }
    // "HI" turned a quarter: its capitals 10 mm high stand to the left of the base line up the page.
    EXPECT_NEAR(left, -10, 1e-6);
    EXPECT_NEAR(right, 0, 1e-6);
    // After the quarter turn the text runs along Y, so this is the length of the word and not its
    // height.
    EXPECT_GT(top - bottom, 10);
    // Two lines from the top-left corner, 5 mm capitals, 5/3 of the height apart.
    EXPECT_NEAR(mtextTop, 50, 1e-6);
    // The first line's capitals reach from 50 down to 45. The second base line is 5 * 5 / 3 =
    // 8.333 mm lower, at 36.667.
    EXPECT_NEAR(mtextBottom, 45 - 5 * 5.0 / 3, 1e-6);
    EXPECT_TRUE(mentions(r.warnings, "no $INSUNITS or $MEASUREMENT in the header: read in millimetres"));
}

TEST(DxfImport, UnitsFromTheHeaderOrTheRule)
{
    const TemporaryDirectory directory("import-dxf");
    ASSERT_FALSE(directory.path().empty());
    // The line's end at 254 shows the unit: 10 in as millimetres, 100 in as centimetres, 254 in as
    // inches.
    const std::string line = dxfEntities({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "254"}, {21, "0"}});
    const struct {
        std::string header;
        UnitChoice units;
        double endX;
        bool warned;
    } cases[] = {
        {"", UnitChoice::formatRule, 10, true},
        {"", UnitChoice::inches, 254, false},
        {"9\n$INSUNITS\n70\n1\n", UnitChoice::millimetres, 254, true},  // the header holds, and that is said
        {"9\n$INSUNITS\n70\n5\n", UnitChoice::formatRule, 100, false},   // centimetres
        {"9\n$MEASUREMENT\n70\n0\n", UnitChoice::formatRule, 254, false},
    };
    for (const auto& c : cases) {
        const fs::path file = directory.path() / "units.dxf";
        // An empty header leaves out the HEADER section altogether, and does not write one with
        // nothing in it. The file is overwritten for each case.
        writeFileBytes(file, (c.header.empty() ? "" : "0\nSECTION\n2\nHEADER\n" + c.header + "0\nENDSEC\n") + line);
        ReadOptions options;
        options.units = c.units;
        const Reading r = readDxf(file.string(), options);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_NEAR(r.drawing.strokes[0].points[1].x, c.endX, 1e-9) << c.header;
        // A warning is due if the rule had to decide, or if the header overrules the caller's
        // unit. A unit the caller chose for a silent file, or one the header gives under the rule,
        // passes without a word.
        EXPECT_EQ(!r.warnings.empty(), c.warned) << c.header;
    }
}

TEST(DxfImport, NumbersThatAreNoNumbersAndEndlessArcsAreReportedOrEnd)
{
    const TemporaryDirectory directory("import-dxf");
    ASSERT_FALSE(directory.path().empty());
    // 10 MiB in a single value, 10 * 1024 * 1024 = 10485760 characters, the count its refusal
    // names.
    const std::string bigLayer(10 * 1024 * 1024, 'L');
    const struct {
        std::string file, message;
    } cases[] = {
        {dxfEntities({{0, "LINE"}, {8, "0"}, {10, "abc"}, {20, "0"}, {11, "1"}, {21, "1"}}),
         "line 10: group 10: \"abc\" is not a finite number"},
        {dxfEntities({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "1e400"}, {11, "1"}, {21, "1"}}),
         "line 12: group 20: \"1e400\" is not a finite number"},
        {dxfEntities({{0, "LINE"}, {8, "0"}, {10, "nan"}, {20, "0"}, {11, "1"}, {21, "1"}}),
         "line 10: group 10: \"nan\" is not a finite number"},
        {dxfEntities({{0, "LINE"}, {8, bigLayer}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}),
         "line 8: group 8: a value of 10485760 characters, longer than the 1024 a DXF line may have"},
        {dxfEntities({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1e12"}}),
         "its curves need more than 5000000 chords at a tolerance of 0.001 in (--max-chords raises the limit; a "
         "larger --tolerance needs fewer)"},
    };
    for (const auto& c : cases) {
        const fs::path file = directory.path() / "bad.dxf";
        writeFileBytes(file, c.file);
        const Reading r = readDxf(file.string());
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.error, file.string() + ": " + c.message);
    }

    // An arc whose start angle is 1e18 degrees ends, and lies on its circle.
    const fs::path file = directory.path() / "arc.dxf";
    // Without a header the unit is the millimetre, so the radius 25.4 is 1 in. Bringing the end of
    // 90 degrees past a start of 1e18 by adding one turn at a time would take some 2.8e15 steps,
    // and doubles near 1e18 lie 128 apart, so the sweep has to be found without such a loop.
    writeFileBytes(file, dxfEntities({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "25.4"}, {50, "1e18"},
                                      {51, "90"}}));
    const Reading r = readDxf(file.string());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.drawing.strokes.empty());
    for (const Point3& p : r.drawing.strokes[0].points) EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-9);
}

TEST(CurveFlattening, FinerTolerancesNeverGiveFewerChordsAndEveryCountIsBounded)
{
    double last = 0;
    // The last two tolerances are so small that 1 - tolerance is exactly 1 in a double. An angle
    // taken from the arc cosine of that would be 0 and no longer give a usable count, which is why
    // the list goes on past 1e-16.
    for (const double tolerance : {1e-3, 1e-6, 1e-9, 1e-12, 1e-16, 1e-17, 1e-30}) {
        const double chords = chordCount(1, 2 * std::acos(-1.0), tolerance);
        EXPECT_GE(chords, last) << tolerance;
        last = chords;
    }
    // A chord that strays 0.001 from a circle of radius 1 spans 2 * acos(0.999) = 0.08945 radians;
    // a full turn of 6.2832 holds 70.2 of them, rounded up to 71.
    EXPECT_EQ(chordCount(1, 2 * std::acos(-1.0), 0.001), 71);
    EXPECT_TRUE(std::isinf(chordCount(std::numeric_limits<double>::infinity(), 1, 0.001)));

    // The matrix makes the unit circle one of radius 1e16. The budget is passed in and marked as
    // exceeded, and the curve is not drawn in part: one point comes out, not the 100 chords that
    // were allowed.
    ChordBudget budget{100};
    std::vector<Point3> points;
    flattenEllipticalArc({}, Affine{1e16, 0, 0, 1e16, 0, 0}, 0, 6.28, 0, 0, 0.001, budget, points);
    EXPECT_TRUE(budget.exceeded) << "a circle of radius 1e16 needs more chords than the budget, not none";
    EXPECT_EQ(points.size(), 1u);

    // At 1e18 adding 1 changes nothing, since doubles there lie 128 apart, so start and end are
    // equal and count as a full turn. 7.0 is already more than one turn. In each case the sweep
    // must be above 0 and at most one turn.
    for (const double start : {0.0, 1e18, -1e18, 7.0}) {
        const double sweep = counterclockwiseSweep(start, start + 1);
        EXPECT_GT(sweep, 0) << start;
        EXPECT_LE(sweep, 2 * std::acos(-1.0)) << start;
    }
    EXPECT_NEAR(counterclockwiseSweep(0.5, 0.5), 2 * std::acos(-1.0), 1e-12) << "equal angles: a full turn";
}

TEST(ImportProgram, ToleranceScaleFitAndOriginAsAUserGivesThem)
{
    const TemporaryDirectory directory("import-readers");
    ASSERT_FALSE(directory.path().empty());
    const fs::path dir = directory.path();
    // The path goes from 1, 1 to 3, 1 to 3, 2, a box of 2 by 1 in. Scaling works from the origin,
    // so --scale 2 moves the corner to 2, 2 as well. Fitting keeps the proportions and takes the
    // smaller factor: 1,1 allows 1/2 across and 1/1 up, so 0.5, and 10,10 allows 5 and 10, so 5.
    writeFileBytes(dir / "square.nc", "G20 G0 X1 Y1 Z0\nG1 X3\nG1 Y2\n");
    const struct {
        std::string options, size;
    } cases[] = {
        {"", "size: 2.000 x 1.000 in, lower left corner at 1.000, 1.000 in"},
        {"--scale 2", "size: 4.000 x 2.000 in, lower left corner at 2.000, 2.000 in"},
        {"--fit 1,1", "size: 1.000 x 0.500 in, lower left corner at 0.500, 0.500 in"},
        {"--fit 10,10 --origin 0,0", "size: 10.000 x 5.000 in, lower left corner at 0.000, 0.000 in"},
    };
    for (const auto& c : cases) {
        // Each run writes the same out.asc, so from the second on an ordinary file of that name is
        // replaced.
        const ImportRun run = runImport(dir, c.options + " square.nc out.asc");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.size), std::string::npos) << c.options << "\n" << run.out;
    }
    // Too fine a tolerance is a warning and not a refusal: the program still ends with 0.
    const ImportRun fine = runImport(dir, "--tolerance 1e-17 square.nc out.asc");
    EXPECT_EQ(fine.exitCode, 0);
    EXPECT_NE(fine.err.find("--tolerance below the drawing file's 0.000001 in is not kept"), std::string::npos)
        << fine.err;
    // --scale and --fit each set the size, so giving both is refused and neither takes precedence.
    const ImportRun both = runImport(dir, "--scale 2 --fit 1,1 square.nc out.asc");
    EXPECT_EQ(both.exitCode, 1);
}

namespace {

// The outcome of reading an SVG file: as Reading, with the paints the reader found beside the
// drawing.
struct SvgRead {
    bool ok = false;
    Drawing drawing;
    std::vector<SvgColorUse> colors;
    std::vector<std::string> warnings;
    std::string error;
};

SvgRead readSvg(const std::string& path, const ReadOptions& options = {})
{
    SvgRead r;
    r.ok = readSvgFile(path, options, r.drawing, r.colors, r.warnings, r.error);
    return r;
}

}  // namespace

TEST(SvgEditors, StyleRulesUsesHiddenThingsBackgroundsAndDashes)
{
    const SvgRead r = readSvg(fixtures + "editor_styles.svg");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(linesOf(r.drawing),
              (std::vector<Line>{{mm(10, 40), mm(20, 40)},
                                 {mm(10, 30), mm(20, 30)},
                                 {mm(10, 20), mm(20, 20)},
                                 {mm(50, 40), mm(60, 40)},
                                 {mm(50, 30), mm(60, 30)},
                                 {mm(60, 10), mm(65, 10)},
                                 {mm(70, 10), mm(75, 10)},
                                 {mm(80, 10), mm(85, 10)}}));
    // Eight strokes but four paints: strokes of the same paint share one entry. The order is
    // compared too.
    std::vector<std::string> paints;
    for (const SvgColorUse& use : r.colors) paints.push_back(use.paint);
    EXPECT_EQ(paints, (std::vector<std::string>{"#ff0000", "#0000ff", "#00ff00", "#000000"}));
    // What was skipped is gathered into a single warning, so each kind is looked for as a part of
    // it, with its count.
    ASSERT_EQ(r.warnings.size(), 1u);
    for (const char* kind : {"1 style rule @media", "1 style selector \"g > path\"",
                             "1 outline filled white without a stroke (a background)", "1 <flowRoot>"})
        EXPECT_NE(r.warnings[0].find(kind), std::string::npos) << kind << "\n" << r.warnings[0];

    // Under strict reading the same file is refused and not warned about; the test asks only that
    // the message name the flowRoot.
    ReadOptions strict;
    strict.strict = true;
    const SvgRead refused = readSvg(fixtures + "editor_styles.svg", strict);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("flowRoot"), std::string::npos) << refused.error;
}

TEST(SvgEditors, OnlyTheLayersOrColorsChosen)
{
    // Names given together widen the choice, and so do colors given together, but a name with a
    // color narrows it: Engrave has 10 and 20, #ff0000 has 0, 20 and 30, so both leave 20. layer2
    // takes the same strokes as Engrave, and #F00 matches as the short form of #ff0000. The stroke
    // at 30 is in neither Cut nor Engrave.
    const struct {
        std::vector<std::string> layers;
        std::vector<double> heights;  // mm from the page's lower edge, of each stroke taken
    } cases[] = {
        {{"Cut"}, {0}},
        {{"Engrave"}, {10, 20}},
        {{"layer2"}, {10, 20}},
        {{"#FF0000"}, {0, 20, 30}},
        {{"Engrave", "#ff0000"}, {20}},
        {{"#0000ff", "#F00"}, {0, 10, 20, 30}},
    };
    for (const auto& c : cases) {
        ReadOptions options;
        options.layers = c.layers;
        const SvgRead r = readSvg(fixtures + "layers.svg", options);
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<double> heights;
        // linesOf has rounded to a millionth of an inch, so 10 mm comes back as 10.000005;
        // rounding to a thousandth of a millimetre makes it exactly 10 again for the == below.
        for (const Line& line : linesOf(r.drawing)) heights.push_back(std::round(line[0][1] * 25.4 * 1000) / 1000);
        EXPECT_EQ(heights, c.heights) << c.layers[0];
    }
    // A name that matches no layer is an error that lists the choices, and does not pass as an
    // empty drawing.
    ReadOptions none;
    none.layers = {"Nope"};
    const SvgRead r = readSvg(fixtures + "layers.svg", none);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, fixtures + "layers.svg: no layer named \"Nope\"; its layers: \"Cut\" \"Engrave\"");
}

TEST(SvgEditors, WhatTheWholeFileTellsAnElementReadAsItStreams)
{
    const SvgRead all = readSvg(fixtures + "streamed_order.svg");
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(linesOf(all.drawing), (std::vector<Line>{{mm(0, 40), mm(10, 40)},
                                                       {mm(50, 40), mm(60, 40)},
                                                       {mm(50, 30), mm(60, 30)},
                                                       {mm(50, 20), mm(60, 20)},
                                                       {mm(20, 10), mm(25, 10)}}));
    std::vector<std::string> paints;
    for (const SvgColorUse& use : all.colors) paints.push_back(use.paint);
    EXPECT_EQ(paints, (std::vector<std::string>{"#ff0000", "#0000ff", "#00ff00", "#000000"}));

    ReadOptions marks;
    marks.layers = {"Marks"};
    // The chosen layer leaves one stroke of the five, the one drawn last in the full reading
    // above.
    const SvgRead layer = readSvg(fixtures + "streamed_order.svg", marks);
    ASSERT_TRUE(layer.ok) << layer.error;
    EXPECT_EQ(linesOf(layer.drawing), (std::vector<Line>{{mm(20, 10), mm(25, 10)}}));
}

TEST(SvgEditors, GroupsNestedFarDeeperThanAnyStackHoldsAreRead)
{
    // Each of 50 000 nested groups moves its content 0.001 px right and holds a line.
    const TemporaryDirectory directory("import-svg");
    ASSERT_FALSE(directory.path().empty());
    constexpr int depth = 50000;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\">";
    // No group is closed in this loop, so the shifts add up: the first line lies at 0.001 px and
    // the last at 50 px. A reader that called itself for each group would need 50 000 frames on
    // the stack.
    for (int i = 0; i < depth; ++i) svg += "<g transform=\"translate(0.001)\"><path d=\"M 0 0 L 0 96\" stroke=\"black\"/>";
    for (int i = 0; i < depth; ++i) svg += "</g>";
    const fs::path file = directory.path() / "deep.svg";
    writeFileBytes(file, svg + "</svg>");
    const SvgRead r = readSvg(file.string());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.drawing.strokes.size(), static_cast<std::size_t>(depth));
    // 50 px at 96 an inch is 0.5208 in. The second point is at SVG Y 96, the lower edge of the
    // page, which is Y 0 in the drawing because SVG counts downward and the drawing upward.
    EXPECT_NEAR(r.drawing.strokes.back().points[0].x, depth * 0.001 / 96, 1e-9);
    EXPECT_NEAR(r.drawing.strokes.back().points[1].y, 0, 1e-9);
}

TEST(SvgEditors, UsesOfElementsNestedTooDeepForTheirCopiesAreRefused)
{
    const TemporaryDirectory directory("import-svg");
    ASSERT_FALSE(directory.path().empty());
    // Builds a group with the given id, depth plain groups inside it and the content in the
    // innermost. That opens depth + 1 groups, so the closing loop runs to depth inclusive.
    const auto nested = [](const std::string& id, int depth, const std::string& inside) {
        std::string g = "<g id=\"" + id + "\">";
        for (int i = 0; i < depth; ++i) g += "<g>";
        g += inside;
        for (int i = 0; i <= depth; ++i) g += "</g>";
        return g;
    };
    const std::string line = "<path d=\"M 0 0 L 0 96\" stroke=\"black\"/>";
    // One chain of 200 stays under the limit of 256. In the last case no single chain passes it,
    // but each use sits at the bottom of the one before, so about 300 levels add up once they are
    // followed. An empty error marks the case that must be read.
    const struct {
        std::string what, defs, error;
    } cases[] = {
        {"200 deep", nested("a", 200, line), ""},
        {"50 000 deep", nested("a", 50000, line), "a <use> refers to elements nested more than 256 levels deep"},
        {"three uses of 100 deep, each in the last",
         nested("a", 100, "<use href=\"#b\"/>") + nested("b", 100, "<use href=\"#c\"/>") + nested("c", 100, line),
         "its <use> elements nest elements more than 256 levels deep"},
    };
    for (const auto& c : cases) {
        const fs::path file = directory.path() / "uses.svg";
        writeFileBytes(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\"><defs>" + c.defs +
                                 "</defs><use href=\"#a\"/></svg>");
        const SvgRead r = readSvg(file.string());
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
            // What stands in defs is not drawn by itself, so the path appears once, through the
            // use.
            EXPECT_EQ(r.drawing.strokes.size(), 1u) << c.what;
        } else {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.error, file.string() + ": " + c.error) << c.what;
        }
    }
}

TEST(SvgUnits, ThePageFromTheViewBoxAndThePixelOfTheEditor)
{
    const TemporaryDirectory directory("import-svg");
    ASSERT_FALSE(directory.path().empty());
    // The line lies on the upper edge of the page, SVG Y 0, so its Y in the drawing is the height
    // of the page. The string also closes the svg element; each case's root completes the opening
    // tag.
    const std::string line = "<path d=\"M 0 0 L 96 0\" stroke=\"black\"/></svg>";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
    // 96 units at 96 an inch are 1 in, at one millimetre each 3.780 in and at 90 an inch 1.067 in.
    // A dpi of 0 leaves the pixel size to the reader, which takes 90 for the editor version named
    // in the root and says so; a caller's 90 gives the same size without a warning. In the last
    // case the width and height are in inches, so the dpi has no effect.
    const struct {
        std::string root;
        UnitChoice units;
        double dpi, length, top;  // the line's length and height in inches
        std::string warning;
    } cases[] = {
        {"viewBox=\"0 0 96 48\">", UnitChoice::formatRule, 0, 1, 0.5, "no width and height: the viewBox is the page"},
        {"width=\"100%\" height=\"100%\" viewBox=\"0 0 96 48\">", UnitChoice::formatRule, 0, 1, 0.5,
         "no width and height in absolute units: the viewBox is the page"},
        {"viewBox=\"0 0 96 48\">", UnitChoice::millimetres, 0, 96 / 25.4, 48 / 25.4, "one user unit one mm"},
        {"width=\"96\" height=\"48\">", UnitChoice::formatRule, 0, 1, 0.5, ""},
        {"xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" inkscape:version=\"0.91 r13725\" "
         "width=\"96\" height=\"48\">",
         UnitChoice::formatRule, 0, 96 / 90.0, 48 / 90.0, "read at 90 an inch"},
        {"width=\"96\" height=\"48\">", UnitChoice::formatRule, 90, 96 / 90.0, 48 / 90.0, ""},
        {"width=\"2in\" height=\"1in\" viewBox=\"0 0 96 48\">", UnitChoice::formatRule, 90, 2, 1, ""},
    };
    for (const auto& c : cases) {
        const fs::path file = directory.path() / "page.svg";
        writeFileBytes(file, svg + c.root + line);
        ReadOptions options;
        options.units = c.units;
        options.pixelsPerInch = c.dpi;
        const SvgRead r = readSvg(file.string(), options);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.drawing.strokes.size(), 1u) << c.root;
        const Point3 end = r.drawing.strokes[0].points.back();
        EXPECT_NEAR(end.x, c.length, 1e-9) << c.root;
        EXPECT_NEAR(end.y, c.top, 1e-9) << c.root;
        // The text after the check is evaluated only if the check fails, so warnings[0] is not
        // touched while the list is empty.
        if (c.warning.empty()) EXPECT_TRUE(r.warnings.empty()) << c.root << ": " << r.warnings[0];
        else EXPECT_TRUE(mentions(r.warnings, c.warning)) << c.root;
    }
}
