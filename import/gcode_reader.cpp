#include "import/gcode_reader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "import/curve_flattening.h"

namespace converter {

namespace {

struct Word {
    char letter;
    double value;
};

struct Machine {
    std::optional<double> x, y, z;  // unknown until the program sets them
    int motion = -1;                // 0 to 3, or -1 before the first motion word
    bool incremental = false;
    double unit = 1.0;              // inches per program unit
};

// The words of one line without its comments, or a reason why the line cannot be read.
bool splitWords(const std::string& line, std::vector<Word>& words, std::string& reason)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ';') break;
        if (c == '(') {
            const std::size_t close = line.find(')', i);
            if (close == std::string::npos) {
                reason = "comment without \")\"";
                return false;
            }
            i = close + 1;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == '%') {
            ++i;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            reason = std::string("unexpected \"") + c + "\"";
            return false;
        }
        std::size_t start = ++i;
        while (i < line.size() && (std::isspace(static_cast<unsigned char>(line[i])))) ++i;
        start = i;
        while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.' ||
                                   line[i] == '-' || line[i] == '+'))
            ++i;
        const std::string digits = line.substr(start, i - start);
        char* end = nullptr;
        const double value = std::strtod(digits.c_str(), &end);
        if (digits.empty() || end != digits.c_str() + digits.size()) {
            reason = std::string("no number after \"") + c + "\"";
            return false;
        }
        words.push_back({static_cast<char>(std::toupper(static_cast<unsigned char>(c))), value});
    }
    return true;
}

std::string codeName(char letter, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%c%g", letter, value);
    return text;
}

}  // namespace

bool readGcode(const std::string& text, const std::string& name, const GcodeOptions& options, Drawing& drawing,
               std::string& error)
{
    Machine m;
    Stroke run;
    std::vector<Stroke> strokes;
    std::size_t lineNumber = 0;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        std::string line = text.substr(from, to - from);
        from = to + 1;
        ++lineNumber;
        const auto fail = [&](const std::string& reason) {
            error = name + ": line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        };

        std::vector<Word> words;
        std::string reason;
        if (!splitWords(line, words, reason)) return fail(reason);

        std::optional<double> x, y, z, i, j, r;
        bool ends = false;
        int motion = m.motion;
        for (const Word& w : words) {
            const double code = w.value;
            switch (w.letter) {
            case 'G':
                if (code == 0 || code == 1 || code == 2 || code == 3) motion = static_cast<int>(code);
                else if (code == 20) m.unit = 1.0;
                else if (code == 21) m.unit = 1.0 / 25.4;
                else if (code == 90) m.incremental = false;
                else if (code == 91) m.incremental = true;
                // The XY plane, compensation and offsets off, feed per minute, path blending, the
                // first work offset and dwells change nothing of the path.
                else if (!(code == 17 || code == 40 || code == 49 || code == 80 || code == 94 || code == 54 ||
                           code == 61 || code == 64 || code == 4 || code == 91.1))
                    return fail(codeName('G', code) + " is not supported");
                break;
            case 'M':
                if (code == 2 || code == 30) ends = true;
                break;
            case 'X': x = w.value; break;
            case 'Y': y = w.value; break;
            case 'Z': z = w.value; break;
            case 'I': i = w.value; break;
            case 'J': j = w.value; break;
            case 'R': r = w.value; break;
            case 'K': return fail("K: arcs outside the XY plane are not supported");
            case 'F': case 'S': case 'T': case 'N': case 'O': case 'P': break;  // feeds, speeds, tools, numbers, dwells
            default: return fail(std::string("unknown word \"") + w.letter + "\"");
            }
        }
        m.motion = motion;
        const bool arcWords = i || j || r;
        const bool moves = x || y || z || (arcWords && m.motion >= 2);
        if (moves) {
            if (m.motion < 0) return fail("a move before any G0, G1, G2 or G3");
            const auto target = [&](std::optional<double>& now, const std::optional<double>& given) -> bool {
                if (!given) return true;
                if (m.incremental) {
                    if (!now) return false;
                    now = *now + *given * m.unit;
                } else {
                    now = *given * m.unit;
                }
                return true;
            };
            const Machine before = m;
            if (!target(m.x, x) || !target(m.y, y) || !target(m.z, z))
                return fail("an incremental move before the position is known");
            const bool known = before.x && before.y && before.z;
            if (!known) {
                // Until every axis is set the tool's place is unknown: nothing is written, and the
                // first segment starts where the program has set all three.
                if (m.motion >= 2) return fail("an arc before the position is known");
                continue;
            }
            const Point3 start{*before.x, *before.y, *before.z};
            const Point3 end{*m.x, *m.y, *m.z};
            const int color = m.motion == 0 ? options.rapidColor : options.cutColor;
            if (run.points.empty() || run.color != color) {
                if (!run.points.empty()) strokes.push_back(run);
                run = Stroke{{start}, color};
            }
            if (m.motion <= 1) {
                run.points.push_back(end);
            } else {
                const bool clockwise = m.motion == 2;
                Point3 centre;
                if (r) {
                    if (i || j) return fail("an arc with both R and I / J");
                    const double radius = std::fabs(*r * m.unit);
                    const double dx = end.x - start.x, dy = end.y - start.y;
                    const double chord = std::hypot(dx, dy);
                    if (chord == 0 || chord > 2 * radius + 1e-9) return fail("an R arc whose ends do not fit its radius");
                    const double h = std::sqrt(std::max(0.0, radius * radius - chord * chord / 4));
                    // A negative R takes the long way round.
                    const double side = ((*r < 0) != clockwise) ? -1.0 : 1.0;
                    centre = {start.x + dx / 2 - side * h * dy / chord, start.y + dy / 2 + side * h * dx / chord, 0};
                } else {
                    if (!i && !j) return fail("an arc without I, J or R");
                    centre = {start.x + i.value_or(0) * m.unit, start.y + j.value_or(0) * m.unit, 0};
                }
                const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
                const double endRadius = std::hypot(end.x - centre.x, end.y - centre.y);
                if (std::fabs(radius - endRadius) > std::max(0.001, 0.001 * radius))
                    return fail("the arc's end is not on its circle");
                const double a0 = std::atan2(start.y - centre.y, start.x - centre.x);
                const double a1 = std::atan2(end.y - centre.y, end.x - centre.x);
                double sweep = a1 - a0;
                const double turn = 2 * std::numbers::pi;
                if (clockwise) {
                    while (sweep >= 0) sweep -= turn;  // equal ends make a full circle
                } else {
                    while (sweep <= 0) sweep += turn;
                }
                flattenEllipticalArc(centre, Affine{radius, 0, 0, radius, 0, 0}, a0, sweep, start.z, end.z,
                                     options.tolerance, run.points);
                run.points.back() = end;  // the programmed end, not its rounding on the circle
            }
        }
        if (ends) break;
    }
    if (!run.points.empty()) strokes.push_back(run);
    drawing.strokes.insert(drawing.strokes.end(), strokes.begin(), strokes.end());
    return true;
}

}  // namespace converter
