#include "platform/platform.h"
#include "platform/program_identity.h"
#include "ui/startup.h"

int main(int argc, char** argv)
{
    program = &molvekIdentity;
    platformStart(program->name, argc, argv);
    runProgram();
}
