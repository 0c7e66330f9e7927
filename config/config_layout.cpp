/*
 * Lays out the settings lines after the feed table as a list of pointers into the live
 * MachineConfig, one list per program, and formats reals for them. The reader stores through these
 * pointers and the writer prints through them, so an item's place in the list is its place in the
 * file. Adding, removing or moving an item shifts the meaning of the lines after it in files
 * already saved.
 */
#include "config/config_layout.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace {

// Five lines per output, 20 in all. The loop variable must stay a reference: the pointers have to
// reach config's own array, not a copy that ends with the loop pass.
void addAuxLines(std::vector<ConfigItem>& items, MachineConfig& config)
{
    for (AuxLineSettings& line : config.auxLines) {
        items.insert(items.end(), {&line.defaultLevel, &line.onColor, &line.offColor, &line.delayAfterHighUs,
                                   &line.delayAfterLowUs});
    }
}

void addRampPoints(std::vector<ConfigItem>& items, MachineConfig& config)
{
    for (RampPoint& point : config.rampPoints) items.insert(items.end(), {&point.steps, &point.delayUs});
}

// 22 lines before the aux settings, 20 for those, 21 more, 18 for the ramp points and one for the
// jog steps make 82; the 256 feed lines bring that to 338.
std::vector<ConfigItem> gravlinLayout(MachineConfig& c)
{
    // At a SectionCheck the reader stops if an error is pending, so fields of later sections keep
    // their defaults.
    std::vector<ConfigItem> items = {
        &c.zToolDelayCwUs, &c.zToolDelayCcwUs, &c.backlashX, &c.backlashY, &c.zToolTravel,
        &c.homePositionX, &c.homePositionY, &c.stepsPerInchX, &c.stepsPerInchY, &c.stepsPerInchZ,
        &c.plotScale, ReservedItem{}, ReservedItem{}, &c.pulseWidthFactorX, SectionCheck{},
        &c.pulseWidthFactorY, &c.pulseWidthFactorZ, &c.homeRotationX, &c.homeRotationY, &c.homeRotationZ,
        &c.autoHomeUp, &c.directionChangePauseUs, &c.parallelPort, SectionCheck{},
    };
    addAuxLines(items, c);
    items.insert(items.end(), {
        &c.auxCDEnabled, &c.zDirDefaultLevel, &c.manualZ, &c.lastFileName, &c.pauseColor,
        &c.cAxisStepsPerRev, &c.cAxisToleranceDeg, &c.cAxisPulseWidthFactor, &c.cAxisEnabled,
        &c.cAxisHomeSwitch, &c.pulsesPerStep, &c.cpuSpeedFactor, &c.rampMode, &c.testAxis,
        &c.startStopMultiplier, &c.startStopCycles, &c.stepsPerRevolution, &c.showCAngle,
        &c.shortSegmentSteps, &c.shortSegmentStartDelayUs, &c.shortSegmentStartIndex,
    });
    addRampPoints(items, c);
    items.insert(items.end(), {&c.lastJogSteps, SectionCheck{}});
    return items;
}

std::vector<ConfigItem> molvekLayout(MachineConfig& c)
{
    std::vector<ConfigItem> items = {
        &c.backlashX, &c.backlashY, &c.backlashZ, &c.homePositionX, &c.homePositionY, &c.homePositionZ,
        &c.stepsPerInchX, &c.stepsPerInchY, &c.stepsPerInchZ, &c.plotScale, ReservedItem{}, ReservedItem{},
        &c.pulseWidthFactorX, SectionCheck{},
        &c.pulseWidthFactorY, &c.pulseWidthFactorZ, &c.homeRotationX, &c.homeRotationY, &c.homeRotationZ,
        &c.autoHomeUp, &c.directionChangePauseUs, &c.parallelPort, SectionCheck{},
    };
    addAuxLines(items, c);
    items.insert(items.end(), {
        &c.auxCDEnabled, &c.zDirDefaultLevel, &c.lastFileName, &c.pauseColor, &c.pulsesPerStep,
        &c.cpuSpeedFactor, &c.rampMode, &c.testAxis, &c.startStopMultiplier, &c.startStopCycles,
        &c.stepsPerRevolution, &c.shortSegmentSteps, &c.shortSegmentStartDelayUs, &c.shortSegmentStartIndex,
    });
    addRampPoints(items, c);
    // MOLVEK reports no error in its last section.
    items.push_back(&c.lastJogSteps);
    return items;
}

}  // namespace

std::vector<ConfigItem> configLayout(MachineConfig& config, const ProgramIdentity& identity)
{
    return identity.threeAxis ? molvekLayout(config) : gravlinLayout(config);
}

std::string formatConfigReal(double value)
{
    // Beyond what two exponent digits hold the value saturates (or becomes 0), so the line keeps
    // its 17 characters and reads back as a number.
    constexpr double largest = 9.9999999999e99;
    if (std::isnan(value)) value = 0;
    value = std::clamp(value, -largest, largest);
    // to_chars, unlike printf, ignores the locale: the file always has a decimal point.
    char digits[32];
    // Precision 10 gives 16 characters with a two-digit exponent, the e at index 12: 1000 becomes
    // 1.0000000000e+03. After the clamp only tiny values such as 5E-120 need a third exponent
    // digit.
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::scientific, 10);
    std::string text(digits, end.ptr);
    if (text.size() != 16) return " 0.0000000000E+00";  // below 1E-99 after rounding
    text[12] = 'E';
    return (value < 0 && text != "0.0000000000E+00" ? "-" : " ") + text;
}
