// The few settings of GRAVLIN.CFG or MOLVEK.CFG that decide what a drawing's line colors and
// coordinates do when the job runs: read as the programs read them, without their code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace converter {

struct JobSettings {
    std::string source;        // the file they came from, or "the default settings"
    bool threeAxis = false;    // MOLVEK's layout
    double stepsPerInch[3] = {1000, 1000, -1000};
    double plotScale = 1;
    uint8_t onColor[4] = {2, 3, 4, 5};  // outputs A, B, C, D
    uint8_t offColor[4] = {6, 7, 8, 9};
    uint8_t auxCDEnabled = 0;  // only 1 drives outputs C and D
    uint8_t pauseColor = 15;
    std::string problem;       // why part of the file keeps its defaults in the programs; empty if none
};

// The programs' defaults.
JobSettings defaultJobSettings(bool threeAxis);

// Reads the settings from the file's text as the program of that layout does: a number that does
// not read, or a file that ends early, leaves the rest to the defaults as the program would, and
// says so in problem.
JobSettings readJobSettings(const std::string& text, const std::string& source, bool threeAxis);

// The layout a file holds: MOLVEK's when it is named MOLVEK.CFG or has MOLVEK's 330 lines.
bool holdsThreeAxisLayout(const std::string& name, const std::string& text);

// The settings the job will run with: the named file; else GRAVLIN.CFG and MOLVEK.CFG in the
// current directory, each that is there; else the defaults (MOLVEK's with threeAxisDefaults). A file
// with a problem adds the defaults beside it, since the programs keep them for what they could not
// read. False with a message when the named file cannot be read.
bool loadJobSettings(const std::string& named, std::vector<JobSettings>& settings, std::string& error,
                     bool threeAxisDefaults = false);

}  // namespace converter
