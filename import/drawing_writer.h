// Writes a drawing as the KARVELIN ASCII file both programs read: a header line, one record of ten
// numbers per segment (start X Y Z, end X Y Z, line color, three zeros), CR LF line ends, and the
// end record of color 0.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "import/drawing.h"

namespace converter {

// What the file holds, as the programs will see it.
struct DrawingSummary {
    std::size_t records = 0;  // segments and dots
    std::size_t runs = 0;     // connected runs: the tool is lifted before each but the first
    Point3 lowest, highest;   // the corners of the box around every point written
    double travel = 0;        // inches the tool moves lifted in X and Y: from the origin, run to run
};

// The file's text handed to put a piece at a time (about a megabyte each), and what it holds;
// false as soon as put returns false.
bool formatDrawingFile(const std::string& header, const Drawing& drawing, DrawingSummary& summary,
                       const std::function<bool(const std::string&)>& put);

// The whole file's text, and what it holds. Each segment of a stroke starts with the very numbers
// its predecessor ended with, so the programs see one connected run.
std::string formatDrawingFile(const std::string& header, const Drawing& drawing, DrawingSummary& summary);

// Writes the text beside the output name as it is made and renames it into place, so that neither a failure nor
// an ending signal leaves a half-written file under that name. A drawing without a single record
// is refused (the programs would do nothing with it). False with a message in error on failure.
bool writeDrawingFile(const std::string& path, const std::string& header, const Drawing& drawing,
                      DrawingSummary& summary, std::string& error);

}  // namespace converter
