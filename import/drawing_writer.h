// Writes a drawing as the KARVELIN ASCII file both programs read: a header line, one record of ten
// numbers per segment (start X Y Z, end X Y Z, line color, three zeros), CR LF line ends, and the
// end record of color 0.
#pragma once

#include <string>

#include "import/drawing.h"

namespace converter {

// The whole file's text. Each segment of a stroke starts with the very numbers its predecessor
// ended with, so the programs see one connected run.
std::string formatDrawingFile(const std::string& header, const Drawing& drawing);

// Writes the text beside the output name and renames it into place, so that a failure leaves no
// half-written file under that name. False with a message in error on failure.
bool writeDrawingFile(const std::string& path, const std::string& header, const Drawing& drawing,
                      std::string& error);

}  // namespace converter
