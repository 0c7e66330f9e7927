/*
 * Builds a map from source colors to line colors, rewrites the strokes with it, and puts pause
 * dots between strokes of different colors. colorAction reads the settings for one color, and
 * mapColors takes an empty answer under all settings as the sign that the color is harmless.
 * addPenChanges compares the colors as they stand and adds the pause color itself, so it belongs
 * after applyColorMap, which would otherwise look up the dots' color in the map too.
 */
#include "import/color_mapping.h"

#include <algorithm>

namespace converter {

namespace {

const char* const outputNames[4] = {"A", "B", "C", "D"};

// With no settings at all this is true for any color.
bool doesNothing(int color, const std::vector<JobSettings>& settings)
{
    return std::all_of(settings.begin(), settings.end(),
                       [color](const JobSettings& s) { return colorAction(color, s).empty(); });
}

}  // namespace

std::string colorAction(int color, const JobSettings& settings)
{
    // The pause is tested first, so a color that also switches an output is reported as pausing.
    if (color == settings.pauseColor) return "pauses the job";
    for (int line = 0; line < 4; ++line) {
        const char* change = color == settings.onColor[line] ? "on" : color == settings.offColor[line] ? "off" : nullptr;
        if (change == nullptr) continue;
        const std::string what = std::string(" output ") + outputNames[line] + " " + change;
        // This text is not empty either, so mapColors avoids the color even while outputs C and D
        // are disabled.
        if (line >= 2 && settings.auxCDEnabled != 1) return "would switch" + what + " if outputs C and D were enabled";
        return "switches" + what;
    }
    return "";
}

std::vector<int> colorsInOrder(const Drawing& drawing)
{
    std::vector<int> colors;
    for (const Stroke& stroke : drawing.strokes)
        if (std::find(colors.begin(), colors.end(), stroke.color) == colors.end()) colors.push_back(stroke.color);
    return colors;
}

bool mapColors(const std::vector<int>& sourceColors, const std::vector<ColorChoice>& byHand,
               const std::vector<JobSettings>& settings, std::vector<ColorChoice>& map, std::string& error,
               const std::vector<int>& reserved)
{
    const auto isReserved = [&reserved](int color) {
        return std::find(reserved.begin(), reserved.end(), color) != reserved.end();
    };
    map.clear();
    for (int color : sourceColors)
        if (color < lowestLineColor || color > highestLineColor) {
            error = "the drawing has a color " + std::to_string(color) + ", outside the line colors 1 to 255";
            return false;
        }
    std::vector<bool> taken(highestLineColor + 1, false);
    // Source colors are marked before the first choice, so a substitute cannot land on one that
    // comes later. With sources 1 and 2, where 1 switches an output and 2 and 3 do nothing, 1
    // becomes 3 and 2 stays 2.
    for (int color : sourceColors) taken[static_cast<std::size_t>(color)] = true;
    // Targets and reserved colors index the table directly, so they must already lie within 0 to
    // 255.
    for (const ColorChoice& choice : byHand) taken[static_cast<std::size_t>(choice.to)] = true;
    for (int color : reserved) taken[static_cast<std::size_t>(color)] = true;
    // Taken colors are not released, so the search goes on from here for the next color instead of
    // starting over.
    int next = lowestLineColor;
    for (int color : sourceColors) {
        const auto hand = std::find_if(byHand.begin(), byHand.end(), [color](const ColorChoice& c) { return c.from == color; });
        if (hand != byHand.end()) {
            if (isReserved(hand->to)) {
                error = "line color " + std::to_string(hand->to) + " is kept for the mill's travel or plunges; "
                        "give color " + std::to_string(color) + " another one";
                return false;
            }
            map.push_back(*hand);
            continue;
        }
        if (doesNothing(color, settings) && color != highestLineColor && !isReserved(color)) {
            map.push_back({color, color, false});
            continue;
        }
        while (next < highestLineColor && (taken[static_cast<std::size_t>(next)] || !doesNothing(next, settings))) ++next;
        if (next >= highestLineColor) {
            error = "the drawing has more colors than there are line colors that switch no output and do not pause; "
                    "join some with --color-map";
            return false;
        }
        taken[static_cast<std::size_t>(next)] = true;
        map.push_back({color, next, false});
    }
    return true;
}

void applyColorMap(Drawing& drawing, const std::vector<ColorChoice>& map)
{
    // A stroke is looked up once, by its old color, so a map that swaps 1 and 2 works.
    for (Stroke& stroke : drawing.strokes) {
        const auto choice =
            std::find_if(map.begin(), map.end(), [&stroke](const ColorChoice& c) { return c.from == stroke.color; });
        if (choice != map.end()) stroke.color = choice->to;
    }
}

std::size_t addPenChanges(Drawing& drawing, int pauseColor)
{
    std::vector<Stroke> strokes;
    std::size_t pauses = 0;
    for (Stroke& stroke : drawing.strokes) {
        if (stroke.points.empty()) continue;
        if (!strokes.empty() && strokes.back().color != stroke.color) {
            // The dot sits at the new stroke's first point, which must be read before the stroke
            // is moved away below. Strokes of colors 1, 1, 2, 1 get two pauses.
            strokes.push_back({{stroke.points.front()}, pauseColor});
            ++pauses;
        }
        strokes.push_back(std::move(stroke));
    }
    drawing.strokes = std::move(strokes);
    return pauses;
}

}  // namespace converter
