// Reads the G-code that CAM programs, laser and pen-plotter tools write. Two readings: the
// three-dimensional one for MOLVEK, where every move, rapid moves included, becomes segments of one
// connected run; and the two-dimensional one for GRAVLIN, where the tool draws while it is down and
// rapid moves and moves with the tool up are travel between strokes.
#pragma once

#include <string>
#include <vector>

#include "import/drawing.h"
#include "import/reader_options.h"

namespace converter {

struct GcodeOptions {
    int cutColor = 1;     // the line color of G1, G2 and G3 moves
    int rapidColor = 10;  // the line color of G0 moves in the 3-D reading; its feed delay is set fast
    bool flat = false;    // the two-dimensional reading
    // In the two-dimensional reading the tool is down while every signal the program uses says so:
    // the spindle, laser or pen switched on (M3, M4; M5 off; an S of 0 is off), a servo pen lowered
    // (M300 with S below 40), and Z at or below this height in inches.
    double zDown = 0;
};

// False with "name: line N: reason" in error when the program cannot be read, or would move in a
// way the drawing cannot follow. Codes that change nothing of the path but are not known are
// skipped and counted in one warning (refused with options.strict).
bool readGcode(const std::string& text, const std::string& name, const ReadOptions& read,
               const GcodeOptions& options, Drawing& drawing, std::vector<std::string>& warnings,
               std::string& error);

}  // namespace converter
