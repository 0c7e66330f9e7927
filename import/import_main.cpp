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

#include "import/color_mapping.h"
#include "import/drawing_placement.h"
#include "import/drawing_writer.h"
#include "import/dxf_reader.h"
#include "import/gcode_reader.h"
#include "import/hershey_text.h"
#include "import/mill_path.h"
#include "import/output_safety.h"
#include "import/reader_options.h"
#include "import/settings_file.h"
#include "import/stroke_order.h"
#include "import/svg_reader.h"
#include "import/tool_offsets.h"

using namespace converter;

namespace {

// Everything the command line chooses.
struct ImportOptions {
    ReadOptions read;
    DrawingPlacement place;
    // Where both this and optimize are set, optimize wins: convert and cutWithTool test it first.
    bool reorder = false;
    bool optimize = false;
    TravelOptions travel;
    GcodeOptions gcode;
    bool withText = false;
    std::string words;
    TextPlacement placement;
    std::vector<std::string> names;  // INPUT and OUTPUT, or OUTPUT alone with --text
    std::string settingsFile;        // empty: GRAVLIN.CFG and MOLVEK.CFG here, or the defaults
    std::vector<std::pair<std::string, int>> colorMap;  // source color (a number or an SVG paint), line color
    // handMadeChoices turns each of these into a choice that maps the color to itself, so the
    // mapping leaves it where the user put it.
    std::vector<int> namedColors;    // line colors the command line gives by number
    bool penChange = false;
    // A mill's cuts: depth and passes, tool-radius offsets, pockets (by source color).
    MillOptions mill;
    OffsetOptions offsets;
    // Set by "--profile on" too. The side alone could not tell that from no --profile, and convert
    // sends the drawing through cutWithTool in the first case.
    bool profileGiven = false;
    // Kept as typed until the colors are mapped: the names mean source colors, while the offsets
    // work with line colors. pocketLineColors translates them.
    std::vector<std::string> pocketSources;
    // A color that was given is kept even where it acts in the settings; a default may be moved to
    // another. chooseMillColors needs to know which it has.
    bool rapidColorGiven = false, plungeColorGiven = false;
    std::vector<std::string> millOnly;  // the options given that need --depth
};

// The whole text must be one finite number: "12x" fails because the scan stops before the end, an
// empty text because nothing was scanned, "inf" and "nan" at the last test. value is overwritten
// even when the answer is false.
bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && errno == 0 && std::isfinite(value);
}

// As with parseNumber, value may hold a refused number after false. That does no harm on the
// command line, since the first refused option ends the run.
bool parsePositive(const std::string& text, double& value)
{
    return parseNumber(text, value) && value > 0;
}

// The range is tested on the double, before the cast, so the cast cannot overflow. "7.0" is taken
// as 7, "7.5" is refused, and color is changed on success alone.
bool parseColor(const std::string& text, int& color)
{
    double value = 0;
    if (!parseNumber(text, value) || value != std::floor(value) || value < lowestLineColor ||
        value > highestLineColor)
        return false;
    color = static_cast<int>(value);
    return true;
}

// FROM=TO[,FROM=TO...]: FROM a source color's number or an SVG paint such as #ff0000.
bool parseColorMap(const std::string& text, std::vector<std::pair<std::string, int>>& map)
{
    std::size_t start = 0;
    // Runs once more when start equals the size, so the empty entry after a trailing comma is seen
    // and refused: "1=2," fails. For "1=2" the first pass sets start to 4, past the size of 3, and
    // the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string entry = text.substr(start, end - start);
        // The last equals sign parts the entry, so what stands before it may hold one itself. One
        // in first place would mean an empty FROM.
        const std::size_t equals = entry.rfind('=');
        int to = 0;
        if (equals == std::string::npos || equals == 0 || !parseColor(entry.substr(equals + 1), to)) return false;
        map.emplace_back(entry.substr(0, equals), to);
        start = end + 1;
    }
    return true;
}

// A line color given by number, kept as it is by the color mapping.
bool parseNamedColor(const std::string& text, int& color, std::vector<int>& named)
{
    if (!parseColor(text, color)) return false;
    // Noted after the color proved good, so the list holds valid line colors and needs no second
    // check.
    named.push_back(color);
    return true;
}

// A length in inches, or in millimetres with "mm" after it ("in" may follow inches).
bool parseLength(const std::string& text, double& inches)
{
    // More than two characters are asked for, so a bare "mm" is not cut down to an empty number;
    // it goes to parseNumber whole and is refused there.
    const bool mm = text.size() > 2 && text.compare(text.size() - 2, 2, "mm") == 0;
    const bool in = text.size() > 2 && text.compare(text.size() - 2, 2, "in") == 0;
    if (!parseNumber(mm || in ? text.substr(0, text.size() - 2) : text, inches)) return false;
    // "0.5mm" is read as 0.5 and becomes 0.5 / 25.4, about 0.0197 in.
    if (mm) inches /= 25.4;
    return true;
}

// The sign is tested after the unit is converted, so one test serves inches and millimetres.
bool parsePositiveLength(const std::string& text, double& inches)
{
    return parseLength(text, inches) && inches > 0;
}

// An option that only a mill's tool path uses: noted, for the check that --depth came too.
bool millOnly(ImportOptions& o, const std::string& name, bool taken)
{
    // The value was already parsed when this is called, as taken is an argument; it is handed
    // through so an entry can note the option and report a bad value in one expression.
    o.millOnly.push_back(name);
    return taken;
}

// COLOR[,COLOR...]: source colors by number or SVG paint, or "all".
bool parsePocketColors(const std::string& text, ImportOptions& o)
{
    // The assignment is also the answer, true. "all" counts as the whole value alone; within a
    // list such as "all,3" it is an ordinary name and goes into pocketSources.
    if (text == "all") return o.offsets.pocketAll = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        // An empty name is refused wherever it stands: in an empty value, between two commas or
        // after the last one.
        if (end == start) return false;
        o.pocketSources.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// The first comma parts the two, and the rest must be one number, so "1,2,3" fails. x may already
// be changed when y turns out wrong.
bool parsePair(const std::string& text, double& x, double& y)
{
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && parseNumber(text.substr(0, comma), x) &&
           parseNumber(text.substr(comma + 1), y);
}

// One option: its name, the value it takes (none when null), what --help says of it, and what a
// wrong value needs instead. take returns false on a value it cannot use.
struct OptionEntry {
    // One entry serves both readCommandLine, which matches the name and calls take, and usageText,
    // which prints name, value and help. For an entry without a value, take gets an empty string
    // and has no use for it.
    const char* name;
    const char* value;
    const char* help;
    const char* needs;
    std::function<bool(ImportOptions&, const std::string&)> take;
};

const std::vector<OptionEntry>& optionTable()
{
    // Built on the first call and kept, as the parser asks for it again at each option. The help
    // prints the entries in this order.
    static const std::vector<OptionEntry> table = {
        {"--tolerance", "IN", "largest distance of a chord from its curve (default 0.001, finest 0.000001)",
         "inches above 0", [](ImportOptions& o, const std::string& v) { return parsePositive(v, o.read.tolerance); }},
        {"--max-chords", "N", "the most chords the curves of one drawing may make (default 5000000)",
         "a whole number above 0",
         [](ImportOptions& o, const std::string& v) {
             // The limit of 1e15 lies below 2^53, so every whole number up to it is exact in a
             // double and the test against floor means what it says.
             double n = 0;
             if (!parsePositive(v, n) || n != std::floor(n) || n > 1e15) return false;
             o.read.chordLimit = static_cast<std::size_t>(n);
             return true;
         }},
        {"--units", "mm|in", "the unit of a file that does not state its own (rules: README, Import)", "mm or in",
         [](ImportOptions& o, const std::string& v) {
             // The format's own rule marks a word that is neither unit, which the next line turns
             // into a refusal.
             o.read.units = v == "mm" ? UnitChoice::millimetres : v == "in" ? UnitChoice::inches : UnitChoice::formatRule;
             return o.read.units != UnitChoice::formatRule;
         }},
        {"--dpi", "N", "SVG px an inch (default 96; 90 for drawings of Inkscape before 0.92)", "a number above 0",
         [](ImportOptions& o, const std::string& v) { return parsePositive(v, o.read.pixelsPerInch); }},
        {"--scale", "F", "multiplies X and Y (not Z) of the drawing read", "a number above 0",
         [](ImportOptions& o, const std::string& v) { return !o.place.fit && parsePositive(v, o.place.scale); }},
        {"--fit", "W,H", "scales X and Y so the drawing fills W x H inches, keeping its aspect",
         "W,H in inches above 0, and no --scale",
         [](ImportOptions& o, const std::string& v) {
             double w = 0, h = 0;
             // --scale and --fit shut each other out in either order: --scale is refused once a
             // fit is set, and --fit here once the scale is not 1. "--scale 1" before --fit
             // passes, since it changes nothing.
             if (o.place.scale != 1 || !parsePair(v, w, h) || !(w > 0) || !(h > 0)) return false;
             o.place.fit = std::pair{w, h};
             return true;
         }},
        {"--origin", "X,Y", "moves the drawing's lower-left corner to X,Y inches", "X,Y in inches",
         [](ImportOptions& o, const std::string& v) {
             // Read into locals first, so the origin stays unset unless both numbers are good.
             double x = 0, y = 0;
             if (!parsePair(v, x, y)) return false;
             o.place.origin = std::pair{x, y};
             return true;
         }},
        {"--layer", "NAME", "takes only this layer (an SVG layer by its label or id, a DXF layer by its name) or, in an SVG, the outlines of this paint (#rrggbb); repeatable",
         "a name", [](ImportOptions& o, const std::string& v) {
             o.read.layers.push_back(v);
             return !v.empty();
         }},
        {"--strict", nullptr, "refuses codes and elements the readers would skip with a warning", "",
         [](ImportOptions& o, const std::string&) { return o.read.strict = true; }},
        {"--for", "gravlin|molvek", "G-code read for GRAVLIN (X and Y, drawn where the tool is down) or MOLVEK (default)",
         "gravlin or molvek",
         [](ImportOptions& o, const std::string& v) {
             // Any word but gravlin leaves the three-dimensional reading; the next line then
             // refuses all but molvek.
             o.gcode.flat = v == "gravlin";
             return v == "gravlin" || v == "molvek";
         }},
        {"--z-down", "IN", "for gravlin: the tool is down at or below this Z (default 0)", "inches",
         [](ImportOptions& o, const std::string& v) { return parseNumber(v, o.gcode.zDown); }},
        {"--optimize", nullptr,
         "shorten the travel with the tool up (SVG, DXF, text): strokes whose ends meet are joined, each color's "
         "strokes are taken nearest-next from either end, and the order is improved by 2-opt; colors stay "
         "together in the order they first appear. Shapes then come in order of distance alone, so an inner "
         "shape may be cut after the outer one around it: not for a knife or router cutting parts out. "
         "Without it the file's order is kept",
         "", [](ImportOptions& o, const std::string&) { return o.optimize = true; }},
        {"--merge-tolerance", "IN",
         "with --optimize, strokes whose ends lie this close become one, the joint moved by as much "
         "(default 0.002, at most 0.05); so too before closed shapes are found for --depth, --profile and --pocket",
         "inches from 0 to 0.05",
         [](ImportOptions& o, const std::string& v) {
             // Zero is allowed here, unlike the lengths that go through parsePositive. The number
             // lands in the options before its range is tested, which is harmless as a refusal
             // ends the run.
             return parseNumber(v, o.travel.mergeTolerance) && o.travel.mergeTolerance >= 0 &&
                    o.travel.mergeTolerance <= 0.05;
         }},
        {"--optimize-time", "S", "with --optimize, the 2-opt improvement stops this many seconds after the optimization began (default 1)",
         "seconds from 0 to 3600",
         [](ImportOptions& o, const std::string& v) {
             return parseNumber(v, o.travel.timeLimitSeconds) && o.travel.timeLimitSeconds >= 0 &&
                    o.travel.timeLimitSeconds <= 3600;
         }},
        {"--reorder", nullptr, "nearest-next alone: each color's strokes from the nearer end, no joining, no 2-opt",
         "", [](ImportOptions& o, const std::string&) { return o.reorder = true; }},
        {"--color", "N", "line color of G1, G2 and G3 moves (default 1)", "a line color from 1 to 255",
         [](ImportOptions& o, const std::string& v) { return parseNamedColor(v, o.gcode.cutColor, o.namedColors); }},
        {"--rapid-color", "N",
         "line color of G0 moves, and with --depth of the travel at the safe height, whose feed delay you set "
         "fast (default 10)",
         "a line color from 1 to 255",
         [](ImportOptions& o, const std::string& v) {
             // The color is noted twice: by this flag for chooseMillColors, which uses it as the
             // travel color with --depth, and in namedColors for a G-code drawing's G0 moves.
             o.rapidColorGiven = true;
             return parseNamedColor(v, o.gcode.rapidColor, o.namedColors);
         }},
        {"--text", "WORDS", "adds the words in a Hershey vector font", "",
         [](ImportOptions& o, const std::string& v) {
             // A flag of its own rather than a test of the words, because the words may be empty
             // and one file name is then still enough.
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
         [](ImportOptions& o, const std::string& v) { return parseNamedColor(v, o.placement.color, o.namedColors); }},
        {"--settings", "FILE",
         "the settings the job runs with (default GRAVLIN.CFG and MOLVEK.CFG here, else the programs' defaults)",
         "a file name",
         [](ImportOptions& o, const std::string& v) {
             o.settingsFile = v;
             return !v.empty();
         }},
        {"--color-map", "MAP",
         "FROM=TO,...: source color FROM (its number, or an SVG paint such as #ff0000) becomes line color TO; "
         "by default each color that switches an output or pauses in the settings moves to one that does neither",
         "FROM=TO pairs, TO a line color from 1 to 255",
         [](ImportOptions& o, const std::string& v) { return parseColorMap(v, o.colorMap); }},
        {"--pen-change", nullptr, "a dot of the pause color before each change of color: the job stops for a new pen",
         "", [](ImportOptions& o, const std::string&) { return o.penChange = true; }},
        {"--depth", "IN",
         "a tool path for MOLVEK from a drawing (SVG, DXF, text): every path cut to this depth below the "
         "surface (Z 0) in passes, the tool going up to --safe-z and across between cuts. Lengths of the mill "
         "options are inches, or millimetres with mm after the number (0.5mm)",
         "a length above 0",
         [](ImportOptions& o, const std::string& v) { return parsePositiveLength(v, o.mill.depth); }},
        {"--step-down", "IN", "with --depth, the deepest one pass cuts (default: the whole depth in one)",
         "a length above 0",
         [](ImportOptions& o, const std::string& v) {
             return millOnly(o, "--step-down", parsePositiveLength(v, o.mill.stepDown));
         }},
        {"--safe-z", "IN", "with --depth, the height above the surface of all travel (default 0.2)",
         "a length above 0",
         [](ImportOptions& o, const std::string& v) { return millOnly(o, "--safe-z", parsePositiveLength(v, o.mill.safeZ)); }},
        {"--ramp", "IN",
         "with --depth, each pass goes down along the first IN of its path (round a closed one, back and forth "
         "along an open one) instead of straight down",
         "a length above 0",
         [](ImportOptions& o, const std::string& v) { return millOnly(o, "--ramp", parsePositiveLength(v, o.mill.rampLength)); }},
        {"--plunge-color", "N", "with --depth, the line color of the tool going down into the work and out of it (default 11)",
         "a line color from 1 to 255",
         [](ImportOptions& o, const std::string& v) {
             // Not added to namedColors: the number belongs to the mill's plunges, not to a color
             // of the drawing. chooseMillColors holds it fixed through the flag.
             o.plungeColorGiven = true;
             return millOnly(o, "--plunge-color", parseColor(v, o.mill.plungeColor));
         }},
        {"--profile", "outside|inside|on",
         "closed shapes cut beside their line by the tool's radius. outside: the shapes are parts, the tool runs "
         "outside an outline and within a hole in it (an island in the hole is a part again); inside: they are "
         "openings; on: on the line (the default). Open strokes are cut on the line",
         "outside, inside or on",
         [](ImportOptions& o, const std::string& v) {
             o.profileGiven = true;
             // A word that is none of the three falls to "on" here and is refused by the next
             // line.
             o.offsets.side = v == "outside" ? ProfileSide::outside : v == "inside" ? ProfileSide::inside : ProfileSide::on;
             return v == "outside" || v == "inside" || v == "on";
         }},
        {"--tool-diameter", "IN", "the cutter's diameter, for --profile outside or inside and for --pocket",
         "a length above 0, at most 100 in",
         [](ImportOptions& o, const std::string& v) {
             return parsePositiveLength(v, o.offsets.toolDiameter) && o.offsets.toolDiameter <= 100;
         }},
        {"--pocket", "COLORS",
         "clears the closed shapes of these source colors (all, or numbers and SVG paints such as #ff0000, by "
         "commas) in rings from the middle out; the shapes directly inside a pocket are islands, kept",
         "all or source colors, by commas",
         [](ImportOptions& o, const std::string& v) { return parsePocketColors(v, o); }},
        {"--step-over", "F", "with --pocket, the rings lie this share of the tool diameter apart (default 0.4, at most 0.5)",
         "a share above 0, at most 0.5",
         [](ImportOptions& o, const std::string& v) {
             // With a tool of 0.25 in, the share 0.4 puts the rings 0.1 in apart.
             return parseNumber(v, o.offsets.stepOver) && o.offsets.stepOver > 0 && o.offsets.stepOver <= 0.5;
         }},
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
    // Each option's help in a column of its own, wrapped at 79 characters.
    constexpr std::size_t column = 21, width = 79;
    for (const OptionEntry& option : optionTable()) {
        std::string line = std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
        // A space must remain between name and help, so 20 characters are the most that fit. "
        // --tolerance IN" has 16 and is padded to 21; "  --merge-tolerance IN" has 22 and gets a
        // line to itself.
        if (line.size() + 1 > column) {  // a long name: its help starts on the next line
            text += line + "\n";
            line.clear();
        }
        line.resize(column, ' ');
        std::istringstream words(option.help);
        bool first = true;
        for (std::string word; words >> word; first = false) {
            // Words are not split. The test for first keeps a word too long for the column from
            // causing an empty line: it is set down and runs past the width.
            if (!first && line.size() + 1 + word.size() > width) {
                text += line + "\n";
                line = std::string(column, ' ');
                // Tells the line below that the new line holds only its indent, so the word goes
                // in without a space before it.
                first = true;
            }
            line += (first ? "" : " ") + word;
        }
        text += line + "\n";
    }
    return text;
}

// Returns the exit code 1, so a caller can print and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "gravlin-import: %s\n", message.c_str());
    return 1;
}

// Goes to stderr like the failures, apart from the mapping and summary on stdout, and leaves the
// exit code alone.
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
        // Help ends the reading at once: what stands after it is not looked at, while a wrong
        // option before it has already failed.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usageText().c_str(), stdout);
            helpShown = true;
            return 0;
        }
        // A lone "-" and an empty argument count as names too. A file whose name begins with a
        // dash has to be written with a path, such as ./-a.svg.
        if (arg.size() < 2 || arg[0] != '-') {
            options.names.push_back(arg);
            continue;
        }
        const OptionEntry* found = nullptr;
        for (const OptionEntry& option : optionTable())
            if (arg == option.name) found = &option;
        // The second half catches an option that takes a value but stands last, before argv is
        // read past its end.
        if (found == nullptr || (found->value != nullptr && i + 1 >= argc)) {
            std::fputs(usageText().c_str(), stderr);
            return fail("unknown option or missing value: " + arg);
        }
        // The next argument is taken whatever it looks like. That lets "--origin -1,2" work, and
        // it also means an option name after --text becomes the words.
        const std::string value = found->value != nullptr ? argv[++i] : "";
        // The entries whose needs text is empty have a take that cannot fail, so this message does
        // not end in nothing. A new entry that can refuse a value has to say what it needs.
        if (!found->take(options, value)) return fail(std::string(found->name) + " needs " + found->needs);
    }
    // Two names are input and output; one is enough when the text makes the drawing. A wrong count
    // exits with 2, an option that is wrong with 1.
    if (options.names.size() != 2 && !(options.withText && options.names.size() == 1)) {
        std::fputs(usageText().c_str(), stderr);
        return 2;
    }
    return 0;
}

// Lower-cases the text but not the ending, so end must be given in lower case: "PART.DXF" ends
// with ".dxf".
bool endsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size()) return false;
    // tolower is defined for unsigned char values, so a byte above 127 in a file name has to be
    // cast first.
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    return true;
}

// Asked by checkToolOptions before anything is read and by readDrawing when it picks the reader;
// one list keeps the two in agreement.
bool isGcodeName(const std::string& name)
{
    for (const char* end : {".nc", ".ngc", ".gcode", ".tap", ".cnc", ".gc"})
        if (endsWith(name, end)) return true;
    return false;
}

bool readWholeFile(const std::string& path, std::string& text, std::string& error)
{
    // Binary mode hands the line ends on as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    // For an empty file this sets the fail bit of content, since nothing was copied. The bit is
    // not tested, so the result is an empty text and true, and the G-code reader decides what that
    // means.
    content << in.rdbuf();
    text = content.str();
    return true;
}

// What each source color stands for, for the mapping's lines: its number and a description.
using ColorSources = std::vector<std::pair<int, std::string>>;

// Keeps one entry for a color. When G-code cuts and the text both use color 1, the entry reads
// "G1, G2, G3 moves; the text", and the mapping prints one line for it.
void addSource(ColorSources& sources, int color, const std::string& what)
{
    for (auto& source : sources)
        if (source.first == color) {
            source.second += "; " + what;
            return;
        }
    sources.emplace_back(color, what);
}

// Reads the input and the text into the drawing; false with the message in error.
bool readDrawing(const std::string& input, ImportOptions& options, Drawing& drawing, ColorSources& sources,
                 std::vector<std::string>& warnings, std::string& error)
{
    if (input.empty()) {
        // the text alone makes the drawing
    } else if (endsWith(input, ".svg")) {
        std::vector<SvgColorUse> colors;
        if (!readSvgFile(input, options.read, drawing, colors, warnings, error)) return false;
        // The paint itself is the description, because sourceColor later finds a paint named on
        // the command line by comparing it with this text.
        for (const SvgColorUse& use : colors) addSource(sources, use.color, use.paint);
    } else if (endsWith(input, ".dxf")) {
        if (!readDxfFile(input, options.read, options.placement.font, drawing, warnings, error)) return false;
        // The colors are taken from the drawing after the reading, so the list names what was
        // really read.
        for (int color : colorsInOrder(drawing)) addSource(sources, color, "DXF color " + std::to_string(color));
    } else if (isGcodeName(input)) {
        // In a program the order of the moves is the work itself, so both options are refused
        // before the file is opened.
        if (options.reorder || options.optimize) {
            error = std::string(options.optimize ? "--optimize" : "--reorder") +
                    " would change the order of a G-code program's moves";
            return false;
        }
        std::string text;
        if (!readWholeFile(input, text, error) ||
            !readGcode(text, input, options.read, options.gcode, drawing, warnings, error))
            return false;
        // Named whether or not the program has such moves. A source the drawing does not use
        // prints nothing, as the mapping goes through the drawing's colors.
        addSource(sources, options.gcode.cutColor, "G1, G2, G3 moves");
        // In the two-dimensional reading rapid moves are travel between strokes and have no line
        // color.
        if (!options.gcode.flat) addSource(sources, options.gcode.rapidColor, "G0 rapid moves");
    } else {
        error = input + ": not a name ending in .svg, .dxf or a G-code ending (.nc .ngc .gcode .tap .cnc .gc)";
        return false;
    }
    return true;
}

// Reads the input and sizes and places it as the options say; then the text, which --at places.
bool readPlacedDrawing(const std::string& input, ImportOptions& options, Drawing& drawing, ColorSources& sources,
                       std::string& error)
{
    // Chords are made in the file's own size: finer by what the drawing is then enlarged by.
    const double finest = 0.000001;  // the drawing file's millionth of an inch
    // Raised before the scale is brought in. The tolerance handed to the readers below may still
    // be finer than this, as it is measured in the file's own size.
    if (options.read.tolerance < finest) {
        warn("--tolerance below the drawing file's 0.000001 in is not kept: 0.000001 is used");
        options.read.tolerance = finest;
    }
    const double tolerance = options.read.tolerance;
    // With a scale of 10 a tolerance of 0.001 is read as 0.0001, and enlarging brings the error
    // back to 0.001. A scale below 1 shrinks the error with the drawing, so it needs no change.
    if (options.place.scale > 1) options.read.tolerance = tolerance / options.place.scale;
    // Collected and printed after the last reading: with --fit the file may be read twice, and
    // each warning would otherwise appear twice.
    std::vector<std::string> warnings;
    if (!readDrawing(input, options, drawing, sources, warnings, error)) return false;
    // The factor of --fit is unknown until the drawing's size is, so a first reading is made to
    // measure it. Text alone is not fitted.
    if (options.place.fit && !input.empty()) {
        const double factor = placementFactor(drawing, options.place);
        // A drawing 2 in wide that is fitted to 8 in, width deciding, has the factor 4 and is read
        // again at a quarter of the tolerance. At 1 or below the first reading is fine enough and
        // is kept.
        if (factor > 1) {
            options.read.tolerance = tolerance / factor;
            // All that the first reading left must go, or the strokes would be there twice and
            // addSource would join each description to itself.
            drawing = Drawing{};
            sources.clear();
            warnings.clear();
            if (!readDrawing(input, options, drawing, sources, warnings, error)) return false;
        }
    }
    for (const std::string& warning : warnings) warn(warning);
    placeDrawing(drawing, options.place);
    if (options.withText) {
        // No counter for missing letters is passed, so a letter the font lacks ends the conversion
        // instead of becoming "?". The text comes after the placement and is therefore neither
        // scaled nor moved by it.
        if (!addText(options.words, options.placement, drawing, error)) return false;
        addSource(sources, options.placement.color, "the text");
    }
    return true;
}

// A source color named on the command line (its number, or an SVG paint) as the number the
// drawing has for it; false with a message when the drawing has no such color.
bool sourceColor(const std::string& name, const ColorSources& sources, const char* option, int& color,
                 std::string& error)
{
    double number = 0;
    // A number is taken as it stands, without a look at the sources. One outside the line colors
    // falls through to the search by name and ends in the message there.
    if (parseNumber(name, number) && parseColor(name, color)) return true;
    // The whole description has to equal the name, letter for letter.
    const auto source = std::find_if(sources.begin(), sources.end(), [&name](const auto& s) { return s.second == name; });
    if (source == sources.end()) {
        error = std::string(option) + ": the drawing has no color " + name;
        return false;
    }
    color = source->first;
    return true;
}

// The mill's travel and plunge colors, each with what it is for.
struct ReservedColor {
    ColorChoice choice;  // from the default or the given color to the one used
    std::string use;
};
using ReservedColors = std::vector<ReservedColor>;

// The command line's own choices: --color-map entries (by number or by SVG paint) and the colors
// given by number, which stay as they are (but for the mill's own).
bool handMadeChoices(const ImportOptions& options, const ColorSources& sources, const ReservedColors& reserved,
                     std::vector<ColorChoice>& byHand, std::string& error)
{
    byHand.clear();
    // These come before the named colors, since the loop below leaves out what is mapped here:
    // with "--text-color 3 --color-map 3=5" the text ends in 5.
    for (const auto& [from, to] : options.colorMap) {
        int color = 0;
        if (!sourceColor(from, sources, "--color-map", color, error)) return false;
        byHand.push_back({color, to, true});
    }
    // A number given twice, such as "--color 3 --text-color 3", is entered once. One that the mill
    // reserved is left out, because fixing a drawing's color to it would mix cuts with the tool's
    // travel or plunges.
    for (int color : options.namedColors)
        if (std::none_of(byHand.begin(), byHand.end(), [color](const ColorChoice& c) { return c.from == color; }) &&
            std::none_of(reserved.begin(), reserved.end(), [color](const auto& r) { return r.choice.to == color; }))
            byHand.push_back({color, color, true});
    return true;
}

// Every line color the settings give a meaning besides its feed delay, in one line.
std::string settingsColors(const JobSettings& settings)
{
    // Each output is shown with its on and off colors: 5 and 6 for the first give "A 5/6". C and D
    // are listed even when they are not enabled, with a note at the end.
    std::string text = settings.source + (settings.threeAxis ? " (MOLVEK)" : " (GRAVLIN)") + ": pause color " +
                       std::to_string(settings.pauseColor) + ", output colors on/off";
    const char* names[4] = {"A", "B", "C", "D"};
    for (int line = 0; line < 4; ++line)
        text += std::string(" ") + names[line] + " " + std::to_string(settings.onColor[line]) + "/" +
                std::to_string(settings.offColor[line]);
    return text + (settings.auxCDEnabled != 1 ? " (C and D not enabled)" : "");
}

// One line of the mapping: the line color, what it stands for, why it is not the source's own,
// and what it does in the settings.
void printColorLine(const ColorChoice& choice, const std::string& what, const ReservedColors& reserved,
                    const std::vector<JobSettings>& settings)
{
    std::string line = "line color " + std::to_string(choice.to) + ": " + what;
    if (choice.byHand && choice.from != choice.to) line += " (by --color-map)";
    // Holds when the color was moved away from a number the mill uses; a choice made by hand needs
    // no such reason.
    for (const ReservedColor& r : reserved)
        if (!choice.byHand && choice.from != choice.to && r.choice.to == choice.from)
            line += " (not " + std::to_string(choice.from) + ", which is for " + r.use + ")";
    for (const JobSettings& s : settings) {
        const std::string action = colorAction(choice.from, s);
        // An empty action means the color does nothing in these settings. A choice by hand is
        // passed over, as its reason is already in the line.
        if (choice.byHand || action.empty()) continue;
        line += " (not " + std::to_string(choice.from) + ", which " + action + " in " + s.source + ")";
        // One setting is reason enough for the move, so the first that acts is named and the rest
        // are left out.
        break;
    }
    // This loop runs through all the settings without stopping, since the color in use may act in
    // one program and not in the other, and each case gets its own warning.
    for (const JobSettings& s : settings) {
        const std::string action = colorAction(choice.to, s);
        if (action.empty()) continue;
        line += ", " + action + " in " + s.source;
        warn("line color " + std::to_string(choice.to) + " (" + what + ") " + action + " in " + s.source +
             ", as the command line asks");
    }
    std::printf("%s\n", line.c_str());
}

// The mill's travel and plunge colors: each as given, or its default where that does nothing in
// the settings, else the lowest color that does nothing.
bool chooseMillColors(ImportOptions& options, const std::vector<JobSettings>& settings, ReservedColors& reserved,
                      std::string& error)
{
    reserved.clear();
    // Without --depth nothing is reserved, and the drawing may use the travel and plunge colors
    // for itself.
    if (options.mill.depth <= 0) return true;
    options.mill.travelColor = options.gcode.rapidColor;
    // The references make the loop write its result straight into options.mill. Travel stands
    // first, so a default plunge color is the one to give way when both want the same number.
    const struct {
        int& color;
        bool given;
        const char* use;
    } uses[] = {{options.mill.travelColor, options.rapidColorGiven, "travel at the safe height"},
                {options.mill.plungeColor, options.plungeColorGiven, "the tool going down into the work and out"}};
    std::vector<int> taken;
    for (const auto& use : uses) {
        // On the first round taken is empty, so this can fire for the plunge color alone.
        if (use.given && std::find(taken.begin(), taken.end(), use.color) != taken.end()) {
            error = "--plunge-color and --rapid-color name the same line color " + std::to_string(use.color);
            return false;
        }
        std::vector<ColorChoice> map;
        std::vector<ColorChoice> byHand;
        // Enters the given color as a choice of the user, mapped to itself. A default goes in
        // without one and may be replaced.
        if (use.given) byHand.push_back({use.color, use.color, true});
        // taken goes along so that the plunge color does not land on the travel color chosen the
        // round before.
        if (!mapColors({use.color}, byHand, settings, map, error, taken)) return false;
        use.color = map.front().to;
        taken.push_back(use.color);
        reserved.push_back({map.front(), use.use});
    }
    return true;
}

// Maps the drawing's colors and prints the mapping; a chosen color that acts says so. The mill's
// own colors are kept for it.
bool mapDrawingColors(const ImportOptions& options, const ColorSources& sources,
                      const std::vector<JobSettings>& settings, const ReservedColors& reserved, Drawing& drawing,
                      std::vector<ColorChoice>& map, std::string& error)
{
    std::vector<ColorChoice> byHand;
    if (!handMadeChoices(options, sources, reserved, byHand, error)) return false;
    // The colors actually chosen for the mill, not the defaults they started from, are what the
    // drawing has to avoid.
    std::vector<int> kept;
    for (const ReservedColor& r : reserved) kept.push_back(r.choice.to);
    if (!mapColors(colorsInOrder(drawing), byHand, settings, map, error, kept)) return false;
    for (const ColorChoice& choice : map) {
        // The plain number serves for a color that no source describes.
        std::string what = "color " + std::to_string(choice.from);
        for (const auto& source : sources)
            if (source.first == choice.from) what = source.second;
        printColorLine(choice, what, reserved, settings);
    }
    // An empty list is passed for the reserved colors, so a mill color is not explained by the
    // mill's own reservations.
    for (const ReservedColor& r : reserved) printColorLine(r.choice, r.use, {}, settings);
    // Comes last, once the mapping is complete and printed. From here on the drawing holds line
    // colors, and a source color can be found through map alone.
    applyColorMap(drawing, map);
    return true;
}

// The tightest reach of all the settings.
StepReach settingsReach(const std::vector<JobSettings>& settings)
{
    // Starts at the largest value, so any tighter reach replaces it. An empty why means that no
    // settings have been looked at yet.
    StepReach reach{largestInches, largestInches, largestInches, ""};
    for (const JobSettings& s : settings) {
        char why[160];
        // snprintf cuts a text that is too long for the buffer, such as one with a long file name;
        // it serves the message alone.
        std::snprintf(why, sizeof why, "%g, %g and %g steps per inch at plot scale %g in %s", s.stepsPerInch[0],
                      s.stepsPerInch[1], s.stepsPerInch[2], s.plotScale, s.source.c_str());
        // The plot scale enlarges the drawing on its way to the motor: 1000 steps per inch at
        // scale 2 are 2000 steps for each inch drawn.
        const StepReach r = reachAtScale(s.stepsPerInch[0] * s.plotScale, s.stepsPerInch[1] * s.plotScale,
                                         s.stepsPerInch[2] * s.plotScale, why);
        // Has to compare before the next line takes the minimum, or r could not be smaller any
        // more. With several settings, why names the last that tightened an axis, and the first is
        // named in any case.
        if (reach.why.empty() || r.x < reach.x || r.y < reach.y || r.z < reach.z) reach.why = r.why;
        reach = {std::min(reach.x, r.x), std::min(reach.y, r.y), std::min(reach.z, r.z), reach.why};
    }
    return reach;
}

// The last lines of every conversion: what the file holds and how large the drawing is.
void printSummary(const std::string& output, const DrawingSummary& summary, const ImportOptions& options,
                  const MillSummary& mill)
{
    // The mill's path is one connected run, so its passes and plunges say more than a count of
    // strokes. Without --depth the mill summary is not printed.
    if (options.mill.depth > 0)
        std::printf("%s: %zu segments in one connected run: %zu paths in %zu %s each to %.4f in, %zu plunges, "
                    "%.3f in of travel at the safe height %.4f in\n",
                    output.c_str(), summary.records, mill.paths, mill.passes, mill.passes == 1 ? "pass" : "passes",
                    options.mill.depth, mill.plunges, mill.travel, options.mill.safeZ);
    else
        std::printf("%s: %zu strokes, %zu segments, %.3f in of travel with the tool up\n", output.c_str(),
                    summary.runs, summary.records, summary.travel);
    std::printf("size: %.3f x %.3f in, lower left corner at %.3f, %.3f in\n", summary.highest.x - summary.lowest.x,
                summary.highest.y - summary.lowest.y, summary.lowest.x, summary.lowest.y);
}

// The options that only make sense together, checked before anything is read.
bool checkToolOptions(const ImportOptions& options, const std::string& input, std::string& error)
{
    // --depth accepts lengths above 0 and nothing else, so the depth itself tells whether it was
    // given.
    const bool mill = options.mill.depth > 0;
    // The chain reports the first rule broken and no other. The result is read from error, which
    // must therefore come in empty. A depth of 0.5 in with a step of 0.00001 in would need 50000
    // passes and is refused by the last rule.
    const bool pockets = options.offsets.pocketAll || !options.pocketSources.empty();
    if (!mill && !options.millOnly.empty())
        error = options.millOnly.front() + " is for a mill's tool path: it needs --depth";
    else if ((mill || options.profileGiven || pockets) && isGcodeName(input))
        error = "a G-code program is a tool path already: --depth, --profile and --pocket take a drawing (SVG, DXF, "
                "text)";
    else if ((options.offsets.side != ProfileSide::on || pockets) && !(options.offsets.toolDiameter > 0))
        error = "--profile outside or inside and --pocket need --tool-diameter";
    else if (mill && options.penChange)
        error = "--pen-change is for GRAVLIN: a mill's tool path does not stop for a pen";
    else if (mill && options.mill.stepDown > 0 && options.mill.depth / options.mill.stepDown > 10000)
        error = "--step-down: at most 10000 passes to the --depth";
    return error.empty();
}

// The line colors of the source colors --pocket names, after the mapping.
bool pocketLineColors(const ImportOptions& options, const ColorSources& sources, const std::vector<ColorChoice>& map,
                      std::vector<int>& colors, std::string& error)
{
    colors.clear();
    for (const std::string& name : options.pocketSources) {
        int color = 0;
        if (!sourceColor(name, sources, "--pocket", color, error)) return false;
        // map has the colors found in the drawing, so a number the drawing lacks matches nothing
        // here and adds no pocket.
        for (const ColorChoice& choice : map)
            if (choice.from == color) colors.push_back(choice.to);
    }
    return true;
}

// The drawing as the tool's paths in a mill's safe order, and with --depth as the mill's tool
// path; a shape the tool does not fit is named in a warning.
bool cutWithTool(ImportOptions& options, const std::string& source, Drawing& drawing, MillSummary& summary,
                 std::string& error)
{
    // Has to come before the cuts are planned: an outline whose ends do not quite meet would
    // otherwise count as open, and open strokes are cut on the line and not beside it.
    joinMeetingStrokes(drawing, options.travel.mergeTolerance);
    // The one limit of --max-chords also bounds the points of the offset paths here and the
    // segments of the mill's path below.
    options.offsets.pointLimit = options.read.chordLimit;
    std::vector<ToolCut> cuts;
    std::vector<std::string> skipped;
    if (!planToolCuts(drawing, options.offsets, cuts, skipped, error)) return false;
    // A shape left out does not stop the conversion; the other cuts are still made.
    for (const std::string& message : skipped) warn(source + ": " + message);
    const TravelOrder order =
        options.optimize ? TravelOrder::optimized : options.reorder ? TravelOrder::nearestNext : TravelOrder::asGiven;
    // The cuts are moved from and must not be used after this line.
    drawing = orderToolCuts(std::move(cuts), order, options.travel);
    // Without --depth the ordered cuts are the result, and summary stays as it came in.
    if (options.mill.depth <= 0) return true;
    // Any Z other than exactly 0 counts. The test decides about the warning alone; the path is
    // made the same way in both cases.
    const bool flat = std::all_of(drawing.strokes.begin(), drawing.strokes.end(), [](const Stroke& stroke) {
        return std::all_of(stroke.points.begin(), stroke.points.end(), [](const Point3& p) { return p.z == 0; });
    });
    if (!flat) warn(source + ": the drawing's Z is not used: the passes go to --depth below Z 0");
    // A drawing of its own, because millToolPath still reads the strokes while it writes the path.
    // The result replaces them after it succeeded.
    Drawing path;
    options.mill.segmentLimit = options.read.chordLimit;
    if (!millToolPath(drawing, options.mill, path, summary, error)) return false;
    drawing = std::move(path);
    return true;
}

int convert(const ImportOptions& given)
{
    // A copy, as the steps below change the options on the way: the reading tightens the
    // tolerance, the color choice sets the mill's colors, and the pocket colors are filled in.
    ImportOptions options = given;
    // The output is the last name in both forms; with one name there is no input, and the text
    // makes the drawing.
    const std::string input = options.names.size() == 2 ? options.names[0] : "";
    const std::string& output = options.names.back();
    const std::string source = input.empty() ? "the text" : input;
    std::string target, error;
    // Both checks come before any file is read, so a wrong combination or output name costs no
    // long conversion. target is the path written at the end, while output stays as typed for the
    // messages.
    if (!checkToolOptions(options, input, error) || !checkOutputName(input, output, target, error)) return fail(error);

    std::vector<JobSettings> settings;
    // A mill's tool path runs on MOLVEK.
    if (!loadJobSettings(options.settingsFile, settings, error, options.mill.depth > 0)) return fail(error);
    // A problem in a settings file is a warning and not a failure; the job goes on with the
    // settings that were loaded.
    for (const JobSettings& s : settings) {
        if (!s.problem.empty())
            warn(s.source + ": " + s.problem + "; the programs keep their defaults for what follows, so the colors "
                 "avoid what both would do");
        std::printf("settings: %s\n", settingsColors(s).c_str());
    }

    Drawing drawing;
    ColorSources sources;
    // The rounded corners of the tool's paths are made as finely as the curves.
    const double tolerance = std::max(options.read.tolerance, 0.000001);
    if (!readPlacedDrawing(input, options, drawing, sources, error)) return fail(error);
    // Before anything else works with the numbers: the rest only moves and copies points.
    if (!checkSteppable(drawing, settingsReach(settings), error)) return fail(source + ": " + error);
    ReservedColors reserved;
    std::vector<ColorChoice> map;
    // The order matters: the mill's colors are reserved first, the drawing's colors are then
    // mapped around them, and the pockets are looked up in that finished map. The first failure
    // skips the rest.
    if (!chooseMillColors(options, settings, reserved, error) ||
        !mapDrawingColors(options, sources, settings, reserved, drawing, map, error) ||
        !pocketLineColors(options, sources, map, options.offsets.pocketColors, error))
        return fail(error);
    // 1e-9 in is a thousandth of the drawing file's 0.000001 in.
    joinContinuingStrokes(drawing, 1e-9);
    MillSummary mill;
    // "--profile on" by itself comes this way too, although its cuts stay on the line.
    if (options.mill.depth > 0 || options.profileGiven || options.offsets.pocketAll || !options.pocketSources.empty()) {
        options.offsets.tolerance = tolerance;
        // Checked a second time, because the offsets, the safe height and the depth put points
        // where the drawing had none.
        if (!cutWithTool(options, source, drawing, mill, error) ||
            !checkSteppable(drawing, settingsReach(settings), error))
            return fail(source + ": " + error);
    } else if (options.optimize) {
        // Measured first, since optimizeTravel changes the drawing in place.
        const double before = penUpTravel(drawing);
        optimizeTravel(drawing, options.travel);
        std::printf("optimized: %.3f in of travel with the tool up before, %.3f in after\n", before,
                    penUpTravel(drawing));
    } else if (options.reorder) {
        orderNearestNextReversing(drawing);
    }
    // Done after all ordering: the dots belong where one color gives way to the next, and a later
    // change of order would leave them in the wrong places.
    if (options.penChange) {
        // The first settings decide the pause color, so the list must not be empty. Settings that
        // pause on another color get a warning each.
        const int pause = settings.front().pauseColor;
        const std::size_t pauses = addPenChanges(drawing, pause);
        std::printf("pen changes: %zu, each a dot of line color %d, which pauses the job\n", pauses, pause);
        for (const JobSettings& s : settings)
            if (s.pauseColor != pause) warn("line color " + std::to_string(pause) + " does not pause in " + s.source);
    }

    DrawingSummary summary;
    if (!writeDrawingFile(target, "Converted by gravlin-import from " + (input.empty() ? "text" : input), drawing,
                          summary, error)) {
        // No records after a failure are taken as a drawing with nothing in it, which gets a
        // plainer message than the writer's own.
        if (summary.records == 0)
            return fail(source + ": nothing to draw: no line, curve or dot came of it; " + output + " is not written");
        return fail(error);
    }
    // Reached after the file was written, so these lines do not appear for a conversion that
    // failed.
    printSummary(output, summary, options, mill);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ImportOptions options;
    bool helpShown = false;
    // Leaves on an error with its code, and after --help with 0, as status is 0 there and the flag
    // alone tells the two apart.
    if (const int status = readCommandLine(argc, argv, options, helpShown); status != 0 || helpShown) return status;
    try {
        return convert(options);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary message and exit code 1. Other exceptions are
        // not caught here.
        return fail("out of memory: the drawing is too large to convert; nothing is written");
    }
}
