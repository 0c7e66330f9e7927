/*
 * Prints a preview of what step delays mean in inches per minute, then asks for the delays
 * themselves. The preview works from fixed sample delays and the machine's steps per inch, so it
 * does not depend on the delays already set. The prompts work on the shared machineConfig.
 */
#include "ui/feed_rate_table.h"

#include <string>

#include "config/machine_config.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"
#include "ui/setup_prompts.h"

namespace {

// Added to the delay, so that even a delay of 0 gives a finite rate.
constexpr int singleStepUs = 500;
constexpr int promptRow = 21;

void showPreview()
{
    const MachineConfig& c = machineConfig;
    writeLine(cp437FromUtf8("Approximate feed rates in Inches per Minute by motor step delay of µs per step:"));
    // Each label is both the printed text and the number: std::stoi skips the leading blanks,
    // which only align the column.
    for (const char* label : {"    0", " 1000", " 2000", " 4000", " 8000", "16000", "32000"}) {
        const int delayUs = std::stoi(label);
        writeLine(cp437FromUtf8(std::string(label) + " µs/step: x= " + feedRateFigure(delayUs, c.stepsPerInchX) +
                                " in/min, y= " + feedRateFigure(delayUs, c.stepsPerInchY) + " in/min, z= " +
                                feedRateFigure(delayUs, c.stepsPerInchZ) + " in/min"));
    }
    writeLine(cp437FromUtf8("FEED_INCHES_PER_MIN = ((1E6/(DELAY_µS+SINGLE_STEP_µS)/STEPS_PER_INCH)*60"));
    newLine();
}

}  // namespace

std::string feedRateFigure(int delayUs, double stepsPerInch)
{
    if (stepsPerInch == 0) {
        return figureWithoutScale;  // an axis without a scale has no feed rate
    }
    // 60000000 is the microseconds in a minute: at delay 0 and 2000 steps per inch, 60000000 /
    // (500 * 2000) gives 60 inches per minute.
    return formatNumber(60000000.0 / ((delayUs + singleStepUs) * stepsPerInch));
}

void showFeedRateTable()
{
    MachineConfig& c = machineConfig;
    showTitleHeader();
    showPreview();

    c.feedDelayUs[0] = 0;  // travel with the tool up is limited by the pulse widths alone
    setCursor(1, 16);
    writeLines({"You can enter any delay amount for any line color to control the feed rate.",
                "With 0 delay the pulse width factor limits the motor speed for each axis.",
                "With two or more axis moving at the same time the faster motor has its rate",
                "set to relate to the slower motors pulse width factor."});
    // Starts at 1 because entry 0 is the travel entry set above. The prompts share one row, so it
    // is cleared before each.
    for (int16_t color = 1; color <= 16; ++color) {
        setCursor(1, promptRow);
        clearToEndOfLine();
        promptWhole("µs/step for Do-Tool-Path with x y z axis file line color No. " + formatInteger(color) + ": ",
                    c.feedDelayUs[color], 0, longestDelayUs);
    }
    if (!program->threeAxis) {
        promptWhole("µs/step for z axis (tool) cw rotation, 0 µs to 65000000 µs ....: ", c.zToolDelayCwUs, 0,
                    longestDelayUs);
        promptWhole("µs/step for z axis (tool) ccw rotation, 0 µs to 65000000 µs ...: ", c.zToolDelayCcwUs, 0,
                    longestDelayUs);
    }
}
