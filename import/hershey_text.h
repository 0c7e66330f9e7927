// Text in a Hershey vector font: every stroke of a letter a connected run, for engraving.
#pragma once

#include <cstddef>
#include <string>

#include "import/drawing.h"

namespace converter {

struct TextPlacement {
    std::string font = "rowmans";  // a font of the Hershey font package, by file name without ".jhf"
    double height = 0.25;          // the height of a capital letter, in the drawing's units
    double x = 0, y = 0;           // the left end of the base line
    double angle = 0;              // radians, counterclockwise from X
    int color = 1;
};

// False with a message when the font cannot be loaded or has no letter for a character. With
// missing given, a letter the font lacks becomes "?" and is counted there instead.
bool addText(const std::string& text, const TextPlacement& placement, Drawing& drawing, std::string& error,
             std::size_t* missing = nullptr);

// The advance of the text along its base line at the placement's height (0 when the font cannot be
// loaded), for text aligned at its centre or right end.
double textWidth(const std::string& text, const TextPlacement& placement);

}  // namespace converter
