// Reads the outlines of an SVG drawing: paths with every command, the basic shapes, nested
// transforms and the document's units, in inches with Y upward from the page's lower edge.
#pragma once

#include <string>
#include <vector>

#include "import/drawing.h"
#include "import/reader_options.h"

namespace converter {

struct SvgColorUse {
    std::string paint;  // "#rrggbb", or how the outline is painted otherwise
    int color;          // the line color it became
};

// Each distinct paint (the stroke, or the fill of an element drawn without a stroke) becomes the
// next line color from 1, in order of first appearance. False with a message naming the file and
// the element or line when the file cannot be read. What the file leaves unsaid (its page size) is
// said in warnings with the rule taken.
bool readSvgFile(const std::string& path, const ReadOptions& options, Drawing& drawing,
                 std::vector<SvgColorUse>& colors, std::vector<std::string>& warnings, std::string& error);

}  // namespace converter
