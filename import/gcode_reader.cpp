/*
 * Turns the text of a G-code program into strokes in inches by running it on a small model of the
 * machine. For a flat drawing a first pass notes which tool switches the program uses. The main
 * pass then splits a line into words, applies its modes and switches and last carries out its
 * move, so a mode also governs coordinates written before it on the same line. Machine state
 * carries over from line to line, and moves extend a current run that is closed when the tool
 * lifts or the color changes. Strokes reach the drawing after the whole pass has succeeded.
 */
#include "import/gcode_reader.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "import/curve_flattening.h"

namespace converter {

namespace {

// The letter is stored in upper case and the value as written, still in program units: "g01"
// becomes G with 1. Scaling waits until the whole line is read, because a G20 or G21 may follow
// the coordinates.
struct Word {
    char letter;
    double value;
};

using Position = std::array<std::optional<double>, 3>;  // X, Y, Z in inches; unknown until set

// The modal state that outlives a line. Positions are kept in inches with any G92 offset already
// applied, so a later change of units or offset leaves the stored place valid.
struct Machine {
    Position at;                            // in the drawing's frame (program zero before any G92)
    std::array<double, 3> offset{};         // G92: the drawing's frame minus the program's
    std::array<double, 3> suspended{};      // the offset G92.2 put aside
    std::optional<std::array<double, 3>> home;  // set by G28.1
    // Highest Z reached at the end of a move, in the drawing's frame. It serves as the Z of home
    // for G28 while G28.1 has set none.
    std::optional<double> highestZ;
    int motion = -1;                        // 0 to 3, or -1 before the first motion word
    bool incremental = false;
    bool absoluteCentres = false;           // G90.1
    double unit = 1.0;                      // inches per program unit
    bool unitStated = false;
    // Set at the first line with coordinates, so the question of units is settled, and warned
    // about, once.
    bool unitDecided = false;
    int workOffset = 0;                     // 54 to 59 once chosen
    bool switchOn = false;                  // M3 / M4 until M5
    std::optional<double> speed;            // the last S
    bool penLowered = false;                // M300 S below 40
};

// What the program uses to put its tool down, found before it is run, so that moves before the
// first switch are judged by it.
struct ToolSignals {
    bool spindle = false;  // M3, M4, M5
    bool servo = false;    // M300
};

// Tells the lines without words apart: a system line is counted as skipped, or refused in strict
// mode, while a marker passes silently.
enum class LineForm { words, marker, system };

std::string parametersNotRead(char c)
{
    return std::string("\"") + c + "\": parameters and expressions are not read, only plain words";
}

// The words of one line without its comments, or a reason why the line cannot be read. A line of
// "%" (a program marker, maybe with text) and a controller's "$" command carry no words.
bool splitWords(const std::string& line, std::vector<Word>& words, LineForm& form, std::string& reason)
{
    std::size_t i = line.find_first_not_of(" \t\f\v");
    form = LineForm::words;
    if (i == std::string::npos) return true;
    if (line[i] == '%') {
        form = LineForm::marker;
        return true;
    }
    if (line[i] == '$') {
        form = LineForm::system;
        return true;
    }
    if (line[i] == '/') ++i;  // block delete, not switched on: the line is run
    while (i < line.size()) {
        const char c = line[i];
        // In "N10 G1 X5*71" the words end at X5; the 71 is not read as a value.
        if (c == ';' || c == '*') break;  // a comment, or the checksum of a printer's line
        if (c == '(') {
            // A comment ends at the first ")", so comments do not nest, and it must close on the
            // line where it opened.
            const std::size_t close = line.find(')', i);
            if (close == std::string::npos) {
                reason = "comment without \")\"";
                return false;
            }
            i = close + 1;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' || c == '[') {
            reason = parametersNotRead(c);
            return false;
        }
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            reason = std::string("unexpected \"") + c + "\"";
            return false;
        }
        ++i;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        // An exponent is not part of a number: "X1e3" gives X1 and then a word E3. Signs are
        // accepted in any place here and sorted out by the check below.
        while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.' ||
                                   line[i] == '-' || line[i] == '+'))
            ++i;
        const std::string digits = line.substr(start, i - start);
        char* end = nullptr;
        // Cleared first because strtod sets errno on a range error but leaves it alone on success,
        // so an old ERANGE would look like a new one.
        errno = 0;
        const double value = std::strtod(digits.c_str(), &end);
        if (digits.empty() && i < line.size() && (line[i] == '#' || line[i] == '[')) {
            reason = parametersNotRead(line[i]);
            return false;
        }
        // strtod must use up all the characters collected. "X1-2" collects "1-2", strtod stops
        // after the 1, and the word is refused rather than read as X1.
        if (digits.empty() || end != digits.c_str() + digits.size()) {
            reason = std::string("no number after \"") + c + "\"";
            return false;
        }
        // ERANGE is also raised for numbers too small to represent. Those come back close to zero
        // and are accepted, while an overflow comes back huge and is refused.
        if (errno == ERANGE && std::fabs(value) > 1) {
            reason = std::string("the number after \"") + c + "\" is too large for any drawing";
            return false;
        }
        // An o-word ("o101 while", "o100 sub") is the controller's own language, not a program number.
        const std::size_t next = line.find_first_not_of(" \t", i);
        if ((c == 'O' || c == 'o') && next != std::string::npos && std::isalpha(static_cast<unsigned char>(line[next]))) {
            reason = "o-word subroutines, loops and conditions are not read, only plain words";
            return false;
        }
        words.push_back({static_cast<char>(std::toupper(static_cast<unsigned char>(c))), value});
    }
    return true;
}

std::string codeName(char letter, double value)
{
    // %g drops trailing zeros, so 54 gives "G54" and 92.1 gives "G92.1".
    char text[32];
    std::snprintf(text, sizeof text, "%c%g", letter, value);
    return text;
}

// A controller command's name for the count: "$H", "$32".
std::string systemCommandName(const std::string& line)
{
    std::string name = "$";
    // The line must contain a "$". The name stops at the first character that is not a letter or
    // digit, or at 8 characters with the "$", so "$32=1" and "$32=0" are counted as the same kind.
    std::size_t i = line.find('$') + 1;
    while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i])) && name.size() < 8) name += line[i++];
    return name;
}

// Calls visit(lineNumber, line) for each line; lines end with LF, CR LF or CR alone. Stops when
// visit returns false.
template <class Visit>
void forEachLine(const std::string& text, Visit visit)
{
    std::size_t lineNumber = 0;
    std::size_t from = 0;
    // The test includes from == text.size(), so text after the last line end is visited even when
    // it is empty. The step past the end then ends the loop.
    while (from <= text.size()) {
        std::size_t to = text.find_first_of("\r\n", from);
        if (to == std::string::npos) to = text.size();
        // CR LF is stepped over as a pair; otherwise it would count as two lines and the line
        // numbers in messages would be wrong. At the end of the text compare sees an empty piece,
        // which differs from CR LF.
        const std::size_t next = text.compare(to, 2, "\r\n") == 0 ? to + 2 : to + 1;
        if (!visit(++lineNumber, text.substr(from, to - from))) return;
        from = next;
    }
}

ToolSignals surveySignals(const std::string& text)
{
    ToolSignals signals;
    forEachLine(text, [&](std::size_t, const std::string& line) {
        std::vector<Word> words;
        LineForm form;
        std::string reason;
        // The result is ignored on purpose of this pass: words found before an unreadable spot
        // still count, and reporting the error is left to the main pass when it reaches the line.
        splitWords(line, words, form, reason);
        for (const Word& w : words) {
            if (w.letter != 'M') continue;
            if (w.value == 3 || w.value == 4 || w.value == 5) signals.spindle = true;
            if (w.value == 300) signals.servo = true;
        }
        return true;
    });
    return signals;
}

// G codes that change nothing of the path: the XY plane, compensation, length offsets and canned
// cycles off, path blending, feed and spindle modes, the canned cycles' return, polar off, dwells.
bool changesNothing(double g)
{
    // Exact comparison of doubles works here because the text "61.1" and the literal 61.1 convert
    // to the same nearest value.
    for (double code : {4.0, 17.0, 40.0, 49.0, 61.0, 61.1, 64.0, 80.0, 93.0, 94.0, 95.0, 96.0, 97.0, 98.0, 99.0, 15.0})
        if (g == code) return true;
    return false;
}

}  // namespace

// On false, error holds the reason and the drawing is untouched, though warnings may already have
// gained entries. On true, strokes are added behind those the drawing already has.
bool readGcode(const std::string& text, const std::string& name, const ReadOptions& read,
               const GcodeOptions& options, Drawing& drawing, std::vector<std::string>& warnings,
               std::string& error)
{
    // The signals matter to flat drawings, where a tool that is up leaves no line. In 3D both stay
    // false and rapid moves are drawn in their own color instead.
    const ToolSignals signals = options.flat ? surveySignals(text) : ToolSignals{};
    Machine m;
    m.unit = inchesPerUnit(read.units, 1 / 25.4);
    ChordBudget budget{read.chordLimit};
    KindCounts skipped;
    std::size_t firstSkippedLine = 0;
    Stroke run;
    std::vector<Stroke> strokes;
    bool zEverSet = false;
    // The visitor returns false both at a normal program end and on an error, so this flag tells
    // the two apart after the loop.
    bool ok = true;
    // A flat drawing needs just X and Y to place the tool; a 3D one also waits for Z.
    const std::size_t knownAxes = options.flat ? 2 : 3;

    // Each signal the program uses must agree that the tool is down, and so must Z if it is known.
    // M3 without any S counts as on, while S0 counts as off until a later S, with no new M3
    // needed. With --z-down at 0, Z0 is down and Z0.1 is up.
    const auto toolDown = [&] {
        if (signals.spindle && !(m.switchOn && m.speed.value_or(1) != 0)) return false;
        if (signals.servo && !m.penLowered) return false;
        return !m.at[2] || *m.at[2] <= options.zDown;
    };
    const auto known = [&](const Position& p) {
        for (std::size_t a = 0; a < knownAxes; ++a)
            if (!p[a]) return false;
        return true;
    };
    const auto pointOf = [&](const Position& p) {
        return Point3{*p[0], *p[1], options.flat ? 0 : *p[2]};
    };
    // A run with a single point is kept too, so lowering and lifting the tool on the spot leaves a
    // one-point stroke.
    const auto finishRun = [&] {
        if (!run.points.empty()) strokes.push_back(std::move(run));
        run = Stroke{};
    };

    forEachLine(text, [&](std::size_t lineNumber, const std::string& line) {
        // Returns false so that callers can write "return fail(...)" and stop the line loop in one
        // step.
        const auto fail = [&](const std::string& reason) {
            error = name + ": line " + std::to_string(lineNumber) + ": " + reason;
            ok = false;
            return false;
        };
        // Returns true when the code was merely counted, so a caller has to stop only when this
        // gives false.
        const auto skip = [&](const std::string& kind) {
            if (read.strict) return fail(kind + " is not known to change nothing of the path (--strict refuses it)");
            if (firstSkippedLine == 0) firstSkippedLine = lineNumber;
            skipped.add(kind);
            return true;
        };

        std::vector<Word> words;
        LineForm form;
        std::string reason;
        if (!splitWords(line, words, form, reason)) return fail(reason);
        if (form == LineForm::system) return skip(systemCommandName(line));

        std::optional<double> x, y, z, i, j, k, r, s;
        bool ends = false;
        double nonModal = 0;  // 28, 28.1, 92, 92.1, 92.2, 92.3 or none
        // A working copy, stored back after the whole line is read. Without a G0 to G3 on the
        // line, the last motion stays in force and bare coordinates repeat it.
        int motion = m.motion;
        std::optional<double> switchTo;  // 3, 4, 5 or 300
        for (const Word& w : words) {
            const double code = w.value;
            switch (w.letter) {
            case 'G':
                if (code == 0 || code == 1 || code == 2 || code == 3) motion = static_cast<int>(code);
                else if (code == 20 || code == 21) {
                    // With G21, X25.4 becomes 25.4 / 25.4 = 1 inch. This replaces the units chosen
                    // by the caller.
                    m.unit = code == 20 ? 1.0 : 1 / 25.4;
                    m.unitStated = true;
                } else if (code == 90) m.incremental = false;
                else if (code == 91) m.incremental = true;
                else if (code == 90.1) m.absoluteCentres = true;
                else if (code == 91.1) m.absoluteCentres = false;
                else if (code == 28 || code == 28.1 || code == 92 || code == 92.1 || code == 92.2 || code == 92.3)
                    nonModal = code;
                else if (code >= 54 && code <= 59 && code == std::floor(code)) {
                    // The first work offset chosen is taken as the drawing's own zero. Repeating
                    // G54 is harmless, but G55 after G54 is refused, because the distance between
                    // the two is set in the controller.
                    if (m.workOffset != 0 && m.workOffset != static_cast<int>(code))
                        return fail(codeName('G', code) + " after G" + std::to_string(m.workOffset) +
                                    " would move the drawing by offsets the program does not give");
                    m.workOffset = static_cast<int>(code);
                } else if (!changesNothing(code))
                    return fail(codeName('G', code) + " is not supported");
                break;
            case 'M':
                // The end takes effect after the line's own move has been run.
                if (code == 2 || code == 30) ends = true;
                else if (code == 3 || code == 4 || code == 5 || code == 300) switchTo = code;
                else if (!(code == 7 || code == 8 || code == 9) && !skip(codeName('M', code))) return false;
                break;
            case 'X': x = w.value; break;
            case 'Y': y = w.value; break;
            case 'Z': z = w.value; break;
            case 'I': i = w.value; break;
            case 'J': j = w.value; break;
            case 'K': k = w.value; break;
            case 'R': r = w.value; break;
            case 'S': s = w.value; break;
            case 'F': case 'T': case 'N': case 'O': case 'P': break;  // feeds, tools, numbers, dwells
            case 'A': case 'B': case 'C': case 'U': case 'V': case 'W':
                return fail(std::string("\"") + w.letter + "\" moves an axis the drawing does not have");
            default:
                if (!skip(std::string("word ") + w.letter)) return false;
            }
        }
        // Runs after all words of the line are read, so a G20 on the same line as the first
        // coordinate still counts as stated.
        if (!m.unitDecided && (x || y || z || i || j || r || nonModal == 92)) {
            m.unitDecided = true;
            if (!m.unitStated && read.units == UnitChoice::formatRule)
                warnings.push_back(name + ": no G20 or G21 before the first coordinate: read in millimetres, as "
                                   "controllers start (--units in reads inches)");
            else if (m.unitStated && read.units != UnitChoice::formatRule)
                warnings.push_back(name + ": the program states its units; --units is not used (--scale resizes)");
        }
        // Speed and switch are updated before the move, so "M3 S500 G1 X1" draws that whole move.
        if (s) m.speed = *s;
        if (switchTo) {
            // M300 looks at the S on its own line; without one the pen counts as raised. S30
            // lowers it, S50 raises it.
            if (*switchTo == 300) m.penLowered = s && *s < 40;
            else m.switchOn = *switchTo != 5;
        }
        m.motion = motion;

        // Absolute coordinates go from program units to inches and then into the drawing's frame.
        // With a G92 offset of 2 inches and G20, X1 lands at 3.
        const auto value = [&](std::size_t axis, double given) {
            return given * m.unit + m.offset[axis];
        };
        // Moves the tool to target: drawn, travelled or cut at the rapid color as the reading says.
        const auto moveTo = [&](const Position& target, int kind, const Point3* centre) {
            // Finite words can still overflow once scaled and added to an offset or to earlier
            // increments, so the check is made on the result.
            for (const auto& v : target)
                if (v && !std::isfinite(*v)) return fail("the move goes beyond the numbers a drawing can hold");
            const Position before = m.at;
            // Must be taken before m.at changes, since toolDown looks at the current Z. The line's
            // switch words are already in force for both readings.
            const bool wasDown = toolDown();
            m.at = target;
            if (m.at[2]) {
                zEverSet = true;
                m.highestZ = std::max(m.highestZ.value_or(*m.at[2]), *m.at[2]);
            }
            if (!known(before) || !known(m.at)) {
                // Until the axes are set the tool's place is unknown: nothing is written, and the
                // first segment starts where the program has set them all.
                if (centre) return fail("an arc before the position is known");
                return true;
            }
            const Point3 start = pointOf(before), end = pointOf(m.at);
            if (options.flat) {
                // The tool has to be down at both ends, so a plunge or a lift draws nothing even
                // if it also moves in X and Y.
                const bool drawn = kind != 0 && wasDown && toolDown();
                if (!drawn) {
                    finishRun();
                    if (kind != 0 && toolDown()) run = Stroke{{end}, options.cutColor};  // lowered here
                    return true;
                }
                // A stroke continues as long as it ended exactly where this move starts. The
                // comparison can be exact because both points come from the same stored position.
                if (run.points.empty() || run.points.back().x != start.x || run.points.back().y != start.y) {
                    finishRun();
                    run = Stroke{{start}, options.cutColor};
                }
            } else {
                const int color = kind == 0 ? options.rapidColor : options.cutColor;
                // On a change of color the new run begins at the point where the old one ended, so
                // the strokes meet without a gap.
                if (run.points.empty() || run.color != color) {
                    finishRun();
                    run = Stroke{{start}, color};
                }
            }
            if (!centre) {
                run.points.push_back(end);
                return true;
            }
            const double radius = std::hypot(start.x - centre->x, start.y - centre->y);
            const double endRadius = std::hypot(end.x - centre->x, end.y - centre->y);
            // The radii at start and end may differ by 0.001 inch or a thousandth of the radius,
            // whichever is larger: 0.001 at radius 0.5, 0.005 at radius 5. The negated test also
            // refuses a NaN.
            if (!(std::fabs(radius - endRadius) <= std::max(0.001, 0.001 * radius)))
                return fail("the arc's end is not on its circle");
            const double a0 = std::atan2(start.y - centre->y, start.x - centre->x);
            const double a1 = std::atan2(end.y - centre->y, end.x - centre->x);
            // Clockwise from a0 to a1 is the counterclockwise way from a1 to a0 with its sign
            // turned. From 90 to 0 degrees, G2 sweeps -90 and G3 sweeps 270.
            const double sweep = kind == 2 ? -counterclockwiseSweep(a1, a0) : counterclockwiseSweep(a0, a1);
            flattenEllipticalArc(*centre, Affine{radius, 0, 0, radius, 0, 0}, a0, sweep, start.z, end.z,
                                 read.tolerance, budget, run.points);
            if (budget.exceeded) return fail(chordLimitMessage(read));
            // Keeps the run joined to the stored position; rounding here would make the next flat
            // move start a new stroke.
            run.points.back() = end;  // the programmed end, not its rounding on the circle
            return true;
        };
        // The point the axis words name, in the distance mode in force.
        const auto targetOf = [&](Position target) -> std::optional<Position> {
            const std::optional<double>* given[3] = {&x, &y, &z};
            for (std::size_t a = 0; a < 3; ++a) {
                if (!*given[a]) continue;
                if (!m.incremental) {
                    target[a] = value(a, **given[a]);
                } else {
                    if (!target[a]) return std::nullopt;
                    // No G92 offset is added, because the position being added to already contains
                    // it.
                    target[a] = *target[a] + **given[a] * m.unit;
                }
            }
            return target;
        };

        // The codes in this chain use up the line's axis words, so X, Y and Z here do not also
        // cause a G0 to G3 move.
        if (nonModal == 92) {
            const std::optional<double>* given[3] = {&x, &y, &z};
            for (std::size_t a = 0; a < 3; ++a) {
                if (!*given[a]) continue;
                const double named = **given[a] * m.unit;
                // The tool stays put and the program's frame shifts under it. At 2 inches, "G92
                // X0" makes the offset 2 - 0 = 2, and X1 then means 3.
                if (m.at[a]) m.offset[a] = *m.at[a] - named;
                else m.at[a] = named + m.offset[a];
            }
        } else if (nonModal == 92.1 || nonModal == 92.2) {
            // G92.1 also clears what was put aside, so a G92.3 after it restores zero offsets.
            m.suspended = nonModal == 92.2 ? m.offset : std::array<double, 3>{};
            m.offset = {};
        } else if (nonModal == 92.3) {
            m.offset = m.suspended;
        } else if (nonModal == 28.1) {
            if (!known(m.at)) return fail("G28.1 before the position is known");
            // Z can be unknown here in a flat drawing, where X and Y suffice, and is then stored
            // as 0.
            m.home = std::array<double, 3>{*m.at[0], *m.at[1], m.at[2].value_or(0)};
        } else if (nonModal == 28) {
            // Through the point the words name to the home point, both at rapid: X0 Y0 of the
            // program before offsets, and Z at the highest point the program has reached (the top
            // of Z, where a machine's home lies), unless G28.1 set it.
            const std::optional<Position> via = targetOf(m.at);
            // In "G91 G28 Z0" the increment is zero, so the intermediate point is the current
            // place and Z alone goes home.
            if (!via) return fail("an incremental move before the position is known");
            if (!moveTo(*via, 0, nullptr)) return false;
            const bool all = !x && !y && !z;
            Position home = m.at;
            const std::array<std::optional<double>, 3> homePoint =
                m.home ? std::array<std::optional<double>, 3>{(*m.home)[0], (*m.home)[1], (*m.home)[2]}
                       : std::array<std::optional<double>, 3>{0.0, 0.0, m.highestZ};
            const bool named[3] = {all || x.has_value(), all || y.has_value(), all || z.has_value()};
            // A line that names no axis sends all three home. If no Z has been reached there is no
            // home Z, and that axis stays unknown.
            for (std::size_t a = 0; a < 3; ++a)
                if (named[a] && homePoint[a]) home[a] = homePoint[a];
            if (!moveTo(home, 0, nullptr)) return false;
        } else {
            const bool arcWords = i || j || r;
            // An arc may name just its centre, as full circles do; its target is then the current
            // place. With G0 or G1 in force, I, J and R alone cause no move.
            if (x || y || z || (arcWords && m.motion >= 2)) {
                if (m.motion < 0) return fail("a move before any G0, G1, G2 or G3");
                const std::optional<Position> target = targetOf(m.at);
                if (!target) return fail("an incremental move before the position is known");
                if (m.motion <= 1) {
                    if (!moveTo(*target, m.motion, nullptr)) return false;
                } else {
                    if (k) return fail("K: arcs outside the XY plane are not supported");
                    if (!known(m.at) || !known(*target)) return fail("an arc before the position is known");
                    const Point3 start = pointOf(m.at), end = pointOf(*target);
                    Point3 centre;
                    const bool clockwise = m.motion == 2;
                    if (r) {
                        if (i || j) return fail("an arc with both R and I / J");
                        const double radius = std::fabs(*r * m.unit);
                        const double dx = end.x - start.x, dy = end.y - start.y;
                        const double chord = std::hypot(dx, dy);
                        // With equal ends, R fits endless circles, so that is refused. The small
                        // margin lets a half circle through when rounding makes its chord slightly
                        // longer than the diameter.
                        if (chord == 0 || !(chord <= 2 * radius + 1e-9))
                            return fail("an R arc whose ends do not fit its radius");
                        // Distance from the middle of the chord to the centre. Within the margin
                        // above the difference can fall just below zero, which the max turns into
                        // 0 before the root.
                        const double h = std::sqrt(std::max(0.0, radius * radius - chord * chord / 4));
                        // A negative R takes the long way round.
                        const double side = ((*r < 0) != clockwise) ? -1.0 : 1.0;
                        // Steps from the chord's middle at right angles to it. From (0,0) to (6,0)
                        // with R5, h is sqrt(25 - 9) = 4: G2 puts the centre at (3,-4), G3 at
                        // (3,4), and G2 with R-5 also at (3,4).
                        centre = {start.x + dx / 2 - side * h * dy / chord, start.y + dy / 2 + side * h * dx / chord, 0};
                    } else if (m.absoluteCentres) {
                        // Centres given under G90.1 are program coordinates and so take the G92
                        // offset; one left out falls back to the start's coordinate.
                        centre = {i ? value(0, *i) : start.x, j ? value(1, *j) : start.y, 0};
                    } else {
                        if (!i && !j) return fail("an arc without I, J or R");
                        centre = {start.x + i.value_or(0) * m.unit, start.y + j.value_or(0) * m.unit, 0};
                    }
                    if (!moveTo(*target, m.motion, &centre)) return false;
                }
            }
        }
        return !ends;
    });
    if (!ok) return false;
    // The last run is still open when the program ends and would be lost without this.
    finishRun();
    if (skipped.total() > 0)
        warnings.push_back(name + ": " + std::to_string(skipped.total()) +
                           " codes that do not change the path skipped, the first on line " +
                           std::to_string(firstSkippedLine) + ": " + skipped.text() + " (--strict refuses them)");
    // The message depends on the cause, since the remedies differ: Z missing in 3D, a tool that is
    // not down in a flat drawing, or no move from a known place.
    if (strokes.empty()) {
        if (!options.flat && !zEverSet)
            error = name + ": nothing to draw: the program never sets Z, so the tool's place is never known "
                           "(--for gravlin reads it as a drawing in X and Y)";
        else if (options.flat)
            error = name + ": nothing to draw: the tool is never down while it moves (down: switched on by M3 or "
                           "M4, M300 S below 40, Z at or below --z-down)";
        else
            error = name + ": nothing to draw: no move after the tool's place is known";
        return false;
    }
    drawing.strokes.insert(drawing.strokes.end(), strokes.begin(), strokes.end());
    return true;
}

}  // namespace converter
