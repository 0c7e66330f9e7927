// The converter: drawing files as both programs read them, SVG outlines and G-code tool paths on
// their true geometry, colors as mapped, connected runs kept connected, and failures that leave no
// file behind.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "import/drawing_writer.h"
#include "import/dxf_reader.h"
#include "import/gcode_reader.h"
#include "import/hershey_text.h"
#include "import/stroke_order.h"
#include "import/svg_reader.h"
#include "tests/support/file_bytes.h"
#include "tests/support/path_distance.h"
#include "tests/support/temporary_directory.h"

using namespace converter;

namespace {

namespace fs = std::filesystem;

// The path ends in a slash, so a test can append a bare file name to it.
const std::string fixtures = std::string(FIXTURES_DIR) + "/import/";

// One line of a drawing file: its first seven numbers are kept and the last three dropped. The
// coordinates are doubles parsed from text with six decimals, so a point written twice compares
// equal to itself exactly.
struct Record {
    std::array<double, 3> start, end;
    int color;
};

// The records of a drawing file's text before its end record; fails the test on a malformed one.
std::vector<Record> recordsOf(const std::string& text)
{
    std::vector<Record> records;
    const std::vector<std::string> lines = crLfLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        double v[10];
        for (double& value : v) in >> value;
        // The stream is at its end only if the tenth number runs to the last character, so an
        // eleventh number or a trailing blank fails the line as well as a missing number does.
        EXPECT_TRUE(in && in.eof()) << "line " << i + 1 << " is not ten numbers: " << lines[i];
        // A color of 0 marks the end record. It is not returned, and it has to be the last line of
        // the text.
        if (v[6] == 0) {
            EXPECT_EQ(i + 1, lines.size()) << "records after the end record";
            break;
        }
        records.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, static_cast<int>(v[6])});
    }
    return records;
}

// Runs of records that continue each other (each start the very end before it).
std::vector<std::vector<Record>> runsOf(const std::vector<Record>& records)
{
    std::vector<std::vector<Record>> runs;
    for (const Record& r : records) {
        // The comparison is exact, with no tolerance, and looks at the place only: a change of
        // color does not split a run. The G-code test relies on that to see cuts and rapids as one
        // path. A run is never empty, so its last record can be read here.
        if (runs.empty() || runs.back().back().end != r.start) runs.emplace_back();
        runs.back().push_back(r);
    }
    return runs;
}

std::string formatted(const Drawing& drawing, const std::string& header = "test")
{
    // The summary is required by the call and dropped here; the tests that need it call
    // writeDrawingFile themselves.
    DrawingSummary summary;
    return formatDrawingFile(header, drawing, summary);
}

ReadOptions withTolerance(double tolerance)
{
    ReadOptions options;
    options.tolerance = tolerance;
    return options;
}

std::vector<Record> converted(const Drawing& drawing)
{
    // Going through the text rather than the strokes means that the tests measure what a reader of
    // the file gets, rounding to six decimals included.
    return recordsOf(formatted(drawing));
}

using Path = std::vector<std::array<double, 3>>;

// The true curve, finely sampled: a point's distance to it is its distance to the curve.
Path sampled(const std::function<std::array<double, 3>(double)>& curve)
{
    Path path;
    // Both ends are included, which makes 20001 points. For a circle of radius 0.59 in the
    // polyline strays from the true curve by about 7e-9 in, far below the 2e-6 the checks allow
    // for rounding.
    for (int i = 0; i <= 20000; ++i) path.push_back(curve(i / 20000.0));
    return path;
}

// Every segment end lies on the curve, and every chord's middle within the tolerance of it.
void expectOnCurve(const std::vector<Record>& run, const Path& curve, double tolerance, const std::string& what)
{
    // An empty run would pass the loop without a single check. The assertion leaves only this
    // helper, so the calling test goes on.
    ASSERT_FALSE(run.empty()) << what;
    for (const Record& r : run) {
        // Six decimals can move each coordinate by 5e-7, which is under 1e-6 in space; 2e-6 leaves
        // room for that and for the sampling of the curve.
        EXPECT_LT(distanceToPath(curve, r.start), 2e-6) << what;
        EXPECT_LT(distanceToPath(curve, r.end), 2e-6) << what;
        const std::array<double, 3> middle{(r.start[0] + r.end[0]) / 2, (r.start[1] + r.end[1]) / 2,
                                           (r.start[2] + r.end[2]) / 2};
        // The middle of a chord is where it lies furthest from a circular arc, so this is the
        // point that shows whether the tolerance is kept. The check runs from the records to the
        // curve only, so callers compare ends, directions or counts separately.
        EXPECT_LE(distanceToPath(curve, middle), tolerance + 2e-6) << what;
    }
}

std::array<double, 3> mm(double x, double y)
{
    // The fixture's page: millimetres, Y down from the top of a 50 mm page.
    return {x / 25.4, (50 - y) / 25.4, 0};
}

}  // namespace

// The text is compared whole, so spacing, decimals, line ends and the closing record are all fixed
// by this test. The carriage return and the 0x1a byte in the header must come out as blanks, since
// either would disturb the one header line.
TEST(DrawingFile, HeaderRecordsCrLfAndTheEndRecord)
{
    Drawing drawing;
    // Four points with the second repeated give two records, not three: the step of no length is
    // left out.
    drawing.strokes.push_back({{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 2.5, -0.25}}, 3});  // a repeated point
    // A single point becomes a record whose start and end are equal. Its x rounds to zero and must
    // be written without a minus sign.
    drawing.strokes.push_back({{{-0.0000001, 4, 0}}, 7});                             // a dot
    // The literal is split before the c because a hex escape takes every hex digit that follows,
    // and c is one.
    const std::string text = formatted(drawing, "from a\rb\x1a" "c");
    EXPECT_EQ(text,
              "from a b c\r\n"
              "0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 3 0 0 0\r\n"
              "1.000000 0.000000 0.000000 1.000000 2.500000 -0.250000 3 0 0 0\r\n"
              "0.000000 4.000000 0.000000 0.000000 4.000000 0.000000 7 0 0 0\r\n"
              "0 0 0 0 0 0 0 0 0 0\r\n");
}

TEST(DrawingFile, WrittenBesideTheNameAndRenamedIntoPlace)
{
    const TemporaryDirectory directory("import-write");
    ASSERT_FALSE(directory.path().empty());
    const fs::path output = directory.path() / "out.asc";
    // The name is taken already, so the write below has to replace an existing file and not just
    // create one.
    writeFileBytes(output, "an older drawing");
    Drawing drawing;
    drawing.strokes.push_back({{{0, 0, 0}, {1, 1, 0}}, 1});
    std::string error;
    DrawingSummary summary;
    ASSERT_TRUE(writeDrawingFile(output.string(), "h", drawing, summary, error)) << error;
    EXPECT_EQ(readFileBytes(output), formatted(drawing, "h"));
    // One directory entry means that no file used on the way to the final name stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}), 1);

    // Written as it is made, a megabyte at a time: a file of several pieces is whole.
    Drawing large;
    // Each stroke is a single segment and gives one record, hence 60000 of them. The colors run
    // from 1 to 255 and never reach 0, which would read as the end record.
    for (int i = 0; i < 60000; ++i) large.strokes.push_back({{{i * 0.001, 0, 0}, {i * 0.001, 1, 0}}, 1 + i % 255});
    ASSERT_TRUE(writeDrawingFile(output.string(), "h", large, summary, error)) << error;
    const std::string text = readFileBytes(output);
    EXPECT_GT(text.size(), 3u << 20);
    EXPECT_EQ(text, formatted(large, "h"));
    EXPECT_EQ(summary.records, 60000u);

    // The directory "missing" does not exist, so the write cannot begin. The message has to name
    // the path and nothing may appear there.
    const fs::path nowhere = directory.path() / "missing" / "out.asc";
    EXPECT_FALSE(writeDrawingFile(nowhere.string(), "h", drawing, summary, error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST(StrokeOrder, ContinuingStrokesJoinAndReorderingTakesTheNearestEndColorByColor)
{
    Drawing drawing;
    drawing.strokes.push_back({{{0, 0, 0}, {1, 0, 0}}, 1});
    drawing.strokes.push_back({{{5, 5, 0}, {6, 5, 0}}, 1});
    drawing.strokes.push_back({{{1, 0, 0}, {1, 1, 0}}, 1});  // goes on from the first
    drawing.strokes.push_back({{{1, 1, 0}, {2, 1, 0}}, 2});  // goes on, but in another color
    drawing.strokes.push_back({{{1.2, 1, 0}, {3, 3, 0}}, 1});
    // Expected order: (0,0) to (1,0), then the stroke from (1,0) to (1,1) at distance 0, then the
    // one from (1.2,1), and then the one from (5,5). Color 2 waits, though it touches (1,1).
    // Ordering comes first because it brings the first two strokes next to each other, where they
    // can be joined into one.
    orderNearestNextReversing(drawing);
    joinContinuingStrokes(drawing, 1e-9);
    ASSERT_EQ(drawing.strokes.size(), 4u);
    EXPECT_EQ(runsOf(converted(drawing)).size(), 4u);
    EXPECT_EQ(drawing.strokes[0].points.size(), 3u);
    EXPECT_EQ(drawing.strokes[1].points.front().x, 1.2);
    EXPECT_EQ(drawing.strokes[2].points.front().x, 5);
    EXPECT_EQ(drawing.strokes[3].color, 2) << "the other color after all of the first";
    // The last stroke of color 1 ends at (6,5). From there (2,1) is 5.66 away and (1,1) is 6.40,
    // so the color 2 stroke is drawn backwards from x = 2.
    EXPECT_EQ(drawing.strokes[3].points.front().x, 2) << "from its nearer end";
}

TEST(SvgImport, ShapesTransformsAndCurvesLieOnTheirGeometry)
{
    Drawing drawing;
    std::vector<SvgColorUse> colors;
    std::vector<std::string> warnings;
    std::string error;
    const double tolerance = 0.001;
    ASSERT_TRUE(readSvgFile(fixtures + "shapes.svg", withTolerance(tolerance), drawing, colors, warnings, error)) << error;

    ASSERT_EQ(colors.size(), 3u);  // the hidden path adds none
    EXPECT_EQ(colors[0].paint, "#ff0000");
    EXPECT_EQ(colors[1].paint, "#0000ff");
    EXPECT_EQ(colors[2].paint, "#000000");

    const std::vector<std::vector<Record>> runs = runsOf(converted(drawing));
    ASSERT_EQ(runs.size(), 4u);
    const std::vector<int> runColors{runs[0][0].color, runs[1][0].color, runs[2][0].color, runs[3][0].color};
    // Line colors are numbered in the order of the paints above. The third run repeats 1 because
    // the transformed line has the red paint of the rectangle.
    EXPECT_EQ(runColors, (std::vector<int>{1, 2, 1, 3}));

    // The rectangle: four sides, closed, in inches from the page's lower edge.
    const Path box{mm(10, 10), mm(40, 10), mm(40, 30), mm(10, 30), mm(10, 10)};
    // Four straight sides need exactly four records, and the near-zero tolerance below holds
    // because no side has to be approximated.
    ASSERT_EQ(runs[0].size(), 4u);
    expectOnCurve(runs[0], box, 1e-6, "rectangle");
    EXPECT_EQ(runs[0].front().start, runs[0].back().end);

    const auto circle = [](double t) {
        return mm(70 + 15 * std::cos(2 * std::numbers::pi * t), 25 + 15 * std::sin(2 * std::numbers::pi * t));
    };
    expectOnCurve(runs[1], sampled(circle), tolerance, "circle");
    EXPECT_EQ(runs[1].front().start, runs[1].back().end);
    // At a radius of 15 / 25.4 = 0.59 in a tolerance of 0.001 in asks for about 54 chords. The
    // limit of 8 is a loose floor that does not fix the exact division.
    EXPECT_GT(runs[1].size(), 8u);

    // translate(20,40) rotate(90) scale(2): the 2.5 long line runs 5 down the page from (20, 40).
    ASSERT_EQ(runs[2].size(), 1u);
    expectOnCurve(runs[2], Path{mm(20, 40), mm(20, 45)}, 1e-6, "transformed line");
    // A line drawn the other way would lie on the same path and pass the check above, so the end
    // point is compared on its own.
    EXPECT_LT(distanceToPath(Path{mm(20, 45)}, runs[2][0].end), 2e-6);

    // The cubic Bezier curve written out with its control points (5,45), (5,35), (25,35) and
    // (25,45), in the fixture's millimetres. It is evaluated independently of the reader, so both
    // have to agree on the geometry.
    const auto wave = [](double t) {
        const double u = 1 - t;
        const double x = u * u * u * 5 + 3 * u * u * t * 5 + 3 * u * t * t * 25 + t * t * t * 25;
        const double y = u * u * u * 45 + 3 * u * u * t * 35 + 3 * u * t * t * 35 + t * t * t * 45;
        return mm(x, y);
    };
    expectOnCurve(runs[3], sampled(wave), tolerance, "cubic");
}

TEST(SvgImport, AFinerToleranceGivesMoreChords)
{
    std::size_t counts[2];
    const double tolerances[2] = {0.01, 0.0001};
    for (int i = 0; i < 2; ++i) {
        Drawing drawing;
        std::vector<SvgColorUse> colors;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(readSvgFile(fixtures + "shapes.svg", withTolerance(tolerances[i]), drawing, colors, warnings, error)) << error;
        counts[i] = converted(drawing).size();
    }
    // The chords of a curve grow with the inverse square root of the tolerance, so a hundredth of
    // it gives about ten times as many. The rectangle and the line stay at five records in both
    // runs, which is why only a factor of 3 is asked for.
    EXPECT_GT(counts[1], 3 * counts[0]);
}

TEST(SvgImport, UnreadableFilesNameTheFileAndWhereReadingStopped)
{
    // Each error must hold both the full path and the second text. A missing file has no line to
    // report, so its entry repeats the name; arcs.nc exists but is G-code, and reading stops on
    // its first line.
    const struct {
        std::string file;
        std::string where;
    } cases[] = {
        {"broken.svg", ": line "},
        {"bad_path.svg", "element <path id=\"scrawl\">"},
        {"missing.svg", "missing.svg"},
        {"arcs.nc", "line 1"},
    };
    for (const auto& c : cases) {
        Drawing drawing;
        std::vector<SvgColorUse> colors;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(readSvgFile(fixtures + c.file, ReadOptions{}, drawing, colors, warnings, error)) << c.file;
        EXPECT_NE(error.find(fixtures + c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

TEST(DxfImport, BulgesArcsLayerColorsAndThreeDimensionalLines)
{
    Drawing drawing;
    std::vector<std::string> warnings;
    std::string error;
    const double tolerance = 0.001;
    ASSERT_TRUE(readDxfFile(fixtures + "slot.dxf", withTolerance(tolerance), "rowmans", drawing, warnings, error)) << error;
    const std::vector<std::vector<Record>> runs = runsOf(converted(drawing));
    ASSERT_EQ(runs.size(), 3u) << "the line on the layer that is off is not drawn";

    // The slot in millimetres: two sides and two half circles from bulges of 1, counterclockwise.
    const auto slot = [](double t) {
        // The whole part of s picks one of the slot's four pieces and the fraction runs along it.
        // At s = 1.5 the turn is a quarter circle and gives (50, 10), the far right of the slot;
        // at s = 3.5 it gives (-10, 10), the far left.
        const double s = 4 * t;
        const auto at = [](double x, double y) { return std::array<double, 3>{x / 25.4, y / 25.4, 0}; };
        const double turn = std::numbers::pi * (s - std::floor(s));
        if (s < 1) return at(40 * s, 0);
        if (s < 2) return at(40 + 10 * std::sin(turn), 10 - 10 * std::cos(turn));
        if (s < 3) return at(40 - 40 * (s - 2), 20);
        return at(-10 * std::sin(turn), 10 + 10 * std::cos(turn));
    };
    EXPECT_EQ(runs[0][0].color, 3) << "BYLAYER takes the layer's color";
    expectOnCurve(runs[0], sampled(slot), tolerance, "polyline with bulges");
    EXPECT_EQ(runs[0].front().start, runs[0].back().end);
    // A half circle of 10 mm is 0.394 in in radius and needs about 22 chords at 0.001 in, so the
    // slot comes to fewer than 50 records. With the tolerance taken in millimetres it would be
    // over 200.
    EXPECT_LT(runs[0].size(), 70u) << "chords sized for inches, not for the file's millimetres";

    // A quarter circle of radius 1 in about the point (100, 10) mm, from its right side up to its
    // top.
    const auto arc = [](double t) {
        const double a = t * std::numbers::pi / 2;
        return std::array<double, 3>{100 / 25.4 + std::cos(a), 10 / 25.4 + std::sin(a), 0};
    };
    EXPECT_EQ(runs[1][0].color, 5);
    expectOnCurve(runs[1], sampled(arc), tolerance, "arc");

    ASSERT_EQ(runs[2].size(), 1u);
    EXPECT_EQ(runs[2][0].color, 1);
    // Exact equality works because the text -0.100000 parses to the same double as the literal
    // -0.1.
    EXPECT_EQ(runs[2][0].end, (std::array<double, 3>{1, 1, -0.1})) << "a 3D line keeps its Z";
}

TEST(DxfImport, ABrokenFileNamesTheLine)
{
    Drawing drawing;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_FALSE(readDxfFile(fixtures + "truncated.dxf", ReadOptions{}, "rowmans", drawing, warnings, error));
    // The message is compared whole, so the file's path, the line number and the wording must all
    // stay as they are.
    EXPECT_EQ(error, fixtures + "truncated.dxf: line 80: the file ends without its EOF group");
}

TEST(GcodeImport, ArcsIncrementalMovesAndRapidsMakeOneConnectedPath)
{
    Drawing drawing;
    std::vector<std::string> warnings;
    std::string error;
    GcodeOptions options;
    // Rapids get a line color of their own, so the rise at the end can be told from the cutting
    // moves in color 1.
    options.rapidColor = 12;
    const std::string text = readFileBytes(fixtures + "arcs.nc");
    ASSERT_TRUE(readGcode(text, "arcs.nc", ReadOptions{}, options, drawing, warnings, error)) << error;
    const std::vector<Record> records = converted(drawing);
    ASSERT_EQ(runsOf(records).size(), 1u) << "a gap would be crossed in a straight line at cutting depth";

    // The tool's place is known from G0 X1 Y0 on: the plunge, two arcs, a line, the rise.
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(records.front().start, (std::array<double, 3>{1, 0, 0.25}));
    EXPECT_EQ(records.front().color, 1);
    EXPECT_EQ(records.back().end, (std::array<double, 3>{2, 2, 0.25}));
    EXPECT_EQ(records.back().color, 12);

    std::vector<Record> first, second;
    for (const Record& r : records) {
        // Keeps the cuts that lie wholly at the cutting depth, which leaves out the plunge and the
        // rise.
        if (r.color != 1 || r.start[2] != -0.1 || r.end[2] != -0.1) continue;
        // The first arc goes from (1,0) to (0,1), so its ends stay at y of 1 or less. The second
        // goes on to (1,2), above y = 1 but with x up to 1. The closing line ends at x = 2 and
        // falls in neither list.
        if (r.end[1] <= 1) first.push_back(r);
        else if (r.end[0] <= 1) second.push_back(r);
    }
    const auto quarterAboutOrigin = [](double t) {
        return std::array<double, 3>{std::cos(t * std::numbers::pi / 2), std::sin(t * std::numbers::pi / 2), -0.1};
    };
    const auto quarterAboutOneOne = [](double t) {
        return std::array<double, 3>{1 - std::cos(t * std::numbers::pi / 2), 1 + std::sin(t * std::numbers::pi / 2),
                                     -0.1};
    };
    expectOnCurve(first, sampled(quarterAboutOrigin), ReadOptions{}.tolerance, "G3");
    expectOnCurve(second, sampled(quarterAboutOneOne), ReadOptions{}.tolerance, "G2 R");
    EXPECT_EQ(second.back().end, (std::array<double, 3>{1, 2, -0.1}));
    // G21 G91 X25.4: one inch further right.
    const Record line = records[records.size() - 2];
    // The last record is the rise, so the one before it is the straight line.
    EXPECT_EQ(line.start, (std::array<double, 3>{1, 2, -0.1}));
    EXPECT_EQ(line.end, (std::array<double, 3>{2, 2, -0.1}));
}

TEST(GcodeImport, WhatItCannotCarryOutStopsWithTheLine)
{
    const struct {
        std::string program;
        std::string message;
    } cases[] = {
        {"G0 X0 Y0 Z0\nG18\n", "line 2: G18 is not supported"},
        {"G0 X0 Y0 Z0\nG41 D1\n", "line 2: G41 is not supported"},
        {"G91 G0 X1\n", "line 1: an incremental move before the position is known"},
        {"G0 X0 Y0 Z0\nG2 X1 Y0 I3 J0\n", "line 2: the arc's end is not on its circle"},
        {"G0 X0 Y0 Z0\n(open comment\n", "line 2: comment without \")\""},
        {"G0 X0 Y0 Z0\nG1 X\n", "line 2: no number after \"X\""},
        {"X1 Y1\n", "line 1: a move before any G0, G1, G2 or G3"},
    };
    for (const auto& c : cases) {
        Drawing drawing;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(readGcode(c.program, "job.nc", ReadOptions{}, GcodeOptions{}, drawing, warnings, error)) << c.program;
        EXPECT_EQ(error, "job.nc: " + c.message) << c.program;
    }
}

TEST(GcodeImport, AFullCircleFromIAndJAlone)
{
    Drawing drawing;
    std::vector<std::string> warnings;
    std::string error;
    // The circle has no X or Y, so its end is its start at (1,0), and the center is (1,0) plus
    // (-1,0), the origin.
    ASSERT_TRUE(readGcode("G20 G90 G0 X1 Y0 Z0\nG1\nG2 I-1 J0\n", "c.nc", ReadOptions{}, GcodeOptions{}, drawing, warnings, error)) << error;
    const std::vector<Record> records = converted(drawing);
    const auto circle = [](double t) {
        return std::array<double, 3>{std::cos(-2 * std::numbers::pi * t), std::sin(-2 * std::numbers::pi * t), 0};
    };
    expectOnCurve(records, sampled(circle), 0.001, "circle");
    // A single dot at (1,0) would also lie on the circle. The count shows that the full turn is
    // drawn: radius 1 at 0.001 in takes about 70 chords.
    EXPECT_GT(records.size(), 50u);
    EXPECT_LT(records[0].end[1], 0) << "G2 runs clockwise";
}

TEST(ImportProgram, AFailedConversionLeavesNoFileAndExitsNonZero)
{
    const TemporaryDirectory directory("import-program");
    ASSERT_FALSE(directory.path().empty());
    const fs::path output = directory.path() / "out.asc";
    const std::string command = std::string(GRAVLIN_IMPORT) + " " + fixtures + "bad_path.svg " + output.string() +
                                " 2>" + (directory.path() / "err.txt").string() + " >/dev/null";
    const int status = std::system(command.c_str());
    // The exit status means something only after a normal exit, so that is tested first; a program
    // ended by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_NE(readFileBytes(directory.path() / "err.txt").find("scrawl"), std::string::npos);
    // The one entry is err.txt, which the shell made. The output and any file on the way to it
    // must be gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}), 1);
}

TEST(TextImport, EachStrokeOfALetterIsOneConnectedRun)
{
    Drawing drawing;
    std::string error;
    TextPlacement placement;
    placement.height = 0.42;  // 0.02 inch a font unit
    placement.x = 1;
    placement.y = 2;
    placement.color = 4;
    ASSERT_TRUE(addText("HI", placement, drawing, error)) << error;
    const std::vector<std::vector<Record>> runs = runsOf(converted(drawing));
    // H: two uprights and the bar; I: one upright, after the H's 22 units of width.
    ASSERT_EQ(runs.size(), 4u);
    // As the file writes them: to a millionth of an inch.
    const auto at = [](double x, double y) {
        // The expected values are rounded just as the file's text is, so the points can be
        // compared exactly. For example (4, 21) becomes (1.08, 2.42).
        return std::array<double, 3>{std::round((1 + 0.02 * x) * 1e6) / 1e6, std::round((2 + 0.02 * y) * 1e6) / 1e6, 0};
    };
    EXPECT_EQ(runs[0].front().start, at(4, 21));
    EXPECT_EQ(runs[0].back().end, at(4, 0));
    EXPECT_EQ(runs[2].front().start, at(4, 11));
    EXPECT_EQ(runs[2].back().end, at(18, 11));
    EXPECT_EQ(runs[3].front().start, at(22 + 4, 21));
    EXPECT_EQ(runs[3].back().end, at(22 + 4, 0));
    for (const auto& run : runs) EXPECT_EQ(run[0].color, 4);

    // The name with a path in it must get the message about naming, not the one about loading. The
    // byte 0xc3 has to be reported as 195; read as a signed character it would be -61.
    const struct {
        std::string text, font, message;
    } faults[] = {
        {"A", "nosuchfont", "font \"nosuchfont\" cannot be loaded from the Hershey font package"},
        {"A", "../rowmans", "font \"../rowmans\": a font name is lower-case letters and digits, such as rowmans"},
        {"\xc3", "rowmans", "font \"rowmans\" has no letter for code 195"},
    };
    for (const auto& f : faults) {
        TextPlacement p;
        p.font = f.font;
        EXPECT_FALSE(addText(f.text, p, drawing, error));
        EXPECT_EQ(error, f.message);
    }
}
