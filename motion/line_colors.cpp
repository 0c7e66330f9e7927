#include "motion/line_colors.h"

#include <limits>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/step_generator.h"
#include "screen/screen.h"

int16_t roundLineColor(double field)
{
    const int32_t color = roundToSteps(field);
    if (color > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (color < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(color);
}

bool isPlottedColor(int16_t lineColor)
{
    return lineColor >= 1 && lineColor <= 255;
}

void setAuxLevelsForColor(int16_t color, uint8_t (&levels)[4])
{
    // Outputs C and D are switched only when they are wired as outputs; any value but 1 keeps
    // them on the switch pull-ups. With the C axis in use, A and B are its step and direction
    // lines: a color that switched them would turn the holder behind the count's back.
    const int outputs = machineConfig.auxCDEnabled == 1 ? 4 : 2;
    const int first = cAxisInUse() ? 2 : 0;
    for (int line = first; line < outputs; ++line) {
        const AuxLineSettings& settings = machineConfig.auxLines[line];
        if (settings.onColor == color)
            levels[line] = settings.defaultLevel == 0 ? 1 : 0;
        else if (settings.offColor == color)
            levels[line] = settings.defaultLevel;
    }
}

void applyLineColorActions() { setAuxLevelsForColor(plotJob.lineColor, portLatch.auxWanted); }

void pauseForColor()
{
    plotJob.pausePending = true;
    handOperatorKey();
    flushKeyboard();
}

