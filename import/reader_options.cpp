/*
 * Turns unit choices into inches and puts units, the chord limit and warning counts into words for
 * messages. unitName takes the factor rather than the choice, so a format's own fallback can be
 * named as well.
 */
#include "import/reader_options.h"

#include <cstdio>

namespace converter {

double inchesPerUnit(UnitChoice units, double fallback)
{
    switch (units) {
    case UnitChoice::millimetres: return 1 / 25.4;
    case UnitChoice::inches: return 1;
    case UnitChoice::formatRule: break;
    }
    return fallback;
}

std::string unitName(double inchesPerUnit)
{
    if (inchesPerUnit == 1) return "inches";
    // Exact comparison works because inchesPerUnit computes the same expression; other factors are
    // printed as numbers.
    if (inchesPerUnit == 1 / 25.4) return "millimetres";
    char text[48];
    std::snprintf(text, sizeof text, "units of %g in", inchesPerUnit);
    return text;
}

std::string chordLimitMessage(const ReadOptions& options)
{
    char tolerance[32];
    std::snprintf(tolerance, sizeof tolerance, "%g", options.tolerance);
    return "its curves need more than " + std::to_string(options.chordLimit) + " chords at a tolerance of " +
           tolerance + " in (--max-chords raises the limit; a larger --tolerance needs fewer)";
}

// A linear search keeps the kinds in order of first appearance: INSERT, HATCH, INSERT gives "2
// INSERT, 1 HATCH" in text().
void KindCounts::add(const std::string& kind)
{
    for (auto& [name, count] : counts)
        if (name == kind) {
            ++count;
            return;
        }
    counts.emplace_back(kind, 1);
}

std::size_t KindCounts::total() const
{
    std::size_t sum = 0;
    for (const auto& entry : counts) sum += entry.second;
    return sum;
}

std::string KindCounts::text() const
{
    std::string out;
    for (const auto& [name, count] : counts) {
        if (!out.empty()) out += ", ";
        out += std::to_string(count) + " " + name;
    }
    return out;
}

}  // namespace converter
