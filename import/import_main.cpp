// gravlin-import: turns an SVG, DXF or G-code file, and text, into a drawing file for both programs.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "import/drawing_writer.h"
#include "import/dxf_reader.h"
#include "import/gcode_reader.h"
#include "import/hershey_text.h"
#include "import/stroke_order.h"
#include "import/svg_reader.h"

using namespace converter;

namespace {

const char* const usage =
    "usage: gravlin-import [options] INPUT OUTPUT.asc\n"
    "       gravlin-import [options] --text WORDS [INPUT] OUTPUT.asc\n"
    "\n"
    "INPUT is an SVG (.svg), DXF (.dxf) or G-code file (.nc .ngc .gcode .tap .cnc .gc).\n"
    "The output is a KARVELIN ASCII drawing file in inches at plot scale 1.\n"
    "\n"
    "  --tolerance IN     largest distance of a chord from its curve (default 0.001)\n"
    "  --reorder          draw each next stroke from the nearest start (SVG, DXF, text)\n"
    "  --color N          line color of G1, G2 and G3 moves (default 1)\n"
    "  --rapid-color N    line color of G0 moves, whose feed delay you set fast (default 10)\n"
    "  --text WORDS       adds the words in a Hershey vector font\n"
    "  --font NAME        the font, from /usr/share/hershey-fonts without .jhf (default rowmans)\n"
    "  --height IN        the height of a capital letter (default 0.25)\n"
    "  --at X,Y           the left end of the text's base line, in inches (default 0,0)\n"
    "  --text-color N     the text's line color (default 1)\n";

bool endsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    return true;
}

bool isGcodeName(const std::string& name)
{
    for (const char* end : {".nc", ".ngc", ".gcode", ".tap", ".cnc", ".gc"})
        if (endsWith(name, end)) return true;
    return false;
}

bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool parseColor(const char* text, int& color)
{
    double value = 0;
    if (!parseNumber(text, value) || value != std::floor(value) || value < lowestLineColor ||
        value > highestLineColor)
        return false;
    color = static_cast<int>(value);
    return true;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "gravlin-import: %s\n", message.c_str());
    return 1;
}

bool readWholeFile(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    double tolerance = 0.001;
    bool reorder = false;
    GcodeOptions gcode;
    std::vector<std::string> names;
    bool withText = false;
    std::string words;
    TextPlacement placement;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--tolerance" && hasValue) {
            if (!parseNumber(argv[++i], tolerance) || tolerance <= 0) return fail("--tolerance needs inches above 0");
        } else if (arg == "--reorder") {
            reorder = true;
        } else if (arg == "--color" && hasValue) {
            if (!parseColor(argv[++i], gcode.cutColor)) return fail("--color needs a line color from 1 to 255");
        } else if (arg == "--rapid-color" && hasValue) {
            if (!parseColor(argv[++i], gcode.rapidColor)) return fail("--rapid-color needs a line color from 1 to 255");
        } else if (arg == "--text" && hasValue) {
            withText = true;
            words = argv[++i];
        } else if (arg == "--font" && hasValue) {
            placement.font = argv[++i];
        } else if (arg == "--height" && hasValue) {
            if (!parseNumber(argv[++i], placement.height) || placement.height <= 0)
                return fail("--height needs inches above 0");
        } else if (arg == "--at" && hasValue) {
            const std::string at = argv[++i];
            const std::size_t comma = at.find(',');
            if (comma == std::string::npos || !parseNumber(at.substr(0, comma).c_str(), placement.x) ||
                !parseNumber(at.substr(comma + 1).c_str(), placement.y))
                return fail("--at needs X,Y in inches");
        } else if (arg == "--text-color" && hasValue) {
            if (!parseColor(argv[++i], placement.color)) return fail("--text-color needs a line color from 1 to 255");
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fputs(usage, stderr);
            return fail("unknown option or missing value: " + arg);
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2 && !(withText && names.size() == 1)) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string input = names.size() == 2 ? names[0] : "";
    const std::string& output = names.back();
    gcode.tolerance = tolerance;

    Drawing drawing;
    std::string error;
    if (input.empty()) {
        // the text alone makes the drawing
    } else if (endsWith(input, ".svg")) {
        std::vector<SvgColorUse> colors;
        if (!readSvgFile(input, tolerance, drawing, colors, error)) return fail(error);
        for (const SvgColorUse& use : colors) std::printf("line color %d: %s\n", use.color, use.paint.c_str());
    } else if (endsWith(input, ".dxf")) {
        std::string skipped;
        if (!readDxfFile(input, tolerance, drawing, skipped, error)) return fail(error);
        if (!skipped.empty()) std::fprintf(stderr, "gravlin-import: %s: not drawn: %s\n", input.c_str(), skipped.c_str());
    } else if (isGcodeName(input)) {
        if (reorder) return fail("--reorder would change the order of a G-code program's moves");
        std::string text;
        if (!readWholeFile(input, text, error) || !readGcode(text, input, gcode, drawing, error)) return fail(error);
        std::printf("line color %d: G1, G2, G3 moves\nline color %d: G0 rapid moves\n", gcode.cutColor,
                    gcode.rapidColor);
    } else {
        return fail(input + ": not a name ending in .svg, .dxf or a G-code ending (.nc .ngc .gcode .tap .cnc .gc)");
    }
    if (withText) {
        if (!addText(words, placement, drawing, error)) return fail(error);
        std::printf("line color %d: the text\n", placement.color);
    }
    joinContinuingStrokes(drawing, 1e-9);
    if (reorder) orderNearestNext(drawing);

    std::string header = "Converted by gravlin-import from ";
    header += input.empty() ? "text" : input;
    if (!writeDrawingFile(output, header, drawing, error)) return fail(error);
    std::size_t segments = 0;
    for (const Stroke& s : drawing.strokes) segments += s.points.size() > 1 ? s.points.size() - 1 : 1;
    std::printf("%s: %zu strokes, about %zu segments\n", output.c_str(), drawing.strokes.size(), segments);
    return 0;
}
