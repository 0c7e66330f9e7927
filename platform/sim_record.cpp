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
    std::string json = "{\n  \"program\": \"" + programName + "\",\n";
    json += "  \"virtual_us\": " + std::to_string(virtualMicroseconds) + ",\n  \"steps\": {";
    for (std::size_t axis = 0; axis < 4; ++axis)
        json += std::string(axis ? ", " : "") + "\"" + axisNames[axis] + "\": [" + n(machine.stepsPlus[axis]) + ", " +
                n(machine.stepsMinus[axis]) + "]";
    json += "},\n  \"position\": {";
    for (std::size_t axis = 0; axis < 4; ++axis)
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
    const double left = static_cast<double>(minX) - margin, top = static_cast<double>(minY) - margin;
    const double width = static_cast<double>(maxX - minX) + 2 * margin;
    const double height = static_cast<double>(maxY - minY) + 3 * margin;  // room for the scale bar
    const double pixels = 800;
    const double scale = pixels / std::max(width, height);
    const double fontSize = static_cast<double>(extent) / 40;
    const double pixel = 1 / scale;  // line widths and dashes are given in pixels of the picture

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width * scale) +
                      "\" height=\"" + number(height * scale) + "\" viewBox=\"" + number(left) + " " + number(top) +
                      " " + number(width) + " " + number(height) + "\">\n";
    svg += "<title>" + programName + " simulated machine: XY path in motor steps</title>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(width) + "\" height=\"" +
           number(height) + "\" fill=\"white\"/>\n";

    // Runs of segments of one kind become one polyline each.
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
