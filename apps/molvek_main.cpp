/*
 * Starts MOLVEK; its identity is set first because the help and version answers read it.
 */
#include "apps/help_and_version.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "ui/startup.h"

int main(int argc, char** argv)
{
    program = &molvekIdentity;
    answerHelpOrVersion(argc, argv);
    platformStart(program->name, argc, argv);
    runProgram();
}
