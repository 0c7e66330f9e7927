// What the simulated machine did, for the person who ran it: a JSON record, an SVG picture of the
// XY path, and one summary line.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sim_machine.h"

namespace {

using Point = std::array<int64_t, 3>;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string n(int64_t value) { return std::to_string(value); }

// The travel level is the Z of the first XY move that a Z-only move (the first lowering) follows,
// so a homing that left Z at its switch does not make travel look like drawing; without such a
// lowering it is the power-on Z.
int64_t travelLevel(const std::vector<Point>& path)
{
    bool movedInXY = false;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const bool xy = path[i][0] != path[i - 1][0] || path[i][1] != path[i - 1][1];
        if (xy) {
            movedInXY = true;
        } else if (movedInXY && path[i][2] != path[i - 1][2]) {
            return path[i - 1][2];
        }
    }
    return 0;
}

// The tool is down while Z stands away from the travel level.
bool toolDown(const Point& from, const Point& to, int64_t travelZ) { return from[2] != travelZ && to[2] != travelZ; }

bool isThreeAxisProgram(const std::string& programName) { return programName == "MOLVEK"; }

// The depth classes of a three-axis path: each vertex Z level its own class while there are few
// (a pocket's passes), otherwise equal bands between the lowest and the highest Z (a ramp).
struct DepthClasses {
    std::vector<double> bounds;       // ascending, one fewer than the classes
    std::vector<std::string> labels;  // lowest Z first
};

constexpr std::size_t mostDepthClasses = 6;

DepthClasses depthClasses(const std::vector<Point>& path)
{
    std::vector<int64_t> levels;
    for (const Point& p : path) levels.push_back(p[2]);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    DepthClasses classes;
    if (levels.size() <= mostDepthClasses) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (i > 0) classes.bounds.push_back(static_cast<double>(levels[i - 1] + levels[i]) / 2);
            classes.labels.push_back("Z " + n(levels[i]));
        }
        return classes;
    }
    const double low = static_cast<double>(levels.front());
    const double band = static_cast<double>(levels.back() - levels.front()) / mostDepthClasses;
    for (std::size_t i = 0; i < mostDepthClasses; ++i) {
        const double from = low + band * static_cast<double>(i);
        if (i > 0) classes.bounds.push_back(from);
        classes.labels.push_back("Z " + number(std::round(from)) + " to " + number(std::round(from + band)));
    }
    return classes;
}

std::size_t depthClassOf(const DepthClasses& classes, double z)
{
    return static_cast<std::size_t>(std::upper_bound(classes.bounds.begin(), classes.bounds.end(), z) -
                                    classes.bounds.begin());
}

// Dark for the deepest class, light for the highest.
std::string depthColour(std::size_t depthClass, std::size_t classCount)
{
    static constexpr const char* shades[mostDepthClasses] = {"#440154", "#414487", "#2a788e",
                                                             "#22a884", "#7ad151", "#c9c31b"};
    const std::size_t shade = classCount > 1 ? depthClass * (mostDepthClasses - 1) / (classCount - 1) : 0;
    return shades[shade];
}

// The XY path of a mill, each stretch coloured by the class of its depth; a ramp changes colour
// where it crosses a class bound. Moves of Z alone (plunges and lifts) are marked with a dot in
// the colour of their lower end.
std::string depthShadedPath(const std::vector<Point>& path, const DepthClasses& classes, double pixel, int64_t extent)
{
    struct Stretch {
        std::size_t depthClass;
        std::vector<std::array<double, 2>> points;
    };
    std::vector<Stretch> stretches;
    std::string dots;
    const std::size_t classCount = classes.labels.size();
    auto extend = [&](std::size_t depthClass, std::array<double, 2> from, std::array<double, 2> to) {
        if (stretches.empty() || stretches.back().depthClass != depthClass || stretches.back().points.back() != from)
            stretches.push_back({depthClass, {from}});
        stretches.back().points.push_back(to);
    };
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Point& a = path[i - 1];
        const Point& b = path[i];
        const double ax = static_cast<double>(a[0]), ay = static_cast<double>(a[1]), az = static_cast<double>(a[2]);
        const double dx = static_cast<double>(b[0]) - ax, dy = static_cast<double>(b[1]) - ay;
        const double dz = static_cast<double>(b[2]) - az;
        if (dx == 0 && dy == 0) {
            if (dz == 0) continue;
            const int64_t lower = std::min(a[2], b[2]);
            dots += "<circle cx=\"" + n(a[0]) + "\" cy=\"" + n(a[1]) + "\" r=\"" +
                    number(static_cast<double>(extent) / 160) + "\" fill=\"" +
                    depthColour(depthClassOf(classes, static_cast<double>(lower)), classCount) + "\"/>\n";
            continue;
        }
        // Where the edge crosses class bounds, as fractions of its length.
        std::vector<double> cuts{0.0};
        if (dz != 0)
            for (const double bound : classes.bounds) {
                const double t = (bound - az) / dz;
                if (t > 0 && t < 1) cuts.push_back(t);
            }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(1.0);
        for (std::size_t k = 1; k < cuts.size(); ++k) {
            const double t0 = cuts[k - 1], t1 = cuts[k];
            const double middleZ = az + dz * (t0 + t1) / 2;
            extend(depthClassOf(classes, middleZ), {ax + dx * t0, ay + dy * t0}, {ax + dx * t1, ay + dy * t1});
        }
    }
    std::string svg;
    for (const Stretch& stretch : stretches) {
        svg += "<polyline fill=\"none\" stroke=\"" + depthColour(stretch.depthClass, classCount) +
               "\" stroke-width=\"" + number(2.2 * pixel) +
               "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
        for (std::size_t i = 0; i < stretch.points.size(); ++i) {
            if (i > 0) svg += ' ';
            svg += number(stretch.points[i][0]);
            svg += ',';
            svg += number(stretch.points[i][1]);
        }
        svg += "\"/>\n";
    }
    return svg + dots;
}

// The key of the depth colours, highest Z on top, from the given top left corner.
std::string depthKey(const DepthClasses& classes, double left, double top, double fontSize)
{
    const std::size_t classCount = classes.labels.size();
    std::string svg = "<text x=\"" + number(left) + "\" y=\"" + number(top + fontSize) + "\" font-size=\"" +
                      number(fontSize) + "\" font-family=\"sans-serif\">depth, Z in steps</text>\n";
    for (std::size_t row = 0; row < classCount; ++row) {
        const std::size_t depthClass = classCount - 1 - row;
        const double y = top + fontSize * (1.6 * static_cast<double>(row) + 1.8);
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(y) + "\" width=\"" + number(fontSize * 1.6) +
               "\" height=\"" + number(fontSize) + "\" fill=\"" + depthColour(depthClass, classCount) + "\"/>\n";
        svg += "<text x=\"" + number(left + fontSize * 2.2) + "\" y=\"" + number(y + fontSize * 0.85) +
               "\" font-size=\"" + number(fontSize) + "\" font-family=\"sans-serif\">" +
               classes.labels[depthClass] + "</text>\n";
    }
    return svg;
}

// The XY path of a plotter: solid where the tool is down, dashed where it travels. Runs of
// segments of one kind become one polyline each.
std::string toolDownAndTravelPath(const std::vector<Point>& path, double pixel)
{
    std::string svg;
    const int64_t travelZ = travelLevel(path);
    std::size_t from = 0;
    while (from + 1 < path.size()) {
        const bool down = toolDown(path[from], path[from + 1], travelZ);
        std::size_t to = from + 1;
        while (to + 1 < path.size() && toolDown(path[to], path[to + 1], travelZ) == down) ++to;
        svg += down ? "<polyline fill=\"none\" stroke=\"#102040\" stroke-width=\"" + number(2.2 * pixel) + "\" "
                    : "<polyline fill=\"none\" stroke=\"#8090a8\" stroke-width=\"" + number(1.2 * pixel) +
                          "\" stroke-dasharray=\"" + number(7 * pixel) + " " + number(5 * pixel) + "\" ";
        svg += "stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
        for (std::size_t i = from; i <= to; ++i) {
            if (i > from) svg += ' ';
            svg += n(path[i][0]);
            svg += ',';
            svg += n(path[i][1]);
        }
        svg += "\"/>\n";
        from = to;
    }
    return svg;
}

// 1, 2 or 5 times a power of ten, at most a quarter of the extent: a scale bar a person can read.
int64_t scaleBarSteps(int64_t extent)
{
    int64_t bar = 1;
    for (int64_t decade = 1; decade <= extent / 4; decade *= 10)
        for (int64_t factor : {1, 2, 5})
            if (decade * factor <= extent / 4) bar = decade * factor;
    return bar;
}

}  // namespace

std::string simFileBase(const std::string& programName)
{
    std::string base = programName;
    for (char& c : base)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return base + "-sim";
}

std::string simRecordJson(const std::string& programName, uint64_t virtualMicroseconds)
{
    const SimMachine& machine = simMachine();
    static constexpr const char* axisNames[4] = {"x", "y", "z", "c"};
    // MOLVEK has no C axis: data bit 3 is its output A, whose changes are under "aux".
    const std::size_t axes = isThreeAxisProgram(programName) ? 3 : 4;
    std::string json = "{\n  \"program\": \"" + programName + "\",\n";
    json += "  \"virtual_us\": " + std::to_string(virtualMicroseconds) + ",\n  \"steps\": {";
    for (std::size_t axis = 0; axis < axes; ++axis)
        json += std::string(axis ? ", " : "") + "\"" + axisNames[axis] + "\": [" + n(machine.stepsPlus[axis]) + ", " +
                n(machine.stepsMinus[axis]) + "]";
    json += "},\n  \"position\": {";
    for (std::size_t axis = 0; axis < axes; ++axis)
        json += std::string(axis ? ", " : "") + "\"" + axisNames[axis] + "\": " + n(machine.position[axis]);
    json += "},\n  \"path\": [";
    const std::vector<Point> path = simFinishedPath();
    for (std::size_t i = 0; i < path.size(); ++i)
        json += std::string(i ? ", " : "") + "[" + n(path[i][0]) + ", " + n(path[i][1]) + ", " + n(path[i][2]) + "]";
    json += "],\n  \"aux\": {";
    static constexpr const char* auxNames[4] = {"A", "B", "C", "D"};
    for (std::size_t output = 0; output < 4; ++output) {
        json += std::string(output ? ", " : "") + "\"" + auxNames[output] + "\": [";
        const std::vector<AuxChange>& changes = machine.aux[output];
        for (std::size_t i = 0; i < changes.size(); ++i)
            json += std::string(i ? ", " : "") + "[" + std::to_string(changes[i].microseconds) + ", " +
                    std::to_string(changes[i].level) + "]";
        json += "]";
    }
    json += "},\n  \"port\": {\"data_writes\": " + std::to_string(machine.dataWrites) +
            ", \"control_writes\": " + std::to_string(machine.controlWrites) +
            ", \"status_reads\": " + std::to_string(machine.statusReads) + "}\n}\n";
    return json;
}

// The XY path in motor steps. The drawing readers negate Y on the way to the motors, so the
// picture's downward y axis shows the drawing the right way up.
std::string simPictureSvg(const std::string& programName)
{
    const std::vector<Point> path = simFinishedPath();
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const Point& p : path) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    const int64_t extent = std::max<int64_t>({maxX - minX, maxY - minY, 20});
    const double margin = static_cast<double>(extent) * 0.08;
    const double fontSize = static_cast<double>(extent) / 40;
    // A mill's picture shades the path by depth and has its key on the right.
    const bool shadedByDepth = isThreeAxisProgram(programName);
    const DepthClasses classes = shadedByDepth ? depthClasses(path) : DepthClasses{};
    const double keyWidth = shadedByDepth ? 13 * fontSize : 0.0;
    const double keyHeight =
        shadedByDepth ? fontSize * (1.6 * static_cast<double>(classes.labels.size()) + 2) + 2 * margin : 0.0;
    const double left = static_cast<double>(minX) - margin, top = static_cast<double>(minY) - margin;
    const double width = static_cast<double>(maxX - minX) + 2 * margin + keyWidth;
    // Room for the scale bar (and the key).
    const double height = std::max(static_cast<double>(maxY - minY) + 3 * margin, keyHeight);
    const double pixels = 800;
    const double scale = pixels / std::max(width, height);
    const double pixel = 1 / scale;  // line widths and dashes are given in pixels of the picture

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width * scale) +
                      "\" height=\"" + number(height * scale) + "\" viewBox=\"" + number(left) + " " + number(top) +
                      " " + number(width) + " " + number(height) + "\">\n";
    svg += "<title>" + programName + " simulated machine: XY path in motor steps" +
           (shadedByDepth ? ", shaded by Z" : "") + "</title>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(width) + "\" height=\"" +
           number(height) + "\" fill=\"white\"/>\n";

    if (shadedByDepth) {
        svg += depthShadedPath(path, classes, pixel, extent);
        svg += depthKey(classes, static_cast<double>(maxX) + 2 * margin, top + margin, fontSize);
    } else {
        svg += toolDownAndTravelPath(path, pixel);
    }

    svg += "<circle cx=\"0\" cy=\"0\" r=\"" + number(static_cast<double>(extent) / 100) +
           "\" fill=\"#20a040\"><title>start</title></circle>\n";
    svg += "<text x=\"" + number(fontSize / 2) + "\" y=\"" + number(-fontSize / 2) + "\" font-size=\"" +
           number(fontSize) + "\" font-family=\"sans-serif\" fill=\"#20a040\">start</text>\n";

    const int64_t bar = scaleBarSteps(extent);
    const double barY = static_cast<double>(maxY) + 1.8 * margin;
    svg += "<line x1=\"" + n(minX) + "\" y1=\"" + number(barY) + "\" x2=\"" + n(minX + bar) + "\" y2=\"" +
           number(barY) + "\" stroke=\"black\" stroke-width=\"" + number(2 * pixel) + "\"/>\n";
    svg += "<text x=\"" + n(minX) + "\" y=\"" + number(barY - fontSize / 2) + "\" font-size=\"" + number(fontSize) +
           "\" font-family=\"sans-serif\">" + n(bar) + " steps</text>\n";
    if (!shadedByDepth)
        svg += "<text x=\"" + number(static_cast<double>(minX + bar) + fontSize) + "\" y=\"" + number(barY) +
               "\" font-size=\"" + number(fontSize) +
               "\" font-family=\"sans-serif\" fill=\"#606060\">solid: tool down, dashed: travel</text>\n";
    svg += "</svg>\n";
    return svg;
}

std::string simSummaryLine(const std::string& programName)
{
    const SimMachine& machine = simMachine();
    int64_t steps = 0;
    for (std::size_t axis = 0; axis < 4; ++axis) steps += machine.stepsPlus[axis] + machine.stepsMinus[axis];
    const std::string base = simFileBase(programName);
    const std::string phrases[] = {
        base + ": " + n(steps) + " steps,",
        "ends at X " + n(machine.position[simX]) + " Y " + n(machine.position[simY]) + " Z " +
            n(machine.position[simZ]) + " C " + n(machine.position[simC]),
        "(" + base + ".json and .svg)",
    };
    // Kept within the 80 columns the program ran in: long figures break the text between phrases.
    constexpr std::size_t columns = 80;
    std::string summary;
    std::size_t lineLength = 0;
    for (const std::string& phrase : phrases) {
        if (lineLength > 0 && lineLength + 1 + phrase.size() > columns) {
            summary += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            summary += ' ';
            ++lineLength;
        }
        summary += phrase;
        lineLength += phrase.size();
    }
    return summary;
}
