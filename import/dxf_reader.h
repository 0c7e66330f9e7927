// Reads the lines, polylines (with bulges), arcs, circles, ellipses, splines, points and texts of a
// DXF drawing in inches, keeping the Z of 3D lines and polylines, with its blocks inserted.
#pragma once

#include <string>
#include <vector>

#include "import/drawing.h"
#include "import/reader_options.h"

namespace converter {

// Each entity's color index (1 to 255, BYLAYER taken from its layer, BYBLOCK from its insert) is
// its line color; texts are drawn in the font given. False with a message naming the file and the
// line (or the entity) where reading stopped when the file cannot be read. Entities it cannot draw
// (hatches, dimensions, solids) are counted by kind in one warning.
bool readDxfFile(const std::string& path, const ReadOptions& options, const std::string& font, Drawing& drawing,
                 std::vector<std::string>& warnings, std::string& error);

}  // namespace converter
