// What the simulated machine did, for the person who ran it: a JSON record, an SVG picture of the
// XY path, and one summary line.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/batch_run.h"
#include "platform/sim/sim_machine.h"

namespace {

using Point = std::array<int64_t, 3>;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string n(int64_t value) { return std::to_string(value); }

// The record and the picture go out piece by piece, gathered in a buffer of their own and handed
// to the file in large blocks: the path can hold millions of vertices, and a library call for
// every number would cost more than making it.
struct TextOut {
    std::FILE* file;
    std::size_t used = 0;
    char text[1 << 14];
};

void flush(TextOut& out)
{
    std::fwrite(out.text, 1, out.used, out.file);
    out.used = 0;
}

// Room for `size` more characters, unless no buffer could hold them.
bool makeRoom(TextOut& out, std::size_t size)
{
    if (sizeof out.text - out.used < size) flush(out);
    return size <= sizeof out.text;
}

void put(TextOut& out, const char* text, std::size_t size)
{
    if (!makeRoom(out, size)) {
        std::fwrite(text, 1, size, out.file);
        return;
    }
    std::memcpy(out.text + out.used, text, size);
    out.used += size;
}

void put(TextOut& out, const std::string& text) { put(out, text.data(), text.size()); }

// A literal: its length is known where it is written, and so is its copy.
template <std::size_t size>
void put(TextOut& out, const char (&text)[size])
{
    static_assert(size <= sizeof TextOut::text);
    makeRoom(out, size - 1);
    std::memcpy(out.text + out.used, text, size - 1);
    out.used += size - 1;
}

void put(TextOut& out, char character)
{
    makeRoom(out, 1);
    out.text[out.used++] = character;
}

void putInteger(TextOut& out, int64_t value)
{
    makeRoom(out, 24);
    const std::to_chars_result end = std::to_chars(out.text + out.used, out.text + sizeof out.text, value);
    out.used = static_cast<std::size_t>(end.ptr - out.text);
}

// As "%.10g" writes it. A whole number of fewer than 11 digits, which most points of the picture
// are, comes out as its digits (a negative zero as "-0").
void putNumber(TextOut& out, double value)
{
    if (value == std::trunc(value) && std::fabs(value) < 1e10) {
        if (value == 0 && std::signbit(value)) return put(out, "-0");
        return putInteger(out, static_cast<int64_t>(value));
    }
    makeRoom(out, 32);
    const int length = std::snprintf(out.text + out.used, 32, "%.10g", value);
    out.used += static_cast<std::size_t>(length);
}

// One point of a polyline, "x,y": in steps, or in the picture's fractions of a step.
void putPoint(TextOut& out, int64_t x, int64_t y)
{
    putInteger(out, x);
    put(out, ',');
    putInteger(out, y);
}

void putPoint(TextOut& out, double x, double y)
{
    putNumber(out, x);
    put(out, ',');
    putNumber(out, y);
}

// The text's end handed to the file; whether the file took all of it.
bool finish(TextOut& out)
{
    flush(out);
    return std::ferror(out.file) == 0;
}

// What one written text holds, for the callers that want the text itself.
template <class Write>
std::string writtenText(Write write)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    if (out == nullptr) return std::string();
    write(out);
    std::fclose(out);
    std::string written(text, size);
    std::free(text);
    return written;
}

// What the picture needs to know of the whole path before it draws it: the XY extent (with the
// start), the travel level, and the Z levels.
struct PathSurvey {
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The travel level is where the program said its tool was up, wherever the first stroke
    // began and wherever a homing left Z; the power-on Z for a program that never moved a tool.
    int64_t travelZ = 0;
    std::vector<int64_t> levels;  // the distinct Z levels, ascending, while there are few
    int64_t lowestZ = 0, highestZ = 0;
};

constexpr std::size_t mostDepthClasses = 6;

PathSurvey surveyPath()
{
    PathSurvey survey;
    SimPathReader reader = simReadFinishedPath();
    Point p{};
    bool first = true;
    while (simNextVertex(reader, p)) {
        survey.minX = std::min(survey.minX, p[0]);
        survey.maxX = std::max(survey.maxX, p[0]);
        survey.minY = std::min(survey.minY, p[1]);
        survey.maxY = std::max(survey.maxY, p[1]);
        survey.lowestZ = first ? p[2] : std::min(survey.lowestZ, p[2]);
        survey.highestZ = first ? p[2] : std::max(survey.highestZ, p[2]);
        if (survey.levels.size() <= mostDepthClasses) {
            const auto at = std::lower_bound(survey.levels.begin(), survey.levels.end(), p[2]);
            if (at == survey.levels.end() || *at != p[2]) survey.levels.insert(at, p[2]);
        }
        first = false;
    }
    survey.travelZ = simMachine().toolUpZ;
    return survey;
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

DepthClasses depthClasses(const PathSurvey& survey)
{
    const std::vector<int64_t>& levels = survey.levels;
    DepthClasses classes;
    if (levels.size() <= mostDepthClasses) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (i > 0) classes.bounds.push_back(static_cast<double>(levels[i - 1] + levels[i]) / 2);
            classes.labels.push_back("Z " + n(levels[i]));
        }
        return classes;
    }
    const double low = static_cast<double>(survey.lowestZ);
    const double band = static_cast<double>(survey.highestZ - survey.lowestZ) / mostDepthClasses;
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
// the colour of their lower end, after all stretches.
void writeDepthShadedPath(TextOut& out, const DepthClasses& classes, double pixel, int64_t extent)
{
    const std::size_t classCount = classes.labels.size();
    const std::string width = number(2.2 * pixel);
    // How a stretch of each class begins, made once.
    std::vector<std::string> stretchStarts;
    for (std::size_t depthClass = 0; depthClass < classCount; ++depthClass)
        stretchStarts.push_back("<polyline fill=\"none\" stroke=\"" + depthColour(depthClass, classCount) + "\" stroke-width=\"" +
                                width + "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"");
    bool open = false;
    std::size_t openClass = 0;
    std::array<double, 2> openEnd{};
    // A stretch goes on while its class stays and the next piece starts where it ended.
    auto extend = [&](std::size_t depthClass, std::array<double, 2> from, std::array<double, 2> to) {
        if (!open || openClass != depthClass || openEnd != from) {
            if (open) put(out, "\"/>\n");
            put(out, stretchStarts[depthClass]);
            putPoint(out, from[0], from[1]);
            open = true;
            openClass = depthClass;
        }
        put(out, ' ');
        putPoint(out, to[0], to[1]);
        openEnd = to;
    };
    // The travel between the cuts, as the program said it went, is dashed.
    const SimMachine& machine = simMachine();
    const std::vector<SimColorChange>& changes = machine.travelChanges;
    const bool travelKnown = !changes.empty() && !machine.tooManyTravelChanges;
    const std::string travelStart = "<polyline fill=\"none\" stroke=\"#8090a8\" stroke-width=\"" +
                                    number(1.2 * pixel) + "\" stroke-dasharray=\"" + number(7 * pixel) + " " +
                                    number(5 * pixel) + "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
    bool travel = false;
    std::size_t nextChange = 0, vertex = 0;
    // A change is taken at the first vertex within two steps of it; one that no vertex met (the
    // kind changed in the middle of a straight stretch) is passed over by a later one that does.
    auto takeChanges = [&](const Point& at) {
        for (bool taken = true; taken && travelKnown;) {
            taken = false;
            for (std::size_t k = nextChange; k < changes.size() && k < nextChange + 8; ++k) {
                const SimColorChange& change = changes[k];
                const double cx = static_cast<double>(at[0] - change.at[0]),
                             cy = static_cast<double>(at[1] - change.at[1]), cz = static_cast<double>(at[2] - change.at[2]);
                if (vertex < change.fromVertex || cx * cx + cy * cy + cz * cz > 4.0) continue;
                travel = change.color == 0;
                nextChange = k + 1;
                taken = true;
                break;
            }
        }
    };
    SimPathReader reader = simReadFinishedPath();
    Point a{}, b{};
    bool first = simNextVertex(reader, a);
    if (first) takeChanges(a);
    for (bool more = first; more && simNextVertex(reader, b); a = b) {
        const double ax = static_cast<double>(a[0]), ay = static_cast<double>(a[1]), az = static_cast<double>(a[2]);
        const double dx = static_cast<double>(b[0]) - ax, dy = static_cast<double>(b[1]) - ay;
        const double dz = static_cast<double>(b[2]) - az;
        const bool travelled = travel;
        ++vertex;
        takeChanges(b);
        if (dx == 0 && dy == 0) continue;
        if (travelled) {
            if (open) put(out, "\"/>\n");
            open = false;
            put(out, travelStart);
            putPoint(out, a[0], a[1]);
            put(out, ' ');
            putPoint(out, b[0], b[1]);
            put(out, "\"/>\n");
            continue;
        }
        // Where the edge crosses class bounds, as fractions of its length in order: at most one
        // a bound, each put in its place after the 0 that starts them.
        std::array<double, mostDepthClasses + 1> cuts{};
        std::size_t cutCount = 1;
        if (dz != 0)
            for (const double bound : classes.bounds) {
                const double t = (bound - az) / dz;
                if (!(t > 0 && t < 1)) continue;
                std::size_t at = cutCount++;
                for (; cuts[at - 1] > t; --at) cuts[at] = cuts[at - 1];
                cuts[at] = t;
            }
        cuts[cutCount++] = 1.0;
        for (std::size_t k = 1; k < cutCount; ++k) {
            const double t0 = cuts[k - 1], t1 = cuts[k];
            const double middleZ = az + dz * (t0 + t1) / 2;
            extend(depthClassOf(classes, middleZ), {ax + dx * t0, ay + dy * t0}, {ax + dx * t1, ay + dy * t1});
        }
    }
    if (open) put(out, "\"/>\n");
    const std::string radius = number(static_cast<double>(extent) / 160);
    reader = simReadFinishedPath();
    for (bool more = simNextVertex(reader, a); more && simNextVertex(reader, b); a = b) {
        if (a[0] != b[0] || a[1] != b[1] || a[2] == b[2]) continue;
        put(out, "<circle cx=\"");
        putInteger(out, a[0]);
        put(out, "\" cy=\"");
        putInteger(out, a[1]);
        put(out, "\" r=\"" + radius + "\" fill=\"");
        put(out, depthColour(depthClassOf(classes, static_cast<double>(std::min(a[2], b[2]))), classCount));
        put(out, "\"/>\n");
    }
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

// The stroke colour of a line color in the picture; color 1 (and a drawing of too many changes)
// in the dark blue of a single-color drawing.
std::string lineColour(int color)
{
    static constexpr const char* shades[10] = {"#102040", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                               "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#b8860b"};
    return shades[static_cast<std::size_t>(((color - 1) % 10 + 10) % 10)];
}

// The line colors the picture draws in, in the order of their first use.
std::vector<int> colorsDrawn()
{
    const SimMachine& machine = simMachine();
    std::vector<int> colors;
    if (machine.tooManyColorChanges) return colors;
    for (const SimColorChange& change : machine.colorChanges)
        if (std::find(colors.begin(), colors.end(), change.color) == colors.end()) colors.push_back(change.color);
    return colors;
}

// The key of the line colors, from the given top left corner.
std::string colorKey(const std::vector<int>& colors, double left, double top, double fontSize)
{
    std::string svg = "<text x=\"" + number(left) + "\" y=\"" + number(top + fontSize) + "\" font-size=\"" +
                      number(fontSize) + "\" font-family=\"sans-serif\">line colors</text>\n";
    for (std::size_t row = 0; row < colors.size(); ++row) {
        const double y = top + fontSize * (1.6 * static_cast<double>(row) + 1.8);
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(y) + "\" width=\"" + number(fontSize * 1.6) +
               "\" height=\"" + number(fontSize) + "\" fill=\"" + lineColour(colors[row]) + "\"/>\n";
        svg += "<text x=\"" + number(left + fontSize * 2.2) + "\" y=\"" + number(y + fontSize * 0.85) +
               "\" font-size=\"" + number(fontSize) + "\" font-family=\"sans-serif\">color " +
               std::to_string(colors[row]) + "</text>\n";
    }
    return svg;
}

// The XY path of a plotter: solid where the tool is down, in the colour of its line color,
// dashed where it travels. Runs of segments of one kind become one polyline each. A color
// change is taken at the first vertex from its place in the path on that lies within two steps
// of where the motors stood.
void writeToolDownAndTravelPath(TextOut& out, int64_t travelZ, double pixel)
{
    const SimMachine& machine = simMachine();
    const bool colored = !machine.colorChanges.empty() && !machine.tooManyColorChanges;
    const std::string attributes = "stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
    auto downStart = [&](int color) {
        return "<polyline fill=\"none\" stroke=\"" + lineColour(color) + "\" stroke-width=\"" + number(2.2 * pixel) +
               "\" " + attributes;
    };
    const std::string travelStart = "<polyline fill=\"none\" stroke=\"#8090a8\" stroke-width=\"" +
                                    number(1.2 * pixel) + "\" stroke-dasharray=\"" + number(7 * pixel) + " " +
                                    number(5 * pixel) + "\" " + attributes;
    bool open = false, openDown = false;
    int color = 1, openColor = 1;
    std::size_t nextChange = 0, vertex = 0;
    // The changes up to vertex `at` of the path.
    auto takeChanges = [&](const Point& at) {
        while (colored && nextChange < machine.colorChanges.size()) {
            const SimColorChange& change = machine.colorChanges[nextChange];
            const double dx = static_cast<double>(at[0] - change.at[0]), dy = static_cast<double>(at[1] - change.at[1]),
                         dz = static_cast<double>(at[2] - change.at[2]);
            if (vertex < change.fromVertex || dx * dx + dy * dy + dz * dz > 4.0) return;
            color = change.color;
            ++nextChange;
        }
    };
    SimPathReader reader = simReadFinishedPath();
    Point a{}, b{};
    bool more = simNextVertex(reader, a);
    if (more) takeChanges(a);
    for (; more && simNextVertex(reader, b); a = b) {
        const bool down = toolDown(a, b, travelZ);
        if (!open || down != openDown || (down && color != openColor)) {
            if (open) put(out, "\"/>\n");
            put(out, down ? downStart(color) : travelStart);
            putPoint(out, a[0], a[1]);
            open = true;
            openDown = down;
            openColor = color;
        }
        put(out, ' ');
        putPoint(out, b[0], b[1]);
        ++vertex;
        takeChanges(b);
    }
    if (open) put(out, "\"/>\n");
}

// 1, 2 or 5 times a power of ten from the smallest bar up, at most a quarter of the extent: a
// scale bar a person can read.
double readableBar(double extent, double smallest)
{
    double bar = smallest;
    for (double decade = smallest; decade <= extent / 4; decade *= 10)
        for (double factor : {1.0, 2.0, 5.0})
            if (decade * factor <= extent / 4) bar = decade * factor;
    return bar;
}

// What each file job's time went to, since the task last changed.
void chargeTaskTime(SimMachine& machine)
{
    const uint64_t now = clockMicroseconds();
    if (machine.jobOpen && !machine.jobs.empty())
        machine.jobs.back().spentUs[static_cast<std::size_t>(machine.task)] += now - machine.taskSinceUs;
    machine.taskSinceUs = now;
}

constexpr std::size_t taskOther = static_cast<std::size_t>(MachineTask::other);
constexpr std::size_t taskHoming = static_cast<std::size_t>(MachineTask::homing);
constexpr std::size_t taskDrawing = static_cast<std::size_t>(MachineTask::drawing);
constexpr std::size_t taskTravel = static_cast<std::size_t>(MachineTask::travel);
constexpr std::size_t taskPaused = static_cast<std::size_t>(MachineTask::paused);

// The machine's time of a job: everything but the operator's pauses.
uint64_t jobTime(const SimJobRun& job)
{
    return job.spentUs[taskOther] + job.spentUs[taskHoming] + job.spentUs[taskDrawing] + job.spentUs[taskTravel];
}

// "1:02:03.4", to the tenth of a second.
std::string clockText(uint64_t microseconds)
{
    const uint64_t tenths = (microseconds + 50000) / 100000;
    char text[40];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%llu", static_cast<unsigned long long>(tenths / 36000),
                  static_cast<unsigned long long>(tenths / 600 % 60), static_cast<unsigned long long>(tenths / 10 % 60),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

// The record's field "jobs" with a comma before it, or nothing when the run had no file job.
std::string jobsRecordField(const SimMachine& machine)
{
    if (machine.jobs.empty()) return std::string();
    std::string field = ",\n  \"jobs\": [";
    for (std::size_t i = 0; i < machine.jobs.size(); ++i) {
        const SimJobRun& job = machine.jobs[i];
        field += std::string(i ? ",\n    " : "\n    ") + "{\"started_us\": " + std::to_string(job.startedUs) +
                 ", \"job_us\": " + std::to_string(jobTime(job)) +
                 ", \"homing_us\": " + std::to_string(job.spentUs[taskHoming]) +
                 ", \"drawing_us\": " + std::to_string(job.spentUs[taskDrawing]) +
                 ", \"travel_us\": " + std::to_string(job.spentUs[taskTravel]) +
                 ", \"other_us\": " + std::to_string(job.spentUs[taskOther]) +
                 ", \"paused_us\": " + std::to_string(job.spentUs[taskPaused]) + ", \"estimate_us\": " +
                 (job.estimateUs < 0 ? std::string("null") : std::to_string(std::llround(job.estimateUs))) + "}";
    }
    return field + "\n  ]";
}

}  // namespace

MachineTask noteMachineTask(MachineTask task)
{
    SimMachine& machine = simMachine();
    const MachineTask before = static_cast<MachineTask>(machine.task);
    if (task == before) return before;
    chargeTaskTime(machine);
    machine.task = static_cast<int>(task);
    return before;
}

void noteJobMove(int16_t lineColor)
{
    SimMachine& machine = simMachine();
    const int kind = lineColor != 0 ? 1 : 0;
    // A change noted where the path stands now, while the changes stay within their bound.
    auto note = [&machine](std::vector<SimColorChange>& changes, bool& tooMany, int value) {
        if (changes.size() >= mostColorChanges) {
            tooMany = true;
            return;
        }
        const std::size_t kept = machine.path.vertices;
        changes.push_back(
            {{machine.position[simX], machine.position[simY], machine.position[simZ]}, kept > 0 ? kept - 1 : 0, value});
    };
    if (kind != machine.moveKind) {
        machine.moveKind = kind;
        note(machine.travelChanges, machine.tooManyTravelChanges, kind);
    }
    if (lineColor != 0 && lineColor != machine.drawingColor) {
        machine.drawingColor = lineColor;
        note(machine.colorChanges, machine.tooManyColorChanges, lineColor);
    }
    const MachineTask now = static_cast<MachineTask>(machine.task);
    if (now == MachineTask::homing || now == MachineTask::paused) return;
    noteMachineTask(lineColor != 0 ? MachineTask::drawing : MachineTask::travel);
}

void noteFileJob(bool begins)
{
    SimMachine& machine = simMachine();
    chargeTaskTime(machine);
    if (begins) machine.jobs.push_back(SimJobRun{clockMicroseconds(), {}, -1.0});
    machine.jobOpen = begins;
    machine.task = static_cast<int>(MachineTask::other);
}

void noteJobStart(double estimatedUs, double stepsPerInchX, double stepsPerInchY)
{
    SimMachine& machine = simMachine();
    if (!machine.jobOpen || machine.jobs.empty()) return;
    SimJobRun& job = machine.jobs.back();
    job.estimateUs = estimatedUs;
    job.home = {machine.position[simX], machine.position[simY]};
    job.stepsPerInchX = stepsPerInchX;
    job.stepsPerInchY = stepsPerInchY;
}

std::string simFileBase(const std::string& programName)
{
    std::string base = programName;
    for (char& c : base)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return base + "-sim";
}

bool simWriteRecordJson(std::FILE* file, const std::string& programName, uint64_t virtualMicroseconds)
{
    TextOut out{file, 0, {}};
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
    put(out, json);
    SimPathReader reader = simReadFinishedPath();
    bool first = true;
    for (Point p; simNextVertex(reader, p); first = false) {
        if (!first) put(out, ", ");
        put(out, '[');
        putInteger(out, p[0]);
        put(out, ", ");
        putInteger(out, p[1]);
        put(out, ", ");
        putInteger(out, p[2]);
        put(out, ']');
    }
    json = "],\n  \"aux\": {";
    static constexpr const char* auxNames[4] = {"A", "B", "C", "D"};
    for (std::size_t output = 0; output < 4; ++output) {
        json += std::string(output ? ", " : "") + "\"" + auxNames[output] + "\": [";
        const std::vector<AuxChange>& changes = machine.aux[output];
        for (std::size_t i = 0; i < changes.size(); ++i)
            json += std::string(i ? ", " : "") + "[" + std::to_string(changes[i].microseconds) + ", " +
                    std::to_string(changes[i].level) + "]";
        json += "]";
    }
    json += "}" + jobsRecordField(machine);
    json += ",\n  \"port\": {\"data_writes\": " + std::to_string(machine.dataWrites) +
            ", \"control_writes\": " + std::to_string(machine.controlWrites) +
            ", \"status_reads\": " + std::to_string(machine.statusReads) + "}" + batchRecordField() + "\n}\n";
    put(out, json);
    return finish(out);
}

std::string simRecordJson(const std::string& programName, uint64_t virtualMicroseconds)
{
    return writtenText([&](std::FILE* out) { return simWriteRecordJson(out, programName, virtualMicroseconds); });
}

// The XY path in motor steps. The drawing readers negate Y on the way to the motors, so the
// picture's downward y axis shows the drawing the right way up.
bool simWritePictureSvg(std::FILE* file, const std::string& programName)
{
    TextOut out{file, 0, {}};
    const PathSurvey survey = surveyPath();
    const int64_t minX = survey.minX, maxX = survey.maxX, minY = survey.minY, maxY = survey.maxY;
    const int64_t extent = std::max<int64_t>({maxX - minX, maxY - minY, 20});
    const double margin = static_cast<double>(extent) * 0.08;
    const double fontSize = static_cast<double>(extent) / 40;
    // A mill's picture shades the path by depth and has its key on the right.
    const bool shadedByDepth = isThreeAxisProgram(programName);
    const DepthClasses classes = shadedByDepth ? depthClasses(survey) : DepthClasses{};
    // A plotter's picture of several line colors has their key on the right.
    const std::vector<int> colors = shadedByDepth ? std::vector<int>{} : colorsDrawn();
    const bool colorKeyShown = colors.size() > 1;
    const double keyRows = shadedByDepth ? static_cast<double>(classes.labels.size()) : static_cast<double>(colors.size());
    const double keyWidth = shadedByDepth || colorKeyShown ? 13 * fontSize : 0.0;
    const double keyHeight = shadedByDepth || colorKeyShown ? fontSize * (1.6 * keyRows + 2) + 2 * margin : 0.0;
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
    put(out, svg);

    if (shadedByDepth) {
        writeDepthShadedPath(out, classes, pixel, extent);
        put(out, depthKey(classes, static_cast<double>(maxX) + 2 * margin, top + margin, fontSize));
    } else {
        writeToolDownAndTravelPath(out, survey.travelZ, pixel);
        if (colorKeyShown) put(out, colorKey(colors, static_cast<double>(maxX) + 2 * margin, top + margin, fontSize));
    }

    svg = "<circle cx=\"0\" cy=\"0\" r=\"" + number(static_cast<double>(extent) / 100) +
          "\" fill=\"#20a040\"><title>start</title></circle>\n";
    svg += "<text x=\"" + number(fontSize / 2) + "\" y=\"" + number(-fontSize / 2) + "\" font-size=\"" +
           number(fontSize) + "\" font-family=\"sans-serif\" fill=\"#20a040\">start</text>\n";

    // After a file job: its home point, and the scale in inches of X.
    const SimJobRun* job = nullptr;
    for (const SimJobRun& run : simMachine().jobs)
        if (run.stepsPerInchX != 0) job = &run;
    if (job != nullptr) {
        const double hx = static_cast<double>(job->home[0]), hy = static_cast<double>(job->home[1]);
        const double arm = static_cast<double>(extent) / 60;
        svg += "<path d=\"M " + number(hx - arm) + " " + number(hy - arm) + " L " + number(hx + arm) + " " +
               number(hy + arm) + " M " + number(hx - arm) + " " + number(hy + arm) + " L " + number(hx + arm) + " " +
               number(hy - arm) + "\" stroke=\"#c02020\" stroke-width=\"" + number(2 * pixel) +
               "\" fill=\"none\"><title>home point</title></path>\n";
        svg += "<text x=\"" + number(hx + fontSize / 2) + "\" y=\"" + number(hy + 1.4 * fontSize) + "\" font-size=\"" +
               number(fontSize) + "\" font-family=\"sans-serif\" fill=\"#c02020\">home</text>\n";
    }
    const double stepsPerInch = job != nullptr ? std::fabs(job->stepsPerInchX) : 0.0;
    int64_t bar = static_cast<int64_t>(readableBar(static_cast<double>(extent), 1));
    std::string barText = n(bar) + " steps";
    if (stepsPerInch > 0) {
        const double inches = readableBar(static_cast<double>(extent) / stepsPerInch, 0.001);
        bar = std::max<int64_t>(1, std::llround(inches * stepsPerInch));
        barText = number(inches) + " in";
    }
    const double barY = static_cast<double>(maxY) + 1.8 * margin;
    svg += "<line x1=\"" + n(minX) + "\" y1=\"" + number(barY) + "\" x2=\"" + n(minX + bar) + "\" y2=\"" +
           number(barY) + "\" stroke=\"black\" stroke-width=\"" + number(2 * pixel) + "\"/>\n";
    svg += "<text x=\"" + n(minX) + "\" y=\"" + number(barY - fontSize / 2) + "\" font-size=\"" + number(fontSize) +
           "\" font-family=\"sans-serif\">" + barText + "</text>\n";
    if (!shadedByDepth)
        svg += "<text x=\"" + number(static_cast<double>(minX + bar) + fontSize) + "\" y=\"" + number(barY) +
               "\" font-size=\"" + number(fontSize) +
               "\" font-family=\"sans-serif\" fill=\"#606060\">solid: tool down, dashed: travel</text>\n";
    svg += "</svg>\n";
    put(out, svg);
    return finish(out);
}

std::string simPictureSvg(const std::string& programName)
{
    return writtenText([&](std::FILE* out) { return simWritePictureSvg(out, programName); });
}

std::string simSummaryLine(const std::string& programName, const std::string& fileBase)
{
    const SimMachine& machine = simMachine();
    // Without the C axis in use, what data bit 3 does is output A, not steps (MOLVEK has no C).
    const bool withC = !isThreeAxisProgram(programName) && machine.cAxisUsed;
    int64_t steps = 0;
    for (std::size_t axis = 0; axis < (withC ? 4u : 3u); ++axis) steps += machine.stepsPlus[axis] + machine.stepsMinus[axis];
    const std::string base = simFileBase(programName);
    std::vector<std::string> phrases = {
        base + ": " + n(steps) + " steps,",
        "ends at X " + n(machine.position[simX]) + " Y " + n(machine.position[simY]) + " Z " +
            n(machine.position[simZ]) + (withC ? " C " + n(machine.position[simC]) : std::string()),
    };
    if (!machine.jobs.empty()) {
        // The machine's time of the file jobs, by its parts; the operator's pauses apart.
        SimJobRun sum;
        for (const SimJobRun& job : machine.jobs)
            for (std::size_t task = 0; task < sum.spentUs.size(); ++task) sum.spentUs[task] += job.spentUs[task];
        const std::size_t jobs = machine.jobs.size();
        phrases.back() += ";";
        phrases.push_back((jobs == 1 ? std::string("job time ") : n(static_cast<int64_t>(jobs)) + " jobs, time ") +
                          clockText(jobTime(sum)) + ":");
        phrases.push_back("homing " + clockText(sum.spentUs[taskHoming]) + ",");
        phrases.push_back("drawing " + clockText(sum.spentUs[taskDrawing]) + ",");
        phrases.push_back("travel " + clockText(sum.spentUs[taskTravel]) + ",");
        if (sum.spentUs[taskOther] > 0) phrases.push_back("other " + clockText(sum.spentUs[taskOther]) + ",");
        phrases.push_back("paused " + clockText(sum.spentUs[taskPaused]) + " apart");
    }
    phrases.push_back(fileBase.empty() ? "(" + base + ".json and .svg)" : "(" + fileBase + ".json and " + fileBase + ".svg)");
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
