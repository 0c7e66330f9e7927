// --help and --version on the command line of every executable.
#pragma once

// When a parameter is --help or --version (the first such one counts), writes the usage or the
// version of the program `program` names to stdout and ends with exit code 0; otherwise returns
// and every parameter keeps its meaning. Called first in main, before the terminal, the port or
// the settings file are touched, so it works in a pipe or on a machine without the port.
void answerHelpOrVersion(int argc, char** argv);
