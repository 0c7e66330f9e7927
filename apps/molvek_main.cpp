#include "apps/help_and_version.h"
#include "config/program_identity.h"
#include "platform/platform.h"
#include "ui/main_menu.h"

int main(int argc, char** argv)
{
    program = &molvekIdentity;
    answerHelpOrVersion(argc, argv);
    platformStart(program->name, argc, argv);
    runProgram();
}
