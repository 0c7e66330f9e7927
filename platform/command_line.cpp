// Start-up of the platform and the command line parameters.
#include <errno.h>

#include <cstdio>
#include <vector>

#include "platform/backend.h"
#include "platform/batch_run.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> parameters;

}  // namespace

void platformStart(const PlatformStart& start)
{
    parameters = start.parameters;
    setPreviewName(start.preview);
    // A preview name alone is enough to ask for batch mode.
    consoleStart(start.batch || !start.preview.empty());
    portStart(start.programName);
}

std::string commandParameter(int position)
{
    // Positions count from 1. One outside the list gives an empty string, which a caller cannot
    // tell from a parameter that is itself empty.
    if (position < 1 || static_cast<std::size_t>(position) > parameters.size()) return {};
    return parameters[static_cast<std::size_t>(position) - 1];
}

void setCommandLine(const std::vector<std::string>& newParameters) { parameters = newParameters; }

void refuseToStart(const std::string& reason)
{
    // The terminal is restored before the message is printed, so that it appears on the normal
    // screen.
    consoleShutdown();
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason.c_str());
    endProgram(1);
}
