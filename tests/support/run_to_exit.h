// A whole run of the program on the test platform, from its start to its end.
#pragma once

#include "tests/support/test_platform.h"
#include "ui/startup.h"

// Runs the program until it ends and gives its exit code.
inline int runToExit()
{
    try {
        runProgram();
    } catch (const ProgramEnded& ended) {
        return ended.exitCode;
    }
}
