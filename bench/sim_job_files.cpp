// The files of a benchmark job for gravlin-sim or molvek-sim, in the current directory: the
// program's settings file with every wait at zero, and a drawing of short connected segments in
// strokes (GRAVLIN lifts the tool between strokes; MOLVEK's strokes step down in depth).
//
//     sim_job_files gravlin|molvek SEGMENTS [STEPS]
//
// STEPS is about the length of a segment in motor steps, 13 unless given.
// writes GRAVLIN.CFG or MOLVEK.CFG and job.asc.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "platform/program_identity.h"
#include "tests/support/fresh_system.h"

namespace {

constexpr long segmentsPerStroke = 40;
constexpr long strokesPerRow = 25;

// Zigzag strokes of segments about 13 steps long at 1000 steps per inch (times `scale`), each
// segment turning by about 45 degrees from the last, so every segment end is a corner of the path.
bool writeDrawing(const char* fileName, long segments, double scale, bool threeAxis)
{
    std::FILE* out = std::fopen(fileName, "w");
    if (out == nullptr) return false;
    std::fprintf(out, "Benchmark: %ld short segments in strokes of %ld\n", segments, segmentsPerStroke);
    double x = 0, y = 0, z = 0;
    for (long i = 0; i < segments; ++i) {
        const long stroke = i / segmentsPerStroke, k = i % segmentsPerStroke;
        if (k == 0) {
            x = 0.5 + 0.5 * scale * static_cast<double>(stroke % strokesPerRow);
            y = 0.5 + 0.03 * scale * static_cast<double>(stroke / strokesPerRow);
            z = threeAxis ? -0.01 * static_cast<double>(stroke % 9) : 0;
        }
        const double toX = x + 0.012 * scale, toY = y + (k % 2 == 0 ? 0.005 : -0.005) * scale;
        const double toZ = threeAxis ? z - (k % 4 == 0 ? 0.002 : 0.0) : 0;
        std::fprintf(out, "%.4f %.4f %.4f %.4f %.4f %.4f 1 0 0 0\n", x, y, z, toX, toY, toZ);
        x = toX;
        y = toY;
        z = toZ;
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool known = (argc == 3 || argc == 4) && (std::strcmp(argv[1], "gravlin") == 0 || std::strcmp(argv[1], "molvek") == 0);
    const long segments = known ? std::atol(argv[2]) : 0;
    const double steps = argc == 4 ? std::atof(argv[3]) : 13;
    if (segments <= 0 || steps < 1) {
        std::fprintf(stderr, "usage: sim_job_files gravlin|molvek SEGMENTS [STEPS]\n");
        return 2;
    }
    const bool threeAxis = argv[1][0] == 'm';
    program = threeAxis ? &molvekIdentity : &gravlinIdentity;
    setConfigDefaults();
    removeWaits();
    machineConfig.cpuSpeedFactor = 200;  // what the simulated machine measures: no calibration at start
    writeConfig();
    if (!writeDrawing("job.asc", segments, steps / 13, threeAxis)) {
        std::perror("job.asc");
        return 1;
    }
    return 0;
}
