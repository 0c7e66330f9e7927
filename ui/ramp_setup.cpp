/*
 * Asks for the ramp mode, then only for the values that mode uses, and rebuilds the slope from the
 * answers. Mode 11 first goes through the nine slope points, and every mode but 0 also asks for
 * the short segment values. The answers go straight into machineConfig, so buildRampSlope has to
 * run last, and it does so in mode 0 too.
 */
#include "ui/ramp_setup.h"

#include <string>

#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "screen/screen.h"
#include "ui/setup_prompts.h"

namespace {

// The nine points of the operator's slope, each on a fresh screen; every point lies between its
// neighbours, so the steps never fall and the delays never rise.
void promptRampPoints()
{
    RampPoint* points = machineConfig.rampPoints;
    for (int i = 1; i <= 9; ++i) {
        RampPoint& point = points[i - 1];
        showTitleHeader();
        newLine();
        writeLine("Ramping slope point: " + formatNumber(i) + " of 9.");
        newLine();
        if (i == 1) {
            writeLine("(The first point's step count is always 0.)");
            point.steps = 0;
        } else {
            // The previous point's count is the lower bound: after 200 at point 2, point 3 is
            // asked with bounds 200 to 10000.
            promptWhole("Number of steps from end point of line segment................: ", point.steps,
                        points[i - 2].steps, 10000);
        }
        newLine();
        if (i == 9) {
            writeAtCursor("(The last point's delay is always 0, press [Return].) ");
            // A delay of 0 fits after whatever point 8 holds, since 0 is also the lower bound of
            // the earlier delays.
            point.delayUs = 0;
            waitAnyKey();
        } else {
            // The previous delay is the upper bound, so 800 at point 1 leaves 0 to 800 for point
            // 2. Point 1 has no neighbour before it and takes the full range.
            promptWhole("Delay in µs for the motors at this point on the ramp slope....: ", point.delayUs, 0,
                        i == 1 ? 65000000 : points[i - 2].delayUs);
            newLine();
        }
    }
}

}  // namespace

void setupRamping()
{
    MachineConfig& config = machineConfig;
    showTitleHeader();
    newLine();
    writeLine("Normaly no ramping is used with stepper motors.");
    writeLine("For servo motors the ramping should be used to slow the motors at end points.");
    newLine();
    writeLine("Set motor speed ramping mode code numbers:");
    writeLine("0       = OFF.");
    writeLine("1 to 10 = ON, 1=FAST to 10=SLOW");
    writeLine("11      = ON, with the values you enter for the ramp rate.");
    newLine();
    promptWhole("Set motor speed ramping mode to use, e.g. 0...................: ", config.rampMode, 0, 11);
    newLine();

    if (config.rampMode == 11) promptRampPoints();
    if (config.rampMode != 0) {
        showTitleHeader();
        newLine();
        promptWhole("Number of steps to define a \"short\" line segment, e.g. 100 ...: ", config.shortSegmentSteps, 1,
                    10000);
        newLine();
        promptWhole("Starting ramp delay in µs for \"short\" line segments e.g. 1000.: ",
                    config.shortSegmentStartDelayUs, 0, 65000000);
        newLine();
    }

    showStatus("Working: Making the ramp slope. ");
    buildRampSlope(config.rampMode);
    restoreScreen();
}
