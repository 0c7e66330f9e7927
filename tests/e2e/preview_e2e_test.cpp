// The preview from outside: the simulator run with --preview NAME and no terminal prints the
// figures and the machine's job time, and leaves the record and the picture under NAME only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_without_terminal.h"

namespace {

using e2e::Answer;
using e2e::runWithoutTerminal;

// Runs both simulators through a table of cases and checks the exit status, the printed figures
// and the files left in the run's directory. The same output name is used for both programs, so
// one set of file checks serves both cases.
TEST(PreviewE2e, BothProgramsPrintTheFiguresAndWriteUnderTheNameGiven)
{
    // The two cases also cover both spellings of the option: the name as a separate parameter and
    // the name joined with an equals sign.
    const struct {
        const char* executable;
        std::vector<std::string> parameters;
        const char* summary;
    } cases[] = {
        {GRAVLIN_SIM, {"--preview", "star-check", EXAMPLES_DIR "/star.asc"}, "gravlin-sim: "},
        {MOLVEK_SIM, {"--preview=star-check", EXAMPLES_DIR "/pocket.asc"}, "molvek-sim: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        const Answer answer = runWithoutTerminal(c.executable, c.parameters);
        EXPECT_EQ(answer.exitCode, 0) << answer.err;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(answer.out.rfind("Preview of ", 0), 0u) << answer.out;
        for (const char* figure : {"  drawing X ", "  drawing Y ", " records; travel ", "  foreseen machine time ",
                                   "  every point within the step range\n", "; job time ",
                                   "(star-check.json and star-check.svg)\n"})
            EXPECT_NE(answer.out.find(figure), std::string::npos) << figure << "\n" << answer.out;
        EXPECT_NE(answer.out.find(c.summary), std::string::npos) << answer.out;
        const std::vector<std::string>& left = answer.filesLeft;
        for (const char* file : {"star-check.json", "star-check.svg"})
            EXPECT_NE(std::find(left.begin(), left.end(), file), left.end()) << file;
        // The default names must be absent, so a preview cannot overwrite the record of an earlier
        // job.
        for (const char* file : {"gravlin-sim.json", "molvek-sim.json", "gravlin-sim.svg", "molvek-sim.svg"})
            EXPECT_EQ(std::find(left.begin(), left.end(), file), left.end()) << file;
        // If the file were missing, at() would throw and the test would fail here.
        EXPECT_NE(answer.files.at("star-check.svg").find("<title>home point</title>"), std::string::npos);
        EXPECT_NE(answer.files.at("star-check.json").find("\"jobs\": ["), std::string::npos);
    }
}

}  // namespace
