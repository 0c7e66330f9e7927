// The command line of every executable: options, each a row of one table that the usage is made
// from, and the parameters that remain (FILE and MODE).
#pragma once

#include <string>
#include <vector>

struct ProgramOptions {
    std::vector<std::string> parameters;  // FILE and MODE, in order, the options taken out
    bool batch = false;                   // --batch: no screen and no keys (the simulators)
    std::string preview;                  // --preview NAME: batch mode with the preview's figures,
                                          // the record and picture as NAME.json and NAME.svg
};

// Reads the command line. When a parameter is --help or --version (the first such one counts),
// writes the usage or the version of the program `program` names to stdout and ends with exit
// code 0; an option no row names ends with exit code 1 and a hint on stderr. Called first in
// main, before the terminal, the port or the settings file are touched, so it works in a pipe or
// on a machine without the port. "--" ends the options: what follows is FILE and MODE.
ProgramOptions readProgramOptions(int argc, char** argv);
