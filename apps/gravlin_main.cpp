#include "config/program_identity.h"
#include "platform/platform.h"
#include "ui/main_menu.h"

int main(int argc, char** argv)
{
    program = &gravlinIdentity;
    platformStart(program->name, argc, argv);
    runProgram();
}
