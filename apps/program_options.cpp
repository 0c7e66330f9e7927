/*
 * Turns the command line into a ProgramOptions and writes the usage, both from one table of
 * options. Each row holds a member pointer saying which field the option fills, so the parser has
 * no branch per option and a new row reaches the parser and the usage together. --help and
 * --version are answered first and end the program; then one pass sorts the parameters into
 * options and the FILE and MODE that remain. The global program must be set before the call, since
 * the usage and the error messages depend on it.
 */
#include "apps/program_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/program_identity.h"

namespace {

// One option of the command line; the usage lists them in this order.
struct OptionRow {
    // May carry a placeholder after a space, as in "--preview NAME": the usage prints it whole,
    // while the parser compares only the part before the space.
    const char* name;
    const char* help;               // its words in the usage
    bool ProgramOptions::*setting;  // what it turns on; none for --help and --version
    std::string ProgramOptions::*value = nullptr;  // or what the next parameter (or "=VALUE") sets
};

// A row fills setting or value, not both; the parser looks at value first. Rows that leave value
// out get nullptr from its default.
constexpr OptionRow optionRows[] = {
    {"--batch", "run FILE in batch mode, also on a terminal (the -sim programs only)", &ProgramOptions::batch},
    {"--preview NAME", "run FILE in batch mode and print its extents, travel, limits and\n"
                       "           time, with the record and the picture as NAME.json and NAME.svg\n"
                       "           (the -sim programs only)",
     nullptr, &ProgramOptions::preview},
    {"--help", "show this help and end", nullptr},
    {"--version", "show the version and end", nullptr},
};

constexpr std::size_t optionColumn = 11;  // where the words of each option begin

// What the usage of each program says of itself, up to the mode list.
const char* const gravlinUsage =
    "Usage: gravlin [FILE [MODE]]        drive the machine on the parallel port\n"
    "       gravlin-sim [--batch | --preview NAME] [FILE [MODE]]\n"
    "                                    the same on a simulated machine\n"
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

const char* const molvekUsage =
    "Usage: molvek [FILE [MODE]]         drive the machine on the parallel port\n"
    "       molvek-sim [--batch | --preview NAME] [FILE [MODE]]\n"
    "                                    the same on a simulated machine\n"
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
    std::string text = std::string(program->threeAxis ? molvekUsage : gravlinUsage) +
                       "\n"
                       "The settings are kept in " + program->configFileName + " in the current directory and written\n"
                       "back at every normal end. " + command + "-sim leaves its record of the motor steps in\n" +
                       command + "-sim.json and a picture of the path in " + command + "-sim.svg, in the current\n"
                       "directory too.\n"
                       "\n"
                       "Without a terminal, or with --batch, " + command + "-sim runs FILE in batch mode: no\n"
                       "screen, every wait for a key answered with Return and noted in the record, the\n"
                       "summary on standard output, exit code 2 when a message had to be answered (a\n"
                       "fault). " + command + " refuses to start without a terminal.\n"
                       "\n";
    for (const OptionRow& row : optionRows) {
        // Pads the name so that its words line up. "  --batch" has 9 characters and is filled to
        // 11. "  --preview NAME" has 16, over the limit of 13, so it gets a line break and then 11
        // spaces, 28 characters in all.
        std::string name = std::string("  ") + row.name;
        // A long name has its words on the next line.
        if (name.size() > optionColumn + 2) name += "\n";
        // The + 1 keeps at least one space between name and words when the name already fills the
        // column: "  --version" has 11 characters and becomes 12.
        name.resize(name.back() == '\n' ? name.size() + optionColumn : std::max(name.size() + 1, optionColumn), ' ');
        text += name + row.help + "\n";
    }
    return text + "\n"
                  "See " + command + "(1) for the modes, the files and the real machine.\n";
}

// When a parameter is --help or --version (the first such one counts), answers it and ends.
void answerHelpOrVersion(int argc, char** argv)
{
    std::string text;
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
    std::exit(written ? 0 : 1);
}

}  // namespace

ProgramOptions readProgramOptions(int argc, char** argv)
{
    // Runs before the parsing loop, so --bogus --help shows the usage instead of complaining about
    // --bogus.
    answerHelpOrVersion(argc, argv);
    ProgramOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string parameter = argv[i];
        // rfind with position 0 tests only the start of the text. A single dash does not make an
        // option, so -x is kept as a parameter, and so is a second "--" once the first has ended
        // the options.
        if (optionsEnded || parameter.rfind("--", 0) != 0) {
            options.parameters.push_back(parameter);
            continue;
        }
        if (parameter == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionRow* found = nullptr;
        std::string value;
        bool valueGiven = false;
        for (const OptionRow& row : optionRows) {
            // Cuts the placeholder off: "--preview NAME" is compared as "--preview".
            const std::string name(row.name, std::strcspn(row.name, " "));
            if (parameter == name) found = &row;
            // Only rows that take a value accept the "=" form, so --batch=1 matches no row and is
            // reported as unknown. For --preview=job the value starts at index 10, after the 9
            // characters of the name and the "=".
            if (row.value != nullptr && parameter.rfind(name + "=", 0) == 0) {
                found = &row;
                value = parameter.substr(name.size() + 1);
                valueGiven = true;
            }
        }
        if (found != nullptr && found->value != nullptr) {
            // Without "=", the next parameter becomes the value whatever it begins with, and
            // advancing i keeps it from being read again as an option or as FILE.
            if (!valueGiven && i + 1 < argc) {
                value = argv[++i];
                valueGiven = true;
            }
            // Refuses both a missing value, with --preview last on the line, and an empty one, as
            // in --preview=. An empty preview can therefore only mean that the option was not
            // given.
            if (!valueGiven || value.empty()) {
                const char* command = program->threeAxis ? "molvek" : "gravlin";
                std::fprintf(stderr, "%s: %s needs a name\n", command, found->name);
                std::exit(1);
            }
            // A repeated option overwrites the earlier value, so the last --preview counts.
            options.*(found->value) = value;
            continue;
        }
        // The test for a null setting guards the member access below, as the --help and --version
        // rows have no field to turn on.
        if (found == nullptr || found->setting == nullptr) {
            const char* command = program->threeAxis ? "molvek" : "gravlin";
            std::fprintf(stderr, "%s: unknown option %s (%s --help lists them; -- before a file name that begins with --)\n",
                         command, parameter.c_str(), command);
            std::exit(1);
        }
        options.*(found->setting) = true;
    }
    return options;
}
