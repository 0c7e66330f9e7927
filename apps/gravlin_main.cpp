/*
 * Starts GRAVLIN; its identity is set first because reading the command line takes names and usage
 * text from it.
 */
#include "apps/program_options.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "ui/startup.h"

int main(int argc, char** argv)
{
    program = &gravlinIdentity;
    const ProgramOptions options = readProgramOptions(argc, argv);
    platformStart(PlatformStart{program->name, options.parameters, options.batch, options.preview});
    runProgram();
}
