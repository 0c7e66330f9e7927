// Travel with the tool up: what the optimization joins, that it never draws less or more, keeps
// colors together, and travels no further than nearest-next with reversal on any drawing here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "import/drawing_writer.h"
#include "import/dxf_reader.h"
#include "import/output_safety.h"
#include "import/stroke_order.h"
#include "import/svg_reader.h"
#include "tests/support/import_run.h"
#include "tests/support/temporary_directory.h"

using namespace converter;

namespace {

const std::string fixtures = std::string(FIXTURES_DIR) + "/import/";

// The drawing of an SVG or DXF fixture as the converter reads it; false for one it cannot read.
bool readFixture(const std::filesystem::path& path, Drawing& drawing)
{
    std::vector<std::string> warnings;
    std::string error;
    bool read = false;
    if (path.extension() == ".svg") {
        std::vector<SvgColorUse> colors;
        read = readSvgFile(path.string(), ReadOptions{}, drawing, colors, warnings, error);
    } else {
        read = readDxfFile(path.string(), ReadOptions{}, "rowmans", drawing, warnings, error);
    }
    joinContinuingStrokes(drawing, 1e-9);
    return read;
}

// Every segment the file draws, each as "color: lower end - higher end", sorted: the same list
// means the same picture in the same colors, whatever the order and direction.
std::vector<std::string> drawnSegments(const Drawing& drawing)
{
    DrawingSummary summary;
    const std::string text = formatDrawingFile("h", drawing, summary);
    std::vector<std::string> segments;
    for (const std::string& line : crLfLines(text)) {
        const std::size_t third = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
        const std::size_t sixth = line.find(' ', line.find(' ', line.find(' ', third + 1) + 1) + 1);
        if (sixth == std::string::npos) continue;  // the header
        std::string from = line.substr(0, third), to = line.substr(third + 1, sixth - third - 1);
        const std::string color = line.substr(sixth + 1, line.find(' ', sixth + 1) - sixth - 1);
        if (color == "0") continue;
        if (to < from) std::swap(from, to);
        segments.push_back(color + ": " + from + " - " + to);
    }
    std::sort(segments.begin(), segments.end());
    return segments;
}

// The colors in the order their blocks come; a color in two blocks shows twice.
std::vector<int> colorBlocks(const Drawing& drawing)
{
    std::vector<int> blocks;
    for (const Stroke& s : drawing.strokes)
        if (blocks.empty() || blocks.back() != s.color) blocks.push_back(s.color);
    return blocks;
}

std::vector<int> firstAppearances(const Drawing& drawing)
{
    std::vector<int> colors;
    for (const Stroke& s : drawing.strokes)
        if (std::find(colors.begin(), colors.end(), s.color) == colors.end()) colors.push_back(s.color);
    return colors;
}

// The file's order with each color's strokes together, where the colors first appear: the order
// nearest-next starts from, before it looks at distances.
Drawing colorsTogether(Drawing drawing)
{
    const std::vector<int> order = firstAppearances(drawing);
    std::stable_sort(drawing.strokes.begin(), drawing.strokes.end(), [&order](const Stroke& a, const Stroke& b) {
        return std::find(order.begin(), order.end(), a.color) < std::find(order.begin(), order.end(), b.color);
    });
    return drawing;
}

// Short strokes scattered over a sheet, in a random order and direction.
Drawing scatteredStrokes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0, 20), step(-0.2, 0.2);
    Drawing drawing;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = place(random), y = place(random);
        drawing.strokes.push_back({{{x, y, 0}, {x + step(random), y + step(random), 0}}, 1});
    }
    return drawing;
}

}  // namespace

TEST(ImportTravel, NoFurtherThanNearestNextWithReversalAndTheSamePictureOnEveryDrawingHere)
{
    // Every SVG and DXF fixture that reads, has more than one stroke and could be written, whoever
    // added it.
    std::size_t tried = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".svg" && path.extension() != ".dxf") continue;
        Drawing original;
        std::string error;
        if (!readFixture(path, original) || original.strokes.size() < 2 ||
            !checkSteppable(original, reachAtScale(1000, 1000, 1000, ""), error))
            continue;
        SCOPED_TRACE(path.filename().string());
        ++tried;
        Drawing nearest = original, optimized = original, exactJoins = original;
        orderNearestNextReversing(nearest);
        optimizeTravel(optimized, TravelOptions{});
        EXPECT_LE(penUpTravel(optimized), penUpTravel(nearest) + 1e-9);
        EXPECT_LE(penUpTravel(nearest), penUpTravel(colorsTogether(original)) + 1e-9);
        EXPECT_EQ(colorBlocks(optimized), firstAppearances(original)) << "each color one block, in the file's order";
        // Joined only where ends coincide, no point moves: the very segments of the file.
        TravelOptions exact;
        exact.mergeTolerance = 1e-9;
        optimizeTravel(exactJoins, exact);
        EXPECT_EQ(drawnSegments(exactJoins), drawnSegments(original));
    }
    EXPECT_GE(tried, 6u) << "the fixtures of several strokes: hatching, loose outlines, circles, pens, shapes, a slot";
}

TEST(ImportTravel, StrokesWhoseEndsMeetWithinTheToleranceBecomeOne)
{
    const struct {
        std::string what;
        std::vector<Stroke> strokes;
        std::size_t expected;
    } cases[] = {
        {"end to start", {{{{0, 0, 0}, {1, 0, 0}}, 1}, {{{1.0004, 0, 0}, {2, 0, 0}}, 1}}, 1},
        {"end to end", {{{{0, 0, 0}, {1, 0, 0}}, 1}, {{{2, 0, 0}, {1, 0.0004, 0}}, 1}}, 1},
        {"start to start", {{{{1, 0, 0}, {0, 0, 0}}, 1}, {{{1, 0, 0}, {2, 0, 0}}, 1}}, 1},
        {"three in a row, the middle one reversed",
         {{{{0, 0, 0}, {1, 0, 0}}, 1}, {{{2, 0, 0}, {1, 0, 0}}, 1}, {{{2, 0, 0}, {3, 0, 0}}, 1}}, 1},
        {"beyond the tolerance", {{{{0, 0, 0}, {1, 0, 0}}, 1}, {{{1.003, 0, 0}, {2, 0, 0}}, 1}}, 2},
        {"at another depth", {{{{0, 0, 0}, {1, 0, 0}}, 1}, {{{1, 0, -0.1}, {2, 0, -0.1}}, 1}}, 2},
        {"in another color", {{{{0, 0, 0}, {1, 0, 0}}, 1}, {{{1, 0, 0}, {2, 0, 0}}, 10}}, 2},
        {"a dot on a line's end", {{{{0, 0, 0}, {1, 0, 0}}, 1}, {{{1, 0, 0}}, 1}}, 2},
    };
    for (const auto& c : cases) {
        Drawing drawing;
        drawing.strokes = c.strokes;
        const std::vector<std::string> before = drawnSegments(drawing);
        optimizeTravel(drawing, TravelOptions{});
        EXPECT_EQ(drawing.strokes.size(), c.expected) << c.what;
        EXPECT_EQ(drawnSegments(drawing).size(), before.size()) << c.what;
    }

    // A closed outline in loose pieces: one closed stroke, entered at its corner nearest the origin.
    Drawing box;
    box.strokes = {{{{5, 1, 0}, {5, 5, 0}}, 1}, {{{1, 1, 0}, {5, 1, 0}}, 1}, {{{1, 5, 0}, {5, 5, 0}}, 1},
                   {{{1, 5, 0}, {1, 1, 0}}, 1}};
    optimizeTravel(box, TravelOptions{});
    ASSERT_EQ(box.strokes.size(), 1u);
    EXPECT_EQ(box.strokes[0].points.size(), 5u);
    EXPECT_EQ(box.strokes[0].points.front().x, 1);
    EXPECT_EQ(box.strokes[0].points.front().y, 1);
    EXPECT_EQ(box.strokes[0].points.back().x, 1);
    EXPECT_EQ(box.strokes[0].points.back().y, 1);

    // Two halves of an outline whose ends an editor left 0.0015 in apart: one closed stroke.
    Drawing halves;
    halves.strokes = {{{{3, 3, 0}, {4, 4, 0}, {5, 3, 0}}, 1}, {{{3.0015, 3, 0}, {4, 2, 0}, {5.0015, 3, 0}}, 1}};
    optimizeTravel(halves, TravelOptions{});
    ASSERT_EQ(halves.strokes.size(), 1u);
    EXPECT_EQ(halves.strokes[0].points.size(), 5u);
    EXPECT_EQ(halves.strokes[0].points.front().x, halves.strokes[0].points.back().x);
    EXPECT_EQ(halves.strokes[0].points.front().y, halves.strokes[0].points.back().y);
    EXPECT_EQ(halves.strokes[0].points.front().x, 3) << "started at the point nearest the origin";
}

TEST(ImportTravel, TheImprovementShortensNearestNextWithinItsTime)
{
    const Drawing original = scatteredStrokes(3000, 5);
    Drawing nearest = original, quick = original, improved = original;
    orderNearestNextReversing(nearest);
    // Nothing joined, so that the segments stay exactly as they were.
    TravelOptions noTime, inTime;
    noTime.mergeTolerance = inTime.mergeTolerance = 0;
    noTime.timeLimitSeconds = 0;
    optimizeTravel(quick, noTime);
    optimizeTravel(improved, inTime);
    EXPECT_LE(penUpTravel(quick), penUpTravel(nearest) + 1e-9);
    EXPECT_LT(penUpTravel(improved), 0.95 * penUpTravel(nearest));
    EXPECT_EQ(drawnSegments(improved), drawnSegments(original));
}

TEST(ImportTravel, TheProgramSaysWhatItSavedAndKeepsAProgramsOrder)
{
    const TemporaryDirectory directory("import-travel");
    ASSERT_FALSE(directory.path().empty());
    const ImportRun run = runImport(directory.path(), "--optimize " + fixtures + "hatch.svg out.asc");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("optimized: 83.690 in of travel with the tool up before, 2.216 in after\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("out.asc: 24 strokes, 24 segments, 2.216 in of travel with the tool up\n"),
              std::string::npos)
        << run.out;

    const ImportRun wide = runImport(directory.path(), "--optimize --merge-tolerance 0.5 " + fixtures + "hatch.svg out2.asc");
    EXPECT_EQ(wide.exitCode, 1);
    EXPECT_EQ(wide.err, "gravlin-import: --merge-tolerance needs inches from 0 to 0.05\n");

    const ImportRun gcode = runImport(directory.path(), "--optimize " + fixtures + "arcs.nc out2.asc");
    EXPECT_EQ(gcode.exitCode, 1);
    EXPECT_EQ(gcode.err, "gravlin-import: --optimize would change the order of a G-code program's moves\n");
}
