/*
 * Answers --help and --version before the rest of the program starts. The command line is scanned
 * for either word and the whole answer is built as one string, with usage() joining a fixed text
 * per program to a tail filled in with the command and settings file names. Both answers read the
 * global program, so it must point at the right identity before the call. Without either word,
 * control goes back to the caller and nothing is written.
 */
#include "apps/help_and_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/program_identity.h"

namespace {

// What the usage of each program says of itself, up to the mode list.
const char* const gravlinUsage =
    "Usage: gravlin [FILE [MODE]]        drive the machine on the parallel port\n"
    "       gravlin-sim [FILE [MODE]]    the same on a simulated machine\n"
    "       gravlin --help | --version\n"
    "\n"
    "GRAVLIN drives pen plotters, engravers, drills and drag knives through step\n"
    "and direction motor drives on a PC parallel port, from an 80 x 25 terminal.\n"
    "\n"
    "With no FILE, or with NUL alone, the main menu comes up. FILE alone is plotted\n"
    "(mode 1). FILE is a KARVELIN ASCII drawing file (mode 1), a plotter output\n"
    "file (mode 2) or a device: NUL, COM1 to COM4, AUX. MODE is a digit of the main\n"
    "menu, run once without the menu; only its first character counts:\n"
    "  1  plot the drawing file FILE\n"
    "  2  plot the plotter output file FILE\n"
    "  3  move the motors by hand (the jog screen)\n"
    "  4  change the settings (the equipment setup menu and the motor tests)\n"
    "  5  information screens (the wiring of the port among them)\n"
    "  9  home to the home switches\n"
    "Any other character does nothing.\n";

// This mode list has no 2, the digit the GRAVLIN text gives to plotter output files.
const char* const molvekUsage =
    "Usage: molvek [FILE [MODE]]         drive the machine on the parallel port\n"
    "       molvek-sim [FILE [MODE]]     the same on a simulated machine\n"
    "       molvek --help | --version\n"
    "\n"
    "MOLVEK drives three-axis mills along three-dimensional tool paths through step\n"
    "and direction motor drives on a PC parallel port, from an 80 x 25 terminal.\n"
    "\n"
    "With no FILE, or with NUL alone, the main menu comes up. FILE alone is run\n"
    "(mode 1). FILE is a KARVELIN ASCII drawing file or a device: NUL, COM1 to\n"
    "COM4, AUX. MODE is a digit of the main menu, run once without the menu; only\n"
    "its first character counts:\n"
    "  1  run the drawing file FILE as a three-axis tool path\n"
    "  3  move the motors by hand (the jog screen)\n"
    "  4  change the settings (the equipment setup menu and the motor tests)\n"
    "  5  information screens (the wiring of the port among them)\n"
    "  9  home to the home switches\n"
    "Any other character does nothing.\n";

std::string usage()
{
    const std::string command = program->threeAxis ? "molvek" : "gravlin";
    // The explicit std::string makes the first + a string concatenation, since two char pointers
    // cannot be added.
    return std::string(program->threeAxis ? molvekUsage : gravlinUsage) +
           "\n"
           "The settings are kept in " + program->configFileName + " in the current directory and written\n"
           "back at every normal end. " + command + "-sim leaves its record of the motor steps in\n" +
           command + "-sim.json and a picture of the path in " + command + "-sim.svg, in the current\n"
           "directory too.\n"
           "\n"
           "  --help     show this help and end\n"
           "  --version  show the version and end\n"
           "\n"
           "See " + command + "(1) for the modes, the files and the real machine.\n";
}

}  // namespace

// The empty text doubles as the mark for "not asked", which works because both answers contain at
// least a newline.
void answerHelpOrVersion(int argc, char** argv)
{
    std::string text;
    // Starts past the program's own name. A filled text ends the loop, so --version --help writes
    // only the version. The match is exact, so --helpful is left to the caller.
    for (int i = 1; i < argc && text.empty(); ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            text = usage();
        } else if (std::strcmp(argv[i], "--version") == 0) {
            text = std::string(program->name) + " " + programVersion + "\n";
        }
    }
    if (text.empty()) {
        return;
    }
    // A full disk or a closed pipe is a failure the caller should see.
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    // fputs may only fill the buffer of stdout, so the flush is what reveals a failed write;
    // either failure gives exit code 1.
    std::exit(written ? 0 : 1);
}
