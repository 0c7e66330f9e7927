// Reads the G-code that CAM programs write for mills, routers and engravers into one connected
// three-dimensional run: every move, rapid moves included, becomes segments.
#pragma once

#include <string>

#include "import/drawing.h"

namespace converter {

struct GcodeOptions {
    int cutColor = 1;     // the line color of G1, G2 and G3 moves
    int rapidColor = 10;  // the line color of G0 moves; its feed delay is set fast by the operator
    double tolerance = 0.001;  // inches, for arcs
};

// False with "name: line N: reason" in error when the text cannot be read.
bool readGcode(const std::string& text, const std::string& name, const GcodeOptions& options, Drawing& drawing,
               std::string& error);

}  // namespace converter
