// What the converter's reader targets check: a reading that succeeds gives a drawing whose file is
// complete and holds only finite numbers the programs can step; one that fails says why, naming
// the input.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "import/drawing_writer.h"
#include "import/output_safety.h"
#include "import/reader_options.h"
#include "tests/support/file_bytes.h"

namespace fuzzcheck {

// The converter's options with its chord bound made small, so that runs stay fast.
inline converter::ReadOptions fuzzReadOptions()
{
    converter::ReadOptions read;
    read.chordLimit = 200000;
    return read;
}

[[noreturn]] inline void broken(const std::string& what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

// As the converter goes on after a reader: the steppable check, then the file's text, read back.
inline void checkConversion(bool read, const converter::Drawing& drawing, const std::string& error,
                            const std::string& name)
{
    if (!read) {
        if (error.find(name) == std::string::npos) broken("a refusal that does not name the input: " + error);
        return;
    }
    std::string reason;
    const converter::StepReach reach = converter::reachAtScale(1000, 1000, 1000, "the default settings");
    if (!converter::checkSteppable(drawing, reach, reason)) return;  // refused, as the converter does
    converter::DrawingSummary summary;
    const std::string text = converter::formatDrawingFile("fuzz", drawing, summary);
    const std::vector<std::string> lines = crLfLines(text);
    if (lines.size() < 2 || lines.back() != "0 0 0 0 0 0 0 0 0 0") broken("the file does not end with its end record");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        double v[10];
        for (double& value : v) in >> value;
        if (!in || !in.eof()) broken("line " + std::to_string(i + 1) + " is not ten numbers: " + lines[i]);
        for (int k = 0; k < 6; ++k) {
            const double limit = k % 3 == 0 ? reach.x : k % 3 == 1 ? reach.y : reach.z;
            if (!std::isfinite(v[k]) || std::fabs(v[k]) > limit) broken("line " + std::to_string(i + 1) + ": " + lines[i]);
        }
        if (v[6] < 1 || v[6] > 255 || v[6] != std::floor(v[6])) broken("a line color outside 1 to 255: " + lines[i]);
    }
}

}  // namespace fuzzcheck
