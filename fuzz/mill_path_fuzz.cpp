// Fuzzes the converter's mill side: any bytes as an SVG drawing, its first four bytes choosing the
// profile side, pockets, the tool, the ramp, the passes and the order. The tool path must be one
// connected run from and back to the origin at the safe height, travel only there, every cut at a
// pass depth, and a complete file of steppable numbers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/file_reader_fuzz.h"
#include "fuzz/import_invariants.h"
#include "import/mill_path.h"
#include "import/stroke_order.h"
#include "import/svg_reader.h"
#include "import/tool_offsets.h"

namespace {

// Exact equality without a tolerance: a joint between pieces must repeat the same doubles, and a
// NaN coordinate never matches.
bool same(const converter::Point3& p, const converter::Point3& q)
{
    return p.x == q.x && p.y == q.y && p.z == q.z;
}

// Follows the tool from above the origin through the strokes in order, carrying each stroke's last
// point over as the required start of the next.
void checkToolPath(const converter::Drawing& path, const converter::MillOptions& mill)
{
    // Depths are positive while cuts lie at negative z, hence the -a.z in the lookup below; it
    // compares exactly, so a cut must use the very values passDepths gives.
    const std::vector<double> depths = converter::passDepths(mill.depth, mill.stepDown);
    converter::Point3 tool{0, 0, mill.safeZ};
    for (const converter::Stroke& stroke : path.strokes) {
        // broken does not return, so front and back below have points to read.
        if (stroke.points.size() < 2) fuzzcheck::broken("a piece of the tool path without a segment");
        if (!same(stroke.points.front(), tool)) fuzzcheck::broken("a piece that does not start where the last ended");
        for (std::size_t i = 1; i < stroke.points.size(); ++i) {
            const converter::Point3 &a = stroke.points[i - 1], &b = stroke.points[i];
            const bool acrossXY = a.x != b.x || a.y != b.y;
            if (stroke.color == mill.travelColor) {
                if (a.z < 0 || b.z < 0) fuzzcheck::broken("travel below the surface");
                // A purely vertical travel may pass through heights from 0 up; one that shifts X
                // or Y needs both ends at safeZ.
                if (acrossXY && (a.z != mill.safeZ || b.z != mill.safeZ)) fuzzcheck::broken("travel below the safe height");
            } else if (stroke.color == mill.plungeColor) {
                // With a ramp length set, a plunge may move across while it descends; at 0 it must
                // be vertical.
                if (acrossXY && mill.rampLength == 0) fuzzcheck::broken("a straight plunge that moves across");
            } else if (a.z != b.z || std::find(depths.begin(), depths.end(), -a.z) == depths.end()) {
                fuzzcheck::broken("a cut that is not at a pass depth");
            }
        }
        tool = stroke.points.back();
    }
    if (!path.strokes.empty() && !same(tool, {0, 0, mill.safeZ}))
        fuzzcheck::broken("the tool path does not end above the origin at the safe height");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Exactly four bytes pass and give an empty SVG file.
    if (size < 4) return 0;
    const std::string name = writeFuzzInput(data + 4, size - 4, "fuzz.svg");
    const converter::ReadOptions read = fuzzcheck::fuzzReadOptions();
    converter::Drawing drawing;
    std::vector<converter::SvgColorUse> colors;
    std::vector<std::string> warnings;
    std::string error;
    if (!converter::readSvgFile(name, read, drawing, colors, warnings, error)) return 0;
    const converter::StepReach reach = converter::reachAtScale(1000, 1000, 1000, "the default settings");
    if (!converter::checkSteppable(drawing, reach, error)) return 0;  // refused, as the converter does

    converter::OffsetOptions offsets;
    // Side and pockets share this byte: 4 gives side 1 (4 % 3) with pockets on, 3 gives side 0
    // with them off.
    offsets.side = static_cast<converter::ProfileSide>(data[0] % 3);
    offsets.pocketAll = (data[0] & 4) != 0;
    // Ranges from 0.01 to 1.01, so the diameter is never zero.
    offsets.toolDiameter = 0.01 + data[1] / 255.0;
    offsets.pointLimit = 200000;
    converter::MillOptions mill;
    mill.depth = 0.1;
    // The divisor runs from 1 to 5: a byte of 4 gives steps of 0.02, a byte of 5 the full 0.1 in
    // one step.
    mill.stepDown = mill.depth / (1 + data[3] % 5);
    // The low two bits give a ramp of 0, 0.2, 0.4 or 0.6 and bit 2 the order, independently: 6
    // means a ramp of 0.4 with nearestNext.
    mill.rampLength = (data[2] % 4) * 0.2;
    mill.segmentLimit = 200000;
    const converter::TravelOrder order = (data[2] & 4) ? converter::TravelOrder::nearestNext : converter::TravelOrder::asGiven;

    converter::joinContinuingStrokes(drawing, 1e-9);
    converter::joinMeetingStrokes(drawing, 0.002);
    std::vector<converter::ToolCut> cuts;
    std::vector<std::string> skipped;
    if (!converter::planToolCuts(drawing, offsets, cuts, skipped, error)) return 0;  // beyond the bound, said
    const converter::Drawing ordered = converter::orderToolCuts(std::move(cuts), order, converter::TravelOptions{});
    converter::Drawing path;
    converter::MillSummary summary;
    if (!converter::millToolPath(ordered, mill, path, summary, error)) return 0;
    checkToolPath(path, mill);
    // The path is checked for reach again, since it is new geometry; the empty error goes unread
    // because the reading is passed as a success.
    fuzzcheck::checkConversion(true, path, "", name);
    return 0;
}
