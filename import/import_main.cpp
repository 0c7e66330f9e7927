// gravlin-import: turns an SVG, DXF or G-code file, and text, into a drawing file for both programs.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "import/drawing_writer.h"
#include "import/dxf_reader.h"
#include "import/gcode_reader.h"
#include "import/hershey_text.h"
#include "import/output_safety.h"
#include "import/stroke_order.h"
#include "import/svg_reader.h"

using namespace converter;

namespace {

// Everything the command line chooses.
struct ImportOptions {
    double tolerance = 0.001;
    bool reorder = false;
    GcodeOptions gcode;
    bool withText = false;
    std::string words;
    TextPlacement placement;
    std::vector<std::string> names;  // INPUT and OUTPUT, or OUTPUT alone with --text
};

bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool parsePositive(const std::string& text, double& value)
{
    return parseNumber(text, value) && value > 0;
}

bool parseColor(const std::string& text, int& color)
{
    double value = 0;
    if (!parseNumber(text, value) || value != std::floor(value) || value < lowestLineColor ||
        value > highestLineColor)
        return false;
    color = static_cast<int>(value);
    return true;
}

bool parsePair(const std::string& text, double& x, double& y)
{
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && parseNumber(text.substr(0, comma), x) &&
           parseNumber(text.substr(comma + 1), y);
}

// One option: its name, the value it takes (none when null), what --help says of it, and what a
// wrong value needs instead. take returns false on a value it cannot use.
struct OptionEntry {
    const char* name;
    const char* value;
    const char* help;
    const char* needs;
    std::function<bool(ImportOptions&, const std::string&)> take;
};

const std::vector<OptionEntry>& optionTable()
{
    static const std::vector<OptionEntry> table = {
        {"--tolerance", "IN", "largest distance of a chord from its curve (default 0.001)", "inches above 0",
         [](ImportOptions& o, const std::string& v) { return parsePositive(v, o.tolerance); }},
        {"--reorder", nullptr, "draw each next stroke from the nearest start (SVG, DXF, text)", "",
         [](ImportOptions& o, const std::string&) { return o.reorder = true; }},
        {"--color", "N", "line color of G1, G2 and G3 moves (default 1)", "a line color from 1 to 255",
         [](ImportOptions& o, const std::string& v) { return parseColor(v, o.gcode.cutColor); }},
        {"--rapid-color", "N", "line color of G0 moves, whose feed delay you set fast (default 10)",
         "a line color from 1 to 255",
         [](ImportOptions& o, const std::string& v) { return parseColor(v, o.gcode.rapidColor); }},
        {"--text", "WORDS", "adds the words in a Hershey vector font", "",
         [](ImportOptions& o, const std::string& v) {
             o.withText = true;
             o.words = v;
             return true;
         }},
        {"--font", "NAME", "the font, from /usr/share/hershey-fonts without .jhf (default rowmans)", "",
         [](ImportOptions& o, const std::string& v) {
             o.placement.font = v;
             return true;
         }},
        {"--height", "IN", "the height of a capital letter (default 0.25)", "inches above 0",
         [](ImportOptions& o, const std::string& v) { return parsePositive(v, o.placement.height); }},
        {"--at", "X,Y", "the left end of the text's base line, in inches (default 0,0)", "X,Y in inches",
         [](ImportOptions& o, const std::string& v) { return parsePair(v, o.placement.x, o.placement.y); }},
        {"--text-color", "N", "the text's line color (default 1)", "a line color from 1 to 255",
         [](ImportOptions& o, const std::string& v) { return parseColor(v, o.placement.color); }},
    };
    return table;
}

std::string usageText()
{
    std::string text =
        "usage: gravlin-import [options] INPUT OUTPUT.asc\n"
        "       gravlin-import [options] --text WORDS [INPUT] OUTPUT.asc\n"
        "\n"
        "INPUT is an SVG (.svg), DXF (.dxf) or G-code file (.nc .ngc .gcode .tap .cnc .gc).\n"
        "The output is a KARVELIN ASCII drawing file in inches at plot scale 1.\n"
        "\n";
    for (const OptionEntry& option : optionTable()) {
        std::string left = std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
        left.resize(std::max<std::size_t>(left.size() + 1, 21), ' ');
        text += left + option.help + "\n";
    }
    return text;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "gravlin-import: %s\n", message.c_str());
    return 1;
}

void warn(const std::string& message)
{
    std::fprintf(stderr, "gravlin-import: warning: %s\n", message.c_str());
}

// 0 when the command line was read into options; otherwise the exit code, the message given.
int readCommandLine(int argc, char** argv, ImportOptions& options, bool& helpShown)
{
    helpShown = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usageText().c_str(), stdout);
            helpShown = true;
            return 0;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            options.names.push_back(arg);
            continue;
        }
        const OptionEntry* found = nullptr;
        for (const OptionEntry& option : optionTable())
            if (arg == option.name) found = &option;
        if (found == nullptr || (found->value != nullptr && i + 1 >= argc)) {
            std::fputs(usageText().c_str(), stderr);
            return fail("unknown option or missing value: " + arg);
        }
        const std::string value = found->value != nullptr ? argv[++i] : "";
        if (!found->take(options, value)) return fail(std::string(found->name) + " needs " + found->needs);
    }
    if (options.names.size() != 2 && !(options.withText && options.names.size() == 1)) {
        std::fputs(usageText().c_str(), stderr);
        return 2;
    }
    return 0;
}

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

// Reads the input and the text into the drawing; false with the message in error.
bool readDrawing(const std::string& input, ImportOptions& options, Drawing& drawing, std::string& error)
{
    if (input.empty()) {
        // the text alone makes the drawing
    } else if (endsWith(input, ".svg")) {
        std::vector<SvgColorUse> colors;
        if (!readSvgFile(input, options.tolerance, drawing, colors, error)) return false;
        for (const SvgColorUse& use : colors) std::printf("line color %d: %s\n", use.color, use.paint.c_str());
    } else if (endsWith(input, ".dxf")) {
        std::string skipped;
        if (!readDxfFile(input, options.tolerance, drawing, skipped, error)) return false;
        if (!skipped.empty()) warn(input + ": not drawn: " + skipped);
    } else if (isGcodeName(input)) {
        if (options.reorder) {
            error = "--reorder would change the order of a G-code program's moves";
            return false;
        }
        std::string text;
        options.gcode.tolerance = options.tolerance;
        if (!readWholeFile(input, text, error) || !readGcode(text, input, options.gcode, drawing, error)) return false;
        std::printf("line color %d: G1, G2, G3 moves\nline color %d: G0 rapid moves\n", options.gcode.cutColor,
                    options.gcode.rapidColor);
    } else {
        error = input + ": not a name ending in .svg, .dxf or a G-code ending (.nc .ngc .gcode .tap .cnc .gc)";
        return false;
    }
    if (options.withText) {
        if (!addText(options.words, options.placement, drawing, error)) return false;
        std::printf("line color %d: the text\n", options.placement.color);
    }
    return true;
}

// The last lines of every conversion: what the file holds and how large the drawing is.
void printSummary(const std::string& output, const DrawingSummary& summary)
{
    std::printf("%s: %zu strokes, %zu segments, %.3f in of travel with the tool up\n", output.c_str(), summary.runs,
                summary.records, summary.travel);
    std::printf("size: %.3f x %.3f in, lower left corner at %.3f, %.3f in\n", summary.highest.x - summary.lowest.x,
                summary.highest.y - summary.lowest.y, summary.lowest.x, summary.lowest.y);
}

int convert(const ImportOptions& given)
{
    ImportOptions options = given;
    const std::string input = options.names.size() == 2 ? options.names[0] : "";
    const std::string& output = options.names.back();
    std::string target, error;
    if (!checkOutputName(input, output, target, error)) return fail(error);

    Drawing drawing;
    if (!readDrawing(input, options, drawing, error)) return fail(error);
    joinContinuingStrokes(drawing, 1e-9);
    if (options.reorder) orderNearestNext(drawing);

    const StepReach reach = reachAtScale(1000, 1000, 1000, "1000 steps per inch at plot scale 1");
    if (!checkSteppable(drawing, reach, error)) return fail((input.empty() ? "the text" : input) + ": " + error);

    std::string header = "Converted by gravlin-import from ";
    header += input.empty() ? "text" : input;
    DrawingSummary summary;
    if (!writeDrawingFile(target, header, drawing, summary, error)) {
        if (summary.records == 0)
            return fail((input.empty() ? "the text" : input) + ": nothing to draw: no line, curve or dot came of it; " +
                        output + " is not written");
        return fail(error);
    }
    printSummary(output, summary);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ImportOptions options;
    bool helpShown = false;
    if (const int status = readCommandLine(argc, argv, options, helpShown); status != 0 || helpShown) return status;
    try {
        return convert(options);
    } catch (const std::bad_alloc&) {
        return fail("out of memory: the drawing is too large to convert; nothing is written");
    }
}
