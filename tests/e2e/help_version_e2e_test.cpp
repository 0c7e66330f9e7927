// --help and --version as a script or a packager meets them: no terminal, stdin closed, output to a
// pipe. They answer on stdout and end with 0 before the terminal, the port or the settings file
// are touched, so the directory stays empty and nothing else is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_without_terminal.h"

namespace {

using e2e::Answer;
using e2e::runWithoutTerminal;

TEST(HelpVersionE2e, EveryExecutableAnswersBeforeStartingAnything)
{
    const struct {
        const char* executable;
        std::vector<std::string> parameters;
        const char* begins;  // what stdout must begin with
        bool wholeText;      // and hold nothing else
    } cases[] = {
        {GRAVLIN_REAL, {"--help"}, "Usage: gravlin [FILE [MODE]]", false},
        {GRAVLIN_SIM, {"--help"}, "Usage: gravlin [FILE [MODE]]", false},
        {MOLVEK_REAL, {"--help"}, "Usage: molvek [FILE [MODE]]", false},
        {MOLVEK_SIM, {"--help"}, "Usage: molvek [FILE [MODE]]", false},
        {GRAVLIN_REAL, {"--version"}, "GRAVLIN " PROGRAM_VERSION "\n", true},
        {GRAVLIN_SIM, {"--version"}, "GRAVLIN " PROGRAM_VERSION "\n", true},
        {MOLVEK_REAL, {"--version"}, "MOLVEK " PROGRAM_VERSION "\n", true},
        {MOLVEK_SIM, {"--version"}, "MOLVEK " PROGRAM_VERSION "\n", true},
        // After a file name, and the first of the two wins.
        {GRAVLIN_SIM, {EXAMPLES_DIR "/star.asc", "--help"}, "Usage: gravlin", false},
        {MOLVEK_REAL, {"--version", "--help"}, "MOLVEK " PROGRAM_VERSION "\n", true},
    };
    for (const auto& c : cases) {
        std::string label = c.executable;
        for (const std::string& parameter : c.parameters) {
            label += " " + parameter;
        }
        const Answer answer = runWithoutTerminal(c.executable, c.parameters);
        EXPECT_EQ(answer.exitCode, 0) << label << "\n" << answer.err;
        EXPECT_EQ(answer.out.rfind(c.begins, 0), 0u) << label << "\n" << answer.out;
        if (c.wholeText) {
            EXPECT_EQ(answer.out, c.begins) << label;
        }
        EXPECT_EQ(answer.out.find('\x1b'), std::string::npos) << label << ": terminal sequences in\n" << answer.out;
        EXPECT_EQ(answer.err, "") << label;
        EXPECT_TRUE(answer.filesLeft.empty()) << label << " wrote " << answer.filesLeft.front();
    }
}

TEST(HelpVersionE2e, UsageFitsTheTerminalAndNamesTheProgramsFiles)
{
    const struct {
        const char* executable;
        std::vector<std::string> mentions;
    } cases[] = {
        {GRAVLIN_SIM, {"GRAVLIN.CFG", "gravlin-sim.json", "gravlin-sim.svg", "--version", "gravlin(1)"}},
        {MOLVEK_SIM, {"MOLVEK.CFG", "molvek-sim.json", "molvek-sim.svg", "--version", "molvek(1)"}},
    };
    for (const auto& c : cases) {
        const std::string usage = runWithoutTerminal(c.executable, {"--help"}).out;
        for (const std::string& mention : c.mentions) {
            EXPECT_NE(usage.find(mention), std::string::npos) << c.executable << " does not name " << mention;
        }
        std::size_t start = 0;
        for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
            EXPECT_LT(end - start, 80u) << c.executable << ": " << usage.substr(start, end - start);
        }
    }
}

TEST(HelpVersionE2e, OutputThatCannotBeWrittenIsAFailure)
{
    const Answer answer = runWithoutTerminal(GRAVLIN_SIM, {"--help"}, "/dev/full");
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_TRUE(answer.filesLeft.empty());
}

}  // namespace
