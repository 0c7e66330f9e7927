// Which line color each of the source's colors becomes. A line color also switches the relay
// outputs A to D on or off and can pause the job, as the settings say; by default the drawing gets
// only colors that do neither, and a pen change can be asked for before each new color.
#pragma once

#include <string>
#include <vector>

#include "import/drawing.h"
#include "import/settings_file.h"

namespace converter {

// What the color does besides choosing a feed delay, or "" when nothing: "switches output A on",
// "pauses the job", "would switch output C off if outputs C and D were enabled".
std::string colorAction(int color, const JobSettings& settings);

// One source color and the line color it becomes; byHand when the command line chose it.
struct ColorChoice {
    int from = 0;
    int to = 0;
    bool byHand = false;
};

// The colors of the drawing in order of first appearance.
std::vector<int> colorsInOrder(const Drawing& drawing);

// A choice for every color of sourceColors: the hand-made one if there is one; else the color
// itself when it does nothing in any of the settings, else the lowest color that does nothing in
// any of them, is no source color and is not taken yet (never 255, whose feed delay the tool
// moves take over). No source color keeps or gets a reserved one. False with a message when the
// safe colors run out or a hand-made choice is reserved.
bool mapColors(const std::vector<int>& sourceColors, const std::vector<ColorChoice>& byHand,
               const std::vector<JobSettings>& settings, std::vector<ColorChoice>& map, std::string& error,
               const std::vector<int>& reserved = {});

void applyColorMap(Drawing& drawing, const std::vector<ColorChoice>& map);

// Puts a dot of the pause color at the start of each stroke whose color differs from the stroke
// before it, so the job stops for a pen change there (not before the first). The number of
// pauses added.
std::size_t addPenChanges(Drawing& drawing, int pauseColor);

}  // namespace converter
