// What keeps a conversion from harming anything on its way out: the output name must not be a
// device, a FIFO or the input itself, every number must be one the programs can step, and a signal
// during the write takes the unfinished file with it.
#pragma once

#include <string>

#include "import/drawing.h"

namespace converter {

// The largest coordinate, in inches, that each axis of the programs can reach.
struct StepReach {
    double x = 0;
    double y = 0;
    double z = 0;
    std::string why;  // how the reach follows from the settings, for the message
};

// Half the signed 32-bit range: the programs keep step positions within it so that the distance
// between any two still fits their arithmetic. A record beyond it stops the job.
constexpr double stepLimit = 1073741823.0;

// Whatever the settings, no coordinate beyond a billion inches is written (an axis of scale 0
// never steps, but its numbers stay short).
constexpr double largestInches = 1e9;

// The reach at a scale of steps per inch times the plot scale for each axis (0 never steps).
StepReach reachAtScale(double scaleX, double scaleY, double scaleZ, const std::string& why);

// The first point of the drawing that is not finite or lies beyond the reach, named in error.
bool checkSteppable(const Drawing& drawing, const StepReach& reach, std::string& error);

// The output's name may be written: not a device, FIFO, socket or directory, not the input (also
// through links), and a link to a regular file is followed, so the file it names is replaced and
// the link kept. The name to write goes into target.
bool checkOutputName(const std::string& input, const std::string& output, std::string& target,
                     std::string& error);

// Creates "path.partial-XXXXXX" for writing (the name goes into temporary); until it is renamed or
// removed, a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes it before the program
// ends. -1 with errno set when it cannot be made.
int createPartialFile(const std::string& path, std::string& temporary);

// Renames the partial file into place, or removes it; either way a signal no longer touches it.
bool renamePartialFile(const std::string& temporary, const std::string& path);
void removePartialFile(const std::string& temporary);

}  // namespace converter
