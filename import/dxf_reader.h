// Reads the lines, polylines (with bulges), arcs, circles, ellipses, splines and points of a DXF
// drawing in inches, keeping the Z of 3D lines and polylines.
#pragma once

#include <string>

#include "import/drawing.h"

namespace converter {

// Each entity's color index (1 to 255, BYLAYER taken from its layer) is its line color. False with
// a message naming the file and the line where reading stopped when the file cannot be read.
// Entities it cannot draw (blocks inserted, text, hatches, dimensions) are counted in skipped.
bool readDxfFile(const std::string& path, double tolerance, Drawing& drawing, std::string& skipped,
                 std::string& error);

}  // namespace converter
