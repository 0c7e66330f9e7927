// The converter's mill side: tool-radius profiles and pocket rings on small shapes, shapes the
// tool does not fit, the safe order, the passes to the depth, and the travel at the safe height.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "import/mill_path.h"
#include "import/tool_offsets.h"
#include "tests/support/drawing_records.h"
#include "tests/support/file_bytes.h"
#include "tests/support/import_run.h"
#include "tests/support/temporary_directory.h"

using namespace converter;

namespace {

// The corners run counterclockwise from the lower left, and the first is repeated to close the
// outline. The helpers insideSquare and signedArea depend on this order and on the closing point.
Stroke square(double left, double bottom, double size, int color = 1)
{
    return {{{left, bottom, 0}, {left + size, bottom, 0}, {left + size, bottom + size, 0}, {left, bottom + size, 0},
             {left, bottom, 0}},
            color};
}

double segmentDistance(const Point3& p, const Point3& a, const Point3& b)
{
    // The value called length is the squared length, which is what the projection below divides
    // by.
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    // The clamp keeps the nearest place between the two ends. A segment of no length takes t = 0
    // and gives the distance to its one point.
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The distance in X and Y from the point to the polyline.
double lineDistance(const Point3& p, const std::vector<Point3>& line)
{
    // A line of fewer than two points has no segment, so the result stays infinite and fails any
    // upper limit it is compared with.
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) nearest = std::min(nearest, segmentDistance(p, line[i], line[i + 1]));
    return nearest;
}

bool insideSquare(const Point3& p, const Stroke& s)
{
    // Reads the left and bottom from corner 0, the right from corner 1 and the top from corner 2,
    // so it fits only strokes made by square. A point on an edge counts as outside.
    return p.x > s.points[0].x && p.x < s.points[1].x && p.y > s.points[0].y && p.y < s.points[2].y;
}

// Twice the signed area: positive counterclockwise.
double signedArea(const std::vector<Point3>& loop)
{
    // The sum takes the segments as they are listed and does not close the loop itself, so the
    // first point must be repeated at the end. A counterclockwise unit square gives 2.
    double area = 0;
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) area += loop[i].x * loop[i + 1].y - loop[i + 1].x * loop[i].y;
    return area;
}

// Every chord's middle, where a chord of a rounded corner comes nearest to the shape.
std::vector<Point3> chordMiddles(const std::vector<Point3>& line)
{
    std::vector<Point3> middles;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        middles.push_back({(line[i].x + line[i + 1].x) / 2, (line[i].y + line[i + 1].y) / 2, 0});
    return middles;
}

std::vector<ToolCut> plan(const Drawing& drawing, const OffsetOptions& options, std::vector<std::string>& skipped)
{
    std::vector<ToolCut> cuts;
    std::string error;
    // A failed plan is reported but does not stop the test, so callers assert the number of cuts
    // before they index them.
    EXPECT_TRUE(planToolCuts(drawing, options, cuts, skipped, error)) << error;
    return cuts;
}

OffsetOptions quarterInchTool(ProfileSide side)
{
    OffsetOptions options;
    options.side = side;
    // A diameter of 0.25 in is a radius of 0.125 in, the distance the tests below measure for.
    options.toolDiameter = 0.25;
    return options;
}

}  // namespace

TEST(ImportMill, ASquareProfiledOutsideOrInsideRunsTheToolRadiusFromEveryEdge)
{
    const Stroke shape = square(1, 1, 1);
    for (const ProfileSide side : {ProfileSide::outside, ProfileSide::inside}) {
        const bool outside = side == ProfileSide::outside;
        SCOPED_TRACE(outside ? "outside" : "inside");
        std::vector<std::string> skipped;
        const std::vector<ToolCut> cuts = plan(Drawing{{shape}}, quarterInchTool(side), skipped);
        ASSERT_EQ(cuts.size(), 1u);
        EXPECT_TRUE(skipped.empty());
        const std::vector<Point3>& path = cuts[0].stroke.points;
        // A closed path round a square has at least its four corners and the repeated first point.
        // The next lines read the front and the back, so the path must not be empty.
        ASSERT_GE(path.size(), 5u);
        EXPECT_EQ(path.front().x, path.back().x);
        EXPECT_EQ(path.front().y, path.back().y);
        std::size_t cornerPoints = 0;
        for (const Point3& p : path) {
            EXPECT_NEAR(lineDistance(p, shape.points), 0.125, 2e-6) << p.x << ", " << p.y;
            EXPECT_EQ(insideSquare(p, shape), !outside) << p.x << ", " << p.y;
            // Beyond a corner in both X and Y: on the corner's arc.
            if ((p.x < 1 || p.x > 2) && (p.y < 1 || p.y > 2)) ++cornerPoints;
        }
        // A chord of a rounded corner cuts no deeper into the part than the tolerance.
        for (const Point3& p : chordMiddles(path)) EXPECT_GE(lineDistance(p, shape.points), 0.125 - 0.001 - 2e-6);
        // Inside, the path is the square from 1.125 to 1.875, so none of its points can lie beyond
        // a corner. Outside, the corners are arcs of the tool's radius about the square's own
        // corners.
        EXPECT_EQ(cornerPoints > 0, outside) << "rounded corners outside, sharp ones inside";
        // Conventional milling: the kept material on the right.
        EXPECT_EQ(signedArea(path) < 0, outside);
    }
}

TEST(ImportMill, PocketRingsKeepTheToolRadiusFromTheWallAndTheIslandAndStepOverByTheShare)
{
    const Stroke wall = square(0, 0, 1);
    // The island covers 0.4 to 0.6 in both directions, in the middle of the wall's square. A tool
    // of 0.25 in still fits all round it, since 0.4 in remain on each side.
    const Stroke island = square(0.4, 0.4, 0.2);
    for (const bool withIsland : {false, true}) {
        SCOPED_TRACE(withIsland ? "with an island" : "without an island");
        Drawing drawing{{wall}};
        if (withIsland) drawing.strokes.push_back(island);
        OffsetOptions options = quarterInchTool(ProfileSide::outside);
        // All closed shapes are taken as pockets here although the side is set to outside, and
        // each cut must carry the pocket flag.
        options.pocketAll = true;
        std::vector<std::string> skipped;
        const std::vector<ToolCut> cuts = plan(drawing, options, skipped);
        ASSERT_FALSE(cuts.empty());
        EXPECT_TRUE(skipped.empty());
        for (const ToolCut& ring : cuts) {
            EXPECT_TRUE(ring.pocket);
            for (const Point3& p : ring.stroke.points) {
                EXPECT_TRUE(insideSquare(p, wall)) << p.x << ", " << p.y;
                // The tool's center may not come nearer to the wall than its radius; the 2e-6
                // allows for rounding only. The island is held to the same limit below.
                EXPECT_GE(lineDistance(p, wall.points), 0.125 - 2e-6) << p.x << ", " << p.y;
                if (withIsland) {
                    EXPECT_FALSE(insideSquare(p, island)) << p.x << ", " << p.y;
                    EXPECT_GE(lineDistance(p, island.points), 0.125 - 2e-6) << p.x << ", " << p.y;
                }
            }
        }
        // A ring finishes the wall at the tool's radius.
        double wallRing = 1;
        // The search starts at 1, more than any point inside the square can be from the wall, and
        // finds the nearest approach of all rings together.
        for (const ToolCut& ring : cuts)
            for (const Point3& p : ring.stroke.points) wallRing = std::min(wallRing, lineDistance(p, wall.points));
        EXPECT_NEAR(wallRing, 0.125, 2e-6);
        // Every point the tool must clear lies within its radius of a ring, so no ring lies further
        // than the step (0.4 of 0.25 in) from the next: a grid over the square within the first ring.
        std::size_t points = 0;
        // The grid covers the places where the tool's center may stand, 0.125 in from each wall,
        // at steps a tenth of the tool's radius. That is about 61 by 61 points.
        for (double x = 0.125; x <= 0.875; x += 0.0125)
            for (double y = 0.125; y <= 0.875; y += 0.0125) {
                const Point3 p{x, y, 0};
                // Closer to the island than its radius the tool's center cannot stand, so no ring
                // is asked to reach these points. The island's own inside is left out by the next
                // line, as its middle lies further from the edges than a test of distance alone
                // might cover.
                if (withIsland && lineDistance(p, island.points) < 0.125 - 1e-9) continue;
                if (withIsland && insideSquare(p, island)) continue;
                double nearest = 1;
                for (const ToolCut& ring : cuts) nearest = std::min(nearest, lineDistance(p, ring.stroke.points));
                EXPECT_LE(nearest, 0.125 + 1e-6) << x << ", " << y;
                ++points;
            }
        // Guards against a grid that skips nearly everything and so proves nothing. With the
        // island well over 2000 points remain.
        EXPECT_GT(points, 1000u);
        if (!withIsland) {
            // Concentric squares 0.1 in apart, from the middle out.
            ASSERT_EQ(cuts.size(), 4u);
            // Each ring is compared with the one after it, which is the next larger, so four rings
            // give three gaps.
            for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
                for (const Point3& p : cuts[k].stroke.points)
                    EXPECT_NEAR(lineDistance(p, cuts[k + 1].stroke.points), 0.1, 2e-6);
        }
    }
}

TEST(ImportMill, AShapeTheToolDoesNotFitIsNamedAndSkippedAndTheOthersAreCut)
{
    // A 0.2 in square beside a 1 in one, the small one second.
    const Drawing drawing{{square(0, 0, 1), square(2, 0, 0.2, 3)}};
    // One row for each way a shape can be too small, with the end of the message that goes with
    // it. For the pocket the side is set to on, and pocketAll alone makes the difference.
    struct Case {
        const char* what;
        ProfileSide side;
        bool pocket;
        const char* message;
    } cases[] = {
        {"inside", ProfileSide::inside, false, "does not fit within it; not cut"},
        {"a pocket", ProfileSide::on, true, "does not fit in the pocket; not cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OffsetOptions options = quarterInchTool(c.side);
        options.pocketAll = c.pocket;
        std::vector<std::string> skipped;
        const std::vector<ToolCut> cuts = plan(drawing, options, skipped);
        ASSERT_EQ(skipped.size(), 1u);
        // Shapes are counted from 1 in file order. The message gives size, corner and line color
        // so that the user can find the shape in the drawing, and it is compared whole.
        EXPECT_EQ(skipped[0], std::string("shape 2 (0.200 x 0.200 in, lower left corner at 2.000, 0.000 in, line color "
                                          "3): the 0.25 in tool ") + c.message);
        ASSERT_FALSE(cuts.empty());
        // The large square ends at x = 1 and the small one begins at x = 2, so a point at 1 or
        // beyond would belong to the skipped shape.
        for (const ToolCut& cut : cuts)
            for (const Point3& p : cut.stroke.points) EXPECT_LT(p.x, 1) << "only the large square is cut";
    }
    // Outside, a hole in a part is cut within the hole: one smaller than the tool is skipped too.
    std::vector<std::string> skipped;
    const std::vector<ToolCut> cuts =
        plan(Drawing{{square(0, 0, 1), square(0.4, 0.4, 0.2)}}, quarterInchTool(ProfileSide::outside), skipped);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("shape 2 (0.200 x 0.200 in"), std::string::npos) << skipped[0];
    // The one cut left is the outline of the part; skipping the hole must not take the outline
    // with it.
    EXPECT_EQ(cuts.size(), 1u);
}

TEST(ImportMill, InnerShapesComeBeforeTheShapesAroundThemAndPocketsBeforeProfiles)
{
    // In file order: the outline of a part, a hole in it, a stroke engraved in the hole, and a
    // pocket of color 2 beside the part.
    const Stroke engraved{{{0.45, 0.5, 0}, {0.55, 0.5, 0}}, 1};
    const Drawing drawing{{square(0, 0, 2), square(0.25, 0.25, 0.5), engraved, square(3, 0, 1, 2)}};
    OffsetOptions options = quarterInchTool(ProfileSide::outside);
    // Only shapes of line color 2 become pockets; the closed shapes of color 1 keep the outside
    // profile.
    options.pocketColors = {2};
    std::vector<std::string> skipped;
    std::vector<ToolCut> cuts = plan(drawing, options, skipped);
    // The order from inner to outer must hold whichever way the travel is arranged, because a part
    // cut free by its outline can move under the tool.
    for (const TravelOrder order : {TravelOrder::asGiven, TravelOrder::nearestNext, TravelOrder::optimized}) {
        const Drawing ordered = orderToolCuts(cuts, order, TravelOptions{});
        // What each path is, by where it lies: the pocket's rings, the engraved stroke, the hole, the outline.
        std::vector<int> kinds;
        for (const Stroke& stroke : ordered.strokes) {
            const Point3& p = stroke.points.front();
            // The numbers rise in the order wanted. Pocket rings start at x = 3.125 or more, and
            // two points mark the engraved stroke, which is tested before the hole because it lies
            // in the same place. The hole's path runs from 0.375 to 0.625. The outline's corners
            // have x at or below 0 or at or above 2, so they fall to 3.
            kinds.push_back(p.x >= 3 ? 0 : stroke.points.size() == 2 ? 1 : p.x > 0 && p.x < 1 && p.y > 0 ? 2 : 3);
        }
        // Since the kinds are numbered in the wanted order, a sorted list is all that has to be
        // shown. The counts below make sure that no path was lost or drawn twice.
        EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end())) << static_cast<int>(order);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 1), 1);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 2), 1);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 3), 1);
        EXPECT_GE(std::count(kinds.begin(), kinds.end(), 0), 2);
    }
}

TEST(ImportMill, PocketsTakeTheTravelOrderAsAWholeWithTheirRingsFromTheMiddleOut)
{
    // The file order is 5, 0, 10, which differs from the order by distance from the origin. An
    // ordering that did nothing would therefore fail the second and third cases.
    const Drawing drawing{{square(5, 0, 1), square(0, 0, 1), square(10, 0, 1)}};
    OffsetOptions options = quarterInchTool(ProfileSide::on);
    options.pocketAll = true;
    std::vector<std::string> skipped;
    const std::vector<ToolCut> cuts = plan(drawing, options, skipped);
    const struct {
        TravelOrder order;
        std::vector<double> pockets;  // the left edge of each pocket in turn
    } cases[] = {
        {TravelOrder::asGiven, {5, 0, 10}},
        {TravelOrder::nearestNext, {0, 5, 10}},
        {TravelOrder::optimized, {0, 5, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        const Drawing ordered = orderToolCuts(cuts, c.order, TravelOptions{});
        // Three pockets of four rings each; the divisions by 4 below rest on this count.
        ASSERT_EQ(ordered.strokes.size(), 12u);
        for (std::size_t i = 0; i < ordered.strokes.size(); ++i) {
            double left = 1e9, width = 0;
            // The left edge has to be final before the width is measured from it, hence two passes
            // over the points.
            for (const Point3& p : ordered.strokes[i].points) left = std::min(left, p.x);
            for (const Point3& p : ordered.strokes[i].points) width = std::max(width, p.x - left);
            const double edge = c.pockets[i / 4];
            // Index 0 of each group is the middle ring, with an inset of 0.425 and a width of 0.15
            // in. Index 3 is the ring along the wall, with an inset of 0.125 and a width of 0.75
            // in. A ring that strayed into another pocket's group would miss the expected left
            // edge.
            const double inset = 0.125 + 0.1 * static_cast<double>(3 - i % 4);  // the middle ring first
            EXPECT_NEAR(left, edge + inset, 1e-6) << i;
            EXPECT_NEAR(width, 1 - 2 * inset, 1e-6) << i;
        }
    }
}

TEST(ImportMill, PassesReachExactlyTheDepthInEqualStepsOfAtMostTheStepDown)
{
    // A depth of 0.1 by 0.03 takes 4 steps of 0.025, and a step-down of 0 means one pass. For
    // 0.0333333334 three steps seem enough, but depths are whole millionths: from 0.033333 to
    // 0.066667 is 0.033334, more than allowed, so a fourth pass is needed. The last case is a
    // division that comes out just under 3 in doubles.
    const struct {
        double depth, stepDown;
        std::size_t passes;
    } cases[] = {
        {0.1, 0.03, 4}, {0.02, 0.02, 1}, {0.05, 0.1, 1}, {0.25, 0.1, 3}, {0.1, 0.0333333334, 4}, {0.1, 0, 1},
        {0.3, 0.1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " by " + std::to_string(c.stepDown));
        const std::vector<double> depths = passDepths(c.depth, c.stepDown);
        ASSERT_EQ(depths.size(), c.passes);
        // The last pass must equal the depth exactly, not just nearly, so that rounding the steps
        // cannot leave the floor of the cut too high or too low.
        EXPECT_EQ(depths.back(), c.depth);
        double last = 0;
        for (const double d : depths) {
            EXPECT_GT(d, last);
            // Without a step-down there is no limit to compare with; the single pass goes the
            // whole way.
            if (c.stepDown > 0) {
                EXPECT_LE(d - last, c.stepDown);
            }
            EXPECT_EQ(d, std::round(d * 1e6) / 1e6) << "a millionth of an inch";
            last = d;
        }
    }
}

// The mill's tool path for a closed square, an open stroke and a dot, straight down and ramped:
// one connected run from and back to the origin at the safe height, all travel there, nothing
// below the surface but cuts and plunges, each path cut at every pass depth.
TEST(ImportMill, EveryTravelLiesAtTheSafeHeightAndOnlyCutsAndPlungesGoBelowTheSurface)
{
    // The open stroke is 0.5 and 0.1 in long, 0.6 in together, which is the length looked for at
    // each depth at the end.
    const Stroke open{{{3, 0, 0}, {3.5, 0, 0}, {3.5, 0.1, 0}}, 2};
    const Stroke dot{{{5, 5, 0}}, 2};
    const Drawing drawing{{square(1, 1, 1), open, dot}};
    // The lengths cover no ramp, one shorter than the open stroke, and one longer than that stroke
    // but shorter than the square's 4 in round.
    for (const double ramp : {0.0, 0.3, 2.5}) {
        SCOPED_TRACE("ramp " + std::to_string(ramp));
        MillOptions options;
        options.depth = 0.05;
        // Steps of at most 0.02 to a depth of 0.05 make three passes, at 0.016667, 0.033333 and
        // 0.05.
        options.stepDown = 0.02;
        options.safeZ = 0.15;
        options.rampLength = ramp;
        Drawing path;
        MillSummary summary;
        std::string error;
        ASSERT_TRUE(millToolPath(drawing, options, path, summary, error)) << error;
        EXPECT_EQ(summary.paths, 3u);
        EXPECT_EQ(summary.passes, 3u);
        // Three plunges for three paths of three passes: the count goes by path, where one for
        // each pass would make nine.
        EXPECT_EQ(summary.plunges, 3u);
        const std::vector<double> depths = passDepths(0.05, 0.02);
        // The place where the last stroke ended, starting over the origin at the safe height. Each
        // stroke must begin exactly here, so a gap between strokes shows up at once.
        Point3 at{0, 0, 0.15};
        // The first index is the line color less 1, the second the pass. The dot has color 2 like
        // the open stroke but adds no length to its row.
        double cutAtDepth[2][3] = {};  // the length cut at each pass depth: the square, the open stroke
        for (const Stroke& stroke : path.strokes) {
            ASSERT_GE(stroke.points.size(), 2u);
            EXPECT_EQ(stroke.points.front().x, at.x);
            EXPECT_EQ(stroke.points.front().y, at.y);
            EXPECT_EQ(stroke.points.front().z, at.z) << "connected to the last";
            for (std::size_t i = 1; i < stroke.points.size(); ++i) {
                const Point3 &a = stroke.points[i - 1], &b = stroke.points[i];
                const bool acrossXY = a.x != b.x || a.y != b.y;
                // The color tells what a move is: travel, plunge, or otherwise a cut in the color
                // of its source.
                if (stroke.color == options.travelColor) {
                    // Travel may go straight down as far as the surface, so both heights need only
                    // be 0 or more. A move sideways is held to the safe height by the check below.
                    EXPECT_GE(std::min(a.z, b.z), 0) << "travel never goes into the work";
                    if (acrossXY) {
                        EXPECT_TRUE(a.z == 0.15 && b.z == 0.15) << a.z << " to " << b.z;
                    }
                } else if (stroke.color == options.plungeColor) {
                    // With a ramp the tool may move sideways while it goes down, so only the
                    // straight plunge is held to one place.
                    if (ramp == 0) {
                        EXPECT_FALSE(acrossXY) << "straight down";
                    }
                } else {
                    EXPECT_EQ(a.z, b.z) << "a cut at one depth";
                    // The depths are looked up by exact value, as the path must use the very
                    // numbers passDepths gives. A miss stops the test before the result is used as
                    // an index.
                    const auto level = std::find(depths.begin(), depths.end(), -a.z);
                    ASSERT_NE(level, depths.end()) << a.z;
                    // Keeps the row index within the two rows of the table.
                    ASSERT_LT(stroke.color, 3);
                    cutAtDepth[stroke.color - 1][level - depths.begin()] += std::hypot(b.x - a.x, b.y - a.y);
                }
            }
            at = stroke.points.back();
        }
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);
        EXPECT_EQ(at.z, 0.15);
        for (std::size_t k = 0; k < depths.size(); ++k) {
            // At least the full length and not exactly it, since a ramped pass may go over part of
            // the path again. The 1e-9 covers the rounding of the sum.
            EXPECT_GE(cutAtDepth[0][k], 4 - 1e-9) << "the whole square at " << depths[k];
            EXPECT_GE(cutAtDepth[1][k], 0.6 - 1e-9) << "the whole open stroke at " << depths[k];
        }
    }
}

TEST(ImportMill, TheProgramPrintsTheMillsColorsAndRefusesWhatItCannotCut)
{
    const TemporaryDirectory directory("import-mill");
    ASSERT_FALSE(directory.path().empty());
    // The inputs lie in the scratch directory under the short names that the arguments use, so the
    // fixture itself is not touched.
    writeFileBytes(directory.path() / "in.dxf", readFileBytes(std::string(FIXTURES_DIR) + "/import/slot.dxf"));
    writeFileBytes(directory.path() / "in.nc", "G21\nG1 X10 Y10 F100\n");
    // Each command line is to be refused for one reason. A depth of 0.1 by 0.000001 would be
    // 100000 passes, ten times the limit, and 1mmm starts as a valid length but has a letter too
    // many. The color is quoted because a shell takes a bare # as the start of a comment.
    const struct {
        const char* arguments;
        const char* message;
    } refused[] = {
        {"--step-down 0.01 in.dxf out.asc", "--step-down is for a mill's tool path: it needs --depth"},
        {"--depth 0.1 in.nc out.asc", "a G-code program is a tool path already"},
        {"--profile outside in.dxf out.asc", "--profile outside or inside and --pocket need --tool-diameter"},
        {"--depth 0.1 --pen-change in.dxf out.asc", "--pen-change is for GRAVLIN"},
        {"--depth 0.1 --step-down 0.000001 in.dxf out.asc", "--step-down: at most 10000 passes"},
        {"--depth 0.1 --rapid-color 12 --plunge-color 12 in.dxf out.asc", "name the same line color 12"},
        {"--depth 0.1 --color-map 3=10 in.dxf out.asc", "line color 10 is kept for the mill's travel or plunges"},
        {"--pocket '#123456' --tool-diameter 0.1 in.dxf out.asc", "--pocket: the drawing has no color #123456"},
        {"--depth 1mmm in.dxf out.asc", "--depth needs a length above 0"},
    };
    for (const auto& c : refused) {
        const ImportRun run = runImport(directory.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        // No refused command may leave an output. This check holds only while the successful run
        // below comes after the loop, since that run writes the same name.
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "out.asc")) << c.arguments;
    }
    // A source color 10 moves off the travel color; the mill's colors are printed with the others.
    const ImportRun run = runImport(directory.path(), "--depth 1mm --color-map 3=10 --rapid-color 20 in.dxf out.asc");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("line color 10: DXF color 3 (by --color-map)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line color 20: travel at the safe height\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line color 11: the tool going down into the work and out\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("in one connected run"), std::string::npos) << run.out;
    // Element 6 is the line color, elements 2 and 5 the Z of the start and the end. Taking the
    // higher Z shows that neither end of a cut is shallower than 1 mm, which is 0.039370 in.
    for (const std::array<double, 10>& record : drawingRecords((directory.path() / "out.asc").string()))
        if (record[6] == 10) {
            EXPECT_NEAR(std::max(record[2], record[5]), -1 / 25.4, 1e-6) << "cut 1 mm deep";
        }
}

// The mill examples are what the commands of the README make of their drawings.
TEST(ImportMill, TheMillExamplesAreWhatTheReadmesCommandsMake)
{
    // The options are kept apart from the file names because the README names the input under
    // examples/ while the test runs on a copy in its own directory.
    const struct {
        const char* drawing;
        const char* options;
        const char* result;
    } examples[] = {
        {"sign.svg", "--depth 0.02 --safe-z 0.1 --optimize --text GRAVLIN --height 0.6 --at 0.77,0.7", "sign.asc"},
        {"part.svg", "--depth 0.25 --step-down 0.1 --ramp 0.5 --tool-diameter 0.25 --profile outside --pocket '#ff0000'",
         "part.asc"},
    };
    const std::string readme = readFileBytes(std::string(SOURCE_DIR) + "/README.md");
    for (const auto& e : examples) {
        SCOPED_TRACE(e.drawing);
        const TemporaryDirectory directory("import-mill-example");
        ASSERT_FALSE(directory.path().empty());
        writeFileBytes(directory.path() / e.drawing, readFileBytes(std::string(EXAMPLES_DIR) + "/" + e.drawing));
        const std::string command = std::string(e.options) + " " + e.drawing + " " + e.result;
        // Finds the program, the options and the input as one piece of text, so a change to an
        // option here or in the README alone fails the test. The output name is not part of the
        // search.
        EXPECT_NE(readme.find("build/gravlin-import " + std::string(e.options) + " examples/" + e.drawing), std::string::npos)
            << "the README's command";
        const ImportRun run = runImport(directory.path(), command);
        // Stops here if the conversion failed, as there would be no result worth comparing.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Only the header names the input as given.
        std::vector<std::string> made = crLfLines(readFileBytes(directory.path() / e.result));
        std::vector<std::string> kept = crLfLines(readFileBytes(std::string(EXAMPLES_DIR) + "/" + e.result));
        // Erasing the first element of an empty list is undefined, so both files must have a line
        // before their headers are dropped.
        ASSERT_FALSE(made.empty());
        ASSERT_FALSE(kept.empty());
        made.erase(made.begin());
        kept.erase(kept.begin());
        // The lists are compared inside a plain truth check, so a difference is reported in one
        // line instead of printing both files.
        EXPECT_TRUE(made == kept) << e.result << " differs from a fresh conversion";
    }
}
