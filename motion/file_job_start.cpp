#include "motion/file_job_start.h"

#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/homing.h"
#include "platform/cp437.h"
#include "screen/screen.h"

bool startFileJob(TextFile& file, std::vector<char>& buffer, const std::string& name, const std::string& runTitle)
{
    buffer.assign(fileJobBufferBytes, 0);
    openForReading(file, name, buffer.data(), buffer.size());
    if (takeFileError() != 0) {
        showTitleHeader();
        setCursor(1, 13);
        writeAtCursor("File: " + cp437FromUtf8(name) + ", not found, press [Any-Key].");
        waitAnyKey();
        return false;
    }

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
