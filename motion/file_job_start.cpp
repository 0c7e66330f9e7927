/*
 * Prepares a file job in a fixed order: the file is opened and its error taken before any homing,
 * and the offsets and abort flag are cleared after it, so the job starts with neither.
 */
#include "motion/file_job_start.h"

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/step_generator.h"
#include "motion/homing.h"
#include "platform/cp437.h"
#include "screen/screen.h"

bool serveKeysWhileReading()
{
    // The key check's own result is dropped: the abort flag decides, so an abort noted earlier
    // also ends the reading.
    if (keyWaiting()) handOperatorKey();
    return plotJob.abortRequested;
}

bool startFileJob(TextFile& file, std::vector<char>& buffer, const std::string& name, const std::string& runTitle)
{
    buffer.assign(fileJobBufferBytes, 0);
    openForReading(file, name, buffer.data(), buffer.size());
    const int error = takeFileError();
    if (error != 0) {
        showTitleHeader();
        setCursor(1, 13);
        const char* why = error == fileErrorNotAFile ? ", is not a file or a DOS device" : ", not found";
        writeAtCursor("File: " + cp437FromUtf8(name) + why + ", press [Any-Key].");
        waitAnyKey();
        return false;
    }
    file.interrupted = serveKeysWhileReading;
    noteFileJob(true);

    // Settings 0 and 1 home first; 2 or more starts from where the axes stand.
    if (machineConfig.autoHomeUp < 2) homeAxes();

    showTitleHeader();
    setCursor(1, 13);
    writeAtCursor(runTitle + cp437FromUtf8(name) + ".");
    showRunHelp();

    // The position where the job starts is its home point; nothing adjusted yet, no abort.
    deriveConfigValues();
    clearAdjustOffsets();
    plotJob.plotRunning = true;
    plotJob.abortRequested = false;
    return true;
}
