// What tells GRAVLIN and MOLVEK apart at run time: apps/ points `program` at one of the two
// identities before start-up, so one code base (and one test binary) serves both programs.
#pragma once

struct ProgramIdentity {
    const char* name;            // "GRAVLIN" or "MOLVEK"
    const char* configFileName;  // "GRAVLIN.CFG" or "MOLVEK.CFG"
    bool threeAxis;              // MOLVEK: three-axis tool paths, no tool lift, no C axis
};

// Both programs' version, as the title line and --version show it (the build's project version).
extern const char programVersion[];

extern const ProgramIdentity gravlinIdentity;
extern const ProgramIdentity molvekIdentity;

// The program being run.
extern const ProgramIdentity* program;
