// The converter's reader of the programs' settings files, against files the programs write and
// what the programs themselves read back from them, also when a file is damaged.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "import/color_mapping.h"
#include "import/settings_file.h"
#include "platform/platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_system.h"
#include "tests/support/import_run.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/temporary_directory.h"
#include "ui/startup.h"

using namespace converter;

namespace {

// Settings in which every field the converter reads differs from its default and from the others.
void setDistinctColorsAndScales()
{
    machineConfig.pauseColor = 31;
    for (int line = 0; line < 4; ++line) {
        machineConfig.auxLines[line].onColor = static_cast<uint8_t>(40 + line);
        machineConfig.auxLines[line].offColor = static_cast<uint8_t>(50 + line);
    }
    machineConfig.auxCDEnabled = 1;
    machineConfig.stepsPerInchX = 2000;
    machineConfig.stepsPerInchY = 1500.5;
    machineConfig.stepsPerInchZ = -3000;
    machineConfig.plotScale = 0.5;
    machineConfig.cpuSpeedFactor = 200;  // so that a load measures nothing
    machineConfig.parallelPort = 3;
}

// Reads its expected values from the global `machineConfig`, so `readConfig` must have run on the
// same text just before. The scales are compared exactly, without a tolerance: both readers have
// to turn the same digits into the same double.
void expectAsTheProgramRead(const JobSettings& s, const std::string& what)
{
    EXPECT_EQ(s.stepsPerInch[0], machineConfig.stepsPerInchX) << what;
    EXPECT_EQ(s.stepsPerInch[1], machineConfig.stepsPerInchY) << what;
    EXPECT_EQ(s.stepsPerInch[2], machineConfig.stepsPerInchZ) << what;
    EXPECT_EQ(s.plotScale, machineConfig.plotScale) << what;
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(s.onColor[line], machineConfig.auxLines[line].onColor) << what << " output " << line;
        EXPECT_EQ(s.offColor[line], machineConfig.auxLines[line].offColor) << what << " output " << line;
    }
    EXPECT_EQ(s.auxCDEnabled, machineConfig.auxCDEnabled) << what;
    EXPECT_EQ(s.pauseColor, machineConfig.pauseColor) << what;
}

// Ends in a slash, so that a fixture's name can be appended directly.
const std::string fixtures = std::string(FIXTURES_DIR) + "/import/";

// The line colors of the records of a drawing file, in file order.
std::vector<int> recordColors(const std::string& text)
{
    std::vector<int> colors;
    const std::vector<std::string> lines = crLfLines(text);
    // Skips the header and the last line. The bound is written as `i + 1 < size` because `size -
    // 1` would wrap around on an unsigned zero. Each line between must hold at least seven
    // numbers, the color being the seventh.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        double v[7];
        for (double& value : v) in >> value;
        colors.push_back(static_cast<int>(v[6]));
    }
    return colors;
}

// Replaces one line, counted from 1 as an editor does. A number outside the text, 0 included,
// makes `at` throw instead of leaving the text silently undamaged.
std::string withLine(const std::string& text, int number, const std::string& replacement)
{
    std::vector<std::string> lines = crLfLines(text);
    lines.at(static_cast<std::size_t>(number - 1)) = replacement;
    return crLfText(lines);
}

// Cuts the text after `count` lines. A count above the number of lines would append empty ones, so
// callers stay below the 330 lines of the shorter layout.
std::string firstLines(const std::string& text, int count)
{
    std::vector<std::string> lines = crLfLines(text);
    lines.resize(static_cast<std::size_t>(count));
    return crLfText(lines);
}

}  // namespace

TEST(ImportSettings, ReadsWhatTheProgramsWriteAndReadBackEvenFromADamagedFile)
{
    const InTemporaryDirectory here("import-settings");
    ASSERT_TRUE(here.entered());
    for (const ProgramIdentity* identity : {&gravlinIdentity, &molvekIdentity}) {
        SCOPED_TRACE(identity->name);
        const bool threeAxis = identity->threeAxis;
        startSystem(*identity);
        // Gives an address to port 3, the one `setDistinctColorsAndScales` selects. This has to
        // come after `startSystem` and before the settings are written and loaded.
        setBiosParallelPortBase(3, 0x3bc);
        setDistinctColorsAndScales();
        writeConfig();
        const std::string name = identity->configFileName;
        const std::string written = readFileBytes(name);
        ASSERT_EQ(crLfLines(written).size(), threeAxis ? 330u : 338u);
        EXPECT_EQ(holdsThreeAxisLayout(name, written), threeAxis);
        // This name belongs to neither program, so only the content can decide here, while the
        // check above also has the program's own file name to go by.
        EXPECT_EQ(holdsThreeAxisLayout("machine.cfg", written), threeAxis) << "told apart by its length";

        // Line numbers in each layout: a steps per inch, and an output's color in the last section.
        // (A bad number in the second section zeroes the port number, where the programs stop.)
        const int stepsLine = threeAxis ? 264 : 265, auxLine = threeAxis ? 284 : 285;
        std::string lfOnly = written;
        // Each pass removes one CR and leaves its LF, so the search finds one pair fewer every
        // time and the loop ends.
        for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.erase(at, 1);
        // `problem` tells whether the reader has to report something; the values must match the
        // program's in either case. An empty file is no problem. The cut at 290 lines falls behind
        // the altered output color, inside the last section. The Ctrl-Z, which ends a text file
        // under DOS, goes to the start of the line after the Y steps per inch: 1500.5 is searched
        // for by its digits as written, 1.5005, which is why that value must stay unique in the
        // file.
        const struct {
            std::string what, text;
            bool problem;
        } files[] = {
            {"as written", written, false},
            {"LF line ends", lfOnly, false},
            {"empty", "", false},
            {"bad steps per inch", withLine(written, stepsLine, "abc"), true},
            {"bad output color", withLine(written, auxLine, "-"), true},
            {"ends early", firstLines(written, 290), true},
            {"Ctrl-Z inside", written.substr(0, written.find("\r\n", written.find("1.5005")) + 2) + "\x1a" +
                                  written.substr(written.find("\r\n", written.find("1.5005")) + 2),
             true},
            {"feed table breaks off", withLine(written, 100, "abc"), true},
        };
        for (const auto& f : files) {
            // The same bytes take two ways: through the file and `readConfig` into
            // `machineConfig`, and as a string through `readJobSettings` into `s`.
            writeFileBytes(name, f.text);
            pressKey('x', virtualMicroseconds() + 1000);  // for the error message, where there is one
            readConfig();
            const JobSettings s = readJobSettings(f.text, name, threeAxis);
            expectAsTheProgramRead(s, f.what);
            EXPECT_EQ(!s.problem.empty(), f.problem) << f.what << ": " << s.problem;
            // Puts the non-default values back, so that each load starts from the same state and
            // not from what the previous damaged file left behind.
            setDistinctColorsAndScales();
        }
    }
}

TEST(ImportSettings, WhatEachColorDoesInTheSettings)
{
    JobSettings s = defaultJobSettings(false);
    s.onColor[1] = 12;
    // An empty action means that the color only draws. Unchanged defaults still show in the other
    // rows: output A switches on at 2 and off at 6, and 15 pauses.
    const struct {
        int color;
        uint8_t auxCDEnabled;
        std::string action;
    } cases[] = {
        {1, 0, ""},
        {2, 0, "switches output A on"},
        {6, 0, "switches output A off"},
        {12, 0, "switches output B on"},
        {3, 0, ""},  // B's on color moved to 12
        {4, 0, "would switch output C on if outputs C and D were enabled"},
        {9, 1, "switches output D off"},
        {15, 0, "pauses the job"},
        {255, 0, ""},
    };
    for (const auto& c : cases) {
        // Overwritten for every case, since the flag decides whether a color of output C or D acts
        // or merely would act.
        s.auxCDEnabled = c.auxCDEnabled;
        EXPECT_EQ(colorAction(c.color, s), c.action) << c.color;
    }
}

TEST(ImportSettings, ColorsMoveOffEveryColorThatSwitchesOrPausesInAnyOfTheSettings)
{
    JobSettings gravlin = defaultJobSettings(false);
    JobSettings molvek = defaultJobSettings(true);
    molvek.pauseColor = 11;
    molvek.onColor[0] = 13;
    // In the default settings 2 to 9 and 15 act. A color that acts moves to the lowest number that
    // neither acts in any of the settings nor occurs in the source. With both settings 11 and 13
    // are taken as well, so 2, 3, 4, 5, 6 become 10, 12, 14, 16, 17. A choice by hand wins even
    // where it acts, as 2 to 2 does. 255 is moved too, although no output uses it.
    const struct {
        std::vector<int> source;
        std::vector<ColorChoice> byHand;
        std::vector<JobSettings> settings;
        std::vector<int> mapped;
    } cases[] = {
        {{1, 2, 3, 4}, {}, {gravlin}, {1, 10, 11, 12}},
        {{7, 1, 10}, {}, {gravlin}, {11, 1, 10}},  // 10 is taken by the source already
        {{1, 2, 3, 4, 5, 6}, {}, {gravlin, molvek}, {1, 10, 12, 14, 16, 17}},
        {{2, 3}, {{2, 2, true}, {3, 40, true}}, {gravlin}, {2, 40}},
        {{15, 255}, {}, {gravlin}, {1, 10}},
    };
    for (const auto& c : cases) {
        std::vector<ColorChoice> map;
        std::string error;
        ASSERT_TRUE(mapColors(c.source, c.byHand, c.settings, map, error)) << error;
        std::vector<int> mapped;
        for (const ColorChoice& choice : map) mapped.push_back(choice.to);
        EXPECT_EQ(mapped, c.mapped);
    }

    // Nine of these colors act (2 to 9 and 15) and need another number, but only 251 to 255 are
    // not in the drawing, so the mapping must fail and point to the option that settles it by
    // hand.
    std::vector<int> many;
    for (int color = 1; color <= 250; ++color) many.push_back(color);
    std::vector<ColorChoice> map;
    std::string error;
    EXPECT_FALSE(mapColors(many, {}, {gravlin}, map, error));
    EXPECT_NE(error.find("--color-map"), std::string::npos) << error;
    // The valid 1 comes first, so the message has to name the color that is actually out of range.
    for (int outside : {0, 256, -3}) {
        EXPECT_FALSE(mapColors({1, outside}, {}, {gravlin}, map, error)) << outside;
        EXPECT_EQ(error, "the drawing has a color " + std::to_string(outside) + ", outside the line colors 1 to 255");
    }
}

TEST(ImportSettings, APenChangePausesBeforeEachNewColorWhereItsFirstStrokeStarts)
{
    // The colors run 1, 1, 10, 1. Going back to 1 is a change again, while the first color needs
    // none: two pauses, and six strokes in all.
    Drawing drawing;
    drawing.strokes.push_back({{{0, 0, 0}, {1, 0, 0}}, 1});
    drawing.strokes.push_back({{{2, 0, 0}, {3, 0, 0}}, 1});
    drawing.strokes.push_back({{{4, 1, 0}, {5, 0, 0}}, 10});
    drawing.strokes.push_back({{{6, 2, 0}, {7, 0, 0}}, 1});
    EXPECT_EQ(addPenChanges(drawing, 15), 2u);
    ASSERT_EQ(drawing.strokes.size(), 6u);
    const std::vector<int> colors{drawing.strokes[0].color, drawing.strokes[1].color, drawing.strokes[2].color,
                                  drawing.strokes[3].color, drawing.strokes[4].color, drawing.strokes[5].color};
    EXPECT_EQ(colors, (std::vector<int>{1, 1, 15, 10, 15, 1}));
    // A pause is a stroke of a single point, placed where the next stroke begins, here (4, 1) and
    // later (6, 2).
    EXPECT_EQ(drawing.strokes[2].points.size(), 1u);
    EXPECT_EQ(drawing.strokes[2].points[0].x, 4);
    EXPECT_EQ(drawing.strokes[4].points[0].y, 2);
}

TEST(ImportColors, ADrawingGetsOnlyColorsThatSwitchNothingAndDoNotPauseUnlessAsked)
{
    const TemporaryDirectory directory("import-colors");
    ASSERT_FALSE(directory.path().empty());
    const std::filesystem::path dir = directory.path();
    const std::string pens = fixtures + "four_pens.svg ";
    // Settings of the program's own making in which 1, 10 and 11 act, and 2 does not.
    {
        // `writeConfig` writes into the current directory. The file is then renamed, because the
        // converter would pick up GRAVLIN.CFG by itself and the cases without `--settings` need
        // the defaults.
        const InDirectory there(dir);
        startSystem(gravlinIdentity);
        machineConfig.pauseColor = 1;
        machineConfig.auxLines[0].onColor = 10;
        machineConfig.auxLines[1].offColor = 11;
        writeConfig();
        std::filesystem::rename(dir / "GRAVLIN.CFG", dir / "shop.cfg");
    }
    // With shop.cfg the first color, 1, pauses; 2 is used by the drawing, 3 to 6 still switch
    // outputs, and 7 is free because B's off color moved to 11. So 1 becomes 7, and 2 may stay.
    const struct {
        std::string arguments;
        std::vector<int> colors;
        std::string warning;
    } cases[] = {
        {pens + "out.asc", {1, 1, 1, 10, 11, 12, 12}, ""},
        {"--settings shop.cfg " + pens + "out.asc", {7, 7, 7, 2, 12, 13, 13}, ""},
        {"--pen-change " + pens + "out.asc", {1, 1, 1, 15, 10, 15, 11, 15, 12, 12}, ""},
        {"--color-map '#ff0000=2,3=40' " + pens + "out.asc", {1, 1, 1, 2, 40, 10, 10},
         "gravlin-import: warning: line color 2 (#ff0000) switches output A on in the default settings, as the "
         "command line asks\n"},
        {fixtures + "slot.dxf out.asc", {10, 10, 10, 10, 10, 10}, ""},  // only the colors of the first runs
        // White layer 0 (B off), a yellow layer (A on), a line in the pause color.
        {fixtures + "relay_layers.dxf out.asc", {1, 1, 10, 10, 11}, ""},
    };
    for (const auto& c : cases) {
        const ImportRun run = runImport(dir, c.arguments);
        ASSERT_EQ(run.exitCode, 0) << c.arguments << "\n" << run.err;
        std::vector<int> colors = recordColors(readFileBytes(dir / "out.asc"));
        // Compares only the beginning of a longer file. Taking the smaller size keeps a file with
        // too few records short, so it fails instead of being padded with zeros.
        colors.resize(std::min(colors.size(), c.colors.size()));
        EXPECT_EQ(colors, c.colors) << c.arguments << "\n" << run.out;
        // Compared whole, so an unexpected warning fails the cases that list none.
        EXPECT_EQ(run.err, c.warning) << c.arguments;
    }

    // The settings the job runs with are found in the current directory as well.
    std::filesystem::copy_file(dir / "shop.cfg", dir / "GRAVLIN.CFG");
    const ImportRun run = runImport(dir, pens + "out.asc");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(recordColors(readFileBytes(dir / "out.asc")), (std::vector<int>{7, 7, 7, 2, 12, 13, 13}));
    // 10 and 11 come from the file written above, 6 and 3 are the defaults it kept.
    EXPECT_NE(run.out.find("settings: GRAVLIN.CFG (GRAVLIN): pause color 1, output colors on/off A 10/6 B 3/11 "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("line color 7: #000000 (not 1, which pauses the job in GRAVLIN.CFG)\nline color 2: #ff0000\n"),
              std::string::npos)
        << run.out;

    // GRAVLIN.CFG is present by now, so this also shows that a named file that is missing ends the
    // run instead of falling back to the one in the directory.
    const ImportRun missing = runImport(dir, "--settings nowhere.cfg " + pens + "out.asc");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "gravlin-import: nowhere.cfg: the settings cannot be read: No such file or directory\n");
    std::filesystem::create_directory(dir / "folder");
    const ImportRun folder = runImport(dir, "--settings folder " + pens + "out.asc");
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.err, "gravlin-import: folder: the settings cannot be read: not a file\n");
}
