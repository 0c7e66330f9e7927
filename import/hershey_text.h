// Text in a Hershey vector font: every stroke of a letter a connected run, for engraving.
#pragma once

#include <string>

#include "import/drawing.h"

namespace converter {

struct TextPlacement {
    std::string font = "rowmans";  // a font of the Hershey font package, by file name without ".jhf"
    double height = 0.25;          // inches, the height of a capital letter
    double x = 0, y = 0;           // inches, the left end of the base line
    int color = 1;
};

// False with a message when the font cannot be loaded or has no letter for a character.
bool addText(const std::string& text, const TextPlacement& placement, Drawing& drawing, std::string& error);

}  // namespace converter
