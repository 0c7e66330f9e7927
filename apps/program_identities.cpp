/*
 * Defines both program identities and the shared pointer to the current one, initially GRAVLIN's.
 */
#include "platform/program_identity.h"

const ProgramIdentity gravlinIdentity{"GRAVLIN", "GRAVLIN.CFG", false};
const ProgramIdentity molvekIdentity{"MOLVEK", "MOLVEK.CFG", true};

const ProgramIdentity* program = &gravlinIdentity;

const char programVersion[] = PROGRAM_VERSION;
