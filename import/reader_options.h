// What the converter's readers share: the user's choices about units, curves and what to take, and
// the rules by which a file that does not say its units is read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace converter {

// The unit taken where a file does not state its own: each format's rule, or the user's choice.
enum class UnitChoice { formatRule, millimetres, inches };

struct ReadOptions {
    double tolerance = 0.001;               // inches: the largest distance of a chord from its curve
    UnitChoice units = UnitChoice::formatRule;
    double pixelsPerInch = 0;               // SVG px an inch; 0: 96, or 90 for older Inkscape drawings
    std::size_t chordLimit = 5000000;       // chords all the curves of one drawing may make
    bool strict = false;                    // refuse codes and elements the reader would skip
    std::vector<std::string> layers;        // only these layers (by name or label, or "#rrggbb"); empty: all
};

// Inches in one unit of the choice, or fallback for the format's own rule.
double inchesPerUnit(UnitChoice units, double fallback);

// The name of the choice for a message: "millimetres", "inches".
std::string unitName(double inchesPerUnit);

// Said when the curves of a drawing would make more chords than the limit allows.
std::string chordLimitMessage(const ReadOptions& options);

// Warnings counted by kind, given as one line: "3 INSERT, 2 HATCH".
struct KindCounts {
    std::vector<std::pair<std::string, std::size_t>> counts;
    void add(const std::string& kind);
    std::size_t total() const;
    std::string text() const;
};

}  // namespace converter
