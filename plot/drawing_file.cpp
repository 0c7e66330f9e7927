#include "plot/drawing_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/machine_config.h"
#include "machine/port_signals.h"
#include "motion/homing.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "plot/operator_keys.h"
#include "plot/plot_job_state.h"
#include "plot/segment_moves.h"
#include "ui/main_menu.h"
#include "ui/screen.h"

namespace {

constexpr std::size_t readBufferBytes = 65000;

// Step positions are kept within half the signed 32-bit range, so that the distance between any
// two of them still fits the motion arithmetic.
constexpr double stepLimit = 1073741823.0;

bool fitsInSteps(double steps)
{
    return std::fabs(steps) <= stepLimit;  // false for NaN too
}

struct DrawingRecord {
    double field[10];
};

DrawingRecord readRecord(TextFile& file)
{
    DrawingRecord record{};
    for (double& value : record.field) value = readReal(file);
    skipToNextLine(file);
    return record;
}

}  // namespace

void plotDrawingFile(const std::string& name)
{
    if (isBlankName(name)) return;

    std::vector<char> buffer(readBufferBytes);
    TextFile file;
    openForReading(file, name, buffer.data(), buffer.size());
    if (takeFileError() != 0) {
        showTitleHeader();
        setCursor(1, 13);
        writeAtCursor("File: " + cp437FromUtf8(name) + ", not found, press [Any-Key].");
        waitAnyKey();
        return;
    }

    if (machineConfig.autoHomeUp < 2) homeAxes();

    showTitleHeader();
    setCursor(1, 13);
    writeAtCursor("Now Plotting KARVELIN ASCII file: " + cp437FromUtf8(name) + ".");
    showRunHelp();
    skipToNextLine(file);

    const double kX = machineConfig.plotScale * machineConfig.stepsPerInchX;
    const double kY = machineConfig.plotScale * machineConfig.stepsPerInchY;
    deriveConfigValues();
    clearAdjustOffsets();
    plotJob.plotRunning = true;
    plotJob.abortRequested = false;

    bool endOfDrawing = false;
    for (long recordNumber = 1; !endOfDrawing; ++recordNumber) {
        const DrawingRecord r = readRecord(file);
        plotJob.rawSegment = {r.field[0], -r.field[1], r.field[3], -r.field[4]};
        plotJob.lineColor = roundLineColor(r.field[6]);
        const double startX = r.field[0] * kX, startY = -r.field[1] * kY;
        const double endX = r.field[3] * kX, endY = -r.field[4] * kY;
        bool outOfRange = false;
        if (isPlottedColor(plotJob.lineColor)) {
            // A record beyond the reach of the step counters ends the job before it moves anything,
            // and the operator learns which one before the tool goes home.
            outOfRange = !fitsInSteps(startX) || !fitsInSteps(startY) || !fitsInSteps(endX) || !fitsInSteps(endY);
            if (outOfRange) {
                showStatus("Error: record " + std::to_string(recordNumber) +
                           " lies beyond the step range, press [Any-Key].");
                waitAnyKey();
                restoreScreen();
            } else {
                plotSegment(roundToSteps(startX), roundToSteps(startY), roundToSteps(endX), roundToSteps(endY));
            }
        }
        endOfDrawing = outOfRange || atEndOfFile(file) || r.field[6] == 0.0 || plotJob.abortRequested;
    }

    // A number that did not read leaves an error pending, which would stop the close.
    takeFileError();
    closeFile(file);
    clearLineColors();
    returnToHome();
    resetOutputs();
    plotJob.plotRunning = false;
}
