// Start-up of the platform and the command line parameters.
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> parameters;

}  // namespace

void platformStart(const char* programName, int argc, char** argv)
{
    parameters.assign(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    consoleStart();
    portStart(programName);
}

std::string commandParameter(int position)
{
    if (position < 1 || static_cast<std::size_t>(position) > parameters.size()) return {};
    return parameters[static_cast<std::size_t>(position) - 1];
}

void setCommandLine(const std::vector<std::string>& newParameters) { parameters = newParameters; }
