/*
 * Checks step values against the range allowed for positions and holds a fault message on the
 * screen until a key is pressed.
 */
#include "motion/record_faults.h"

#include <cmath>

#include "screen/screen.h"

namespace {
// Two positions at opposite limits lie 2147483646 apart, one below the largest int32_t.
constexpr double stepLimit = 1073741823.0;
}

const char* const unreadableValue = "has an unreadable value";
const char* const beyondStepRange = "lies beyond the step range";

bool fitsInSteps(double steps)
{
    return std::fabs(steps) <= stepLimit;  // false for NaN too
}

void reportRecordFault(const std::string& reason, int64_t recordNumber)
{
    showStatus("Record " + std::to_string(recordNumber) + " of the file " + reason + ", press [Any-Key].");
    waitAnyKey();
    restoreScreen();
}
