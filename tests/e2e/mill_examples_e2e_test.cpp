// The converter's mill examples on the simulated mill: the engraved sign and the part cut out
// with its pocketed hole. Below the surface the cutter goes only where the file cuts or plunges,
// never along a travel, and the job ends at the origin.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/drawing_records.h"
#include "tests/support/file_bytes.h"
#include "tests/support/path_distance.h"
#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

constexpr double travelColor = 10;

// The file's cuts and plunges in motor steps at the default settings (1000 steps per inch, machine
// Y down), each a two-point path.
std::vector<std::vector<std::array<double, 3>>> workRecords(const std::string& path)
{
    std::vector<std::vector<std::array<double, 3>>> work;
    for (const std::array<double, 10>& f : drawingRecords(path))
        if (f[6] != travelColor)
            work.push_back({{f[0] * 1000, -f[1] * 1000, f[2] * 1000}, {f[3] * 1000, -f[4] * 1000, f[5] * 1000}});
    return work;
}

double distanceToWork(const std::vector<std::vector<std::array<double, 3>>>& work, const std::array<double, 3>& p)
{
    double nearest = 1e18;
    for (const auto& record : work) nearest = std::min(nearest, distanceToPath(record, p));
    return nearest;
}

class MillExample : public ::testing::TestWithParam<const char*> {};

TEST_P(MillExample, CutsOnlyWhereTheFileCutsAndEndsAtTheOrigin)
{
    const std::string toolPath = std::string(EXAMPLES_DIR) + "/" + GetParam();
    e2e::TerminalSession session(MOLVEK_SIM, {toolPath});
    ASSERT_EQ(session.waitForExit(), 0);
    const std::string record = compactedRecord(session.file("molvek-sim.json"));
    EXPECT_EQ(wholeNumbersIn(objectField(record, "position")), (std::vector<long long>{0, 0, 0}));
    const std::vector<std::array<long long, 3>> path = recordedPath(record);
    const auto work = workRecords(toolPath);
    ASSERT_GT(work.size(), 10u);
    std::size_t below = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const std::array<long long, 3>&a = path[i], &b = path[i + 1];
        if (std::min(a[2], b[2]) >= 0) continue;
        ++below;
        // The part of the edge below the surface (the record joins a way out of the cut with the
        // rise above it): both its ends and its middle lie on a cut or a plunge, within the
        // motors' rounding.
        const double za = static_cast<double>(a[2]), zb = static_cast<double>(b[2]);
        const double surface = za == zb ? 0.0 : za / (za - zb);
        const double from = za <= 0 ? 0.0 : surface, to = zb <= 0 ? 1.0 : surface;
        for (const double t : {from, (from + to) / 2, to}) {
            std::array<double, 3> p{};
            for (std::size_t k = 0; k < 3; ++k)
                p[k] = static_cast<double>(a[k]) + t * static_cast<double>(b[k] - a[k]);
            EXPECT_LE(distanceToWork(work, p), 1.5) << "vertex " << i << " at " << p[0] << ", " << p[1] << ", " << p[2];
        }
    }
    EXPECT_GT(below, 10u);
    // And every cut of the file was made.
    for (const auto& cut : work)
        for (const std::array<double, 3>& corner : cut) EXPECT_LE(distanceToPath(path, corner), 1.5);
    // The README shows this picture of the run.
    const std::string name = GetParam();
    const std::string picture = std::string(EXAMPLES_DIR) + "/" + name.substr(0, name.find('.')) + "-molvek-sim.svg";
    EXPECT_TRUE(session.file("molvek-sim.svg") == readFileBytes(picture)) << picture << " differs from the run's";
}

INSTANTIATE_TEST_SUITE_P(MillE2e, MillExample, ::testing::Values("sign.asc", "part.asc"),
                         [](const ::testing::TestParamInfo<const char*>& example) {
                             const std::string name = example.param;
                             return std::string(1, static_cast<char>(name[0] - 'a' + 'A')) +
                                    name.substr(1, name.find('.') - 1);
                         });

}  // namespace
