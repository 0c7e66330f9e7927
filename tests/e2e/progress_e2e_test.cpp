// The progress row of a long job as the terminal shows it: read twice while the job runs, it has
// advanced, and the rows around it are the run screen's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/terminal_session.h"

namespace {

// A circle of many segments of about 50 steps, long enough to be caught running.
std::string longDrawing(int records)
{
    std::string text = "Long drawing\r\n";
    char line[96];
    for (int i = 0; i < records; ++i) {
        const double a = i * 0.002, b = (i + 1) * 0.002;
        std::snprintf(line, sizeof line, "%.4f %.4f -0.01 %.4f %.4f -0.01 1 0 0 0\r\n", 26 + 25 * std::cos(a),
                      26 + 25 * std::sin(a), 26 + 25 * std::cos(b), 26 + 25 * std::sin(b));
        text += line;
    }
    return text;
}

long recordOf(const std::string& row)
{
    long record = -1;
    std::sscanf(row.c_str(), "Record %ld", &record);
    return record;
}

struct ProgramCase {
    const char* program;
    const char* title;
};

class ProgressE2e : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgressE2e, TheRowAdvancesDuringALongJob)
{
    constexpr int records = 300000;
    e2e::TerminalSession session(GetParam().program, {"long.asc", "1"}, 80, 25, {{"long.asc", longDrawing(records)}});
    ASSERT_TRUE(session.waitForText("Record "));
    const std::string first = session.row(20);
    const long firstRecord = recordOf(first);
    ASSERT_GE(firstRecord, 0) << session.screen();
    EXPECT_LT(firstRecord, records) << session.screen();
    EXPECT_NE(first.find(" of " + std::to_string(records) + "   Path "), std::string::npos) << first;
    EXPECT_EQ(session.row(13).rfind(GetParam().title, 0), 0u) << session.screen();
    EXPECT_EQ(session.row(24), "Press [Control] and [X] to Break and exit this command.") << session.screen();

    // Paused a moment later, the row has moved on and stands beside the pause box.
    session.type("p");
    ASSERT_TRUE(session.waitForText("now in PAUSE"));
    const std::string second = session.row(20);
    EXPECT_GT(recordOf(second), firstRecord) << first << "\n" << second;
    EXPECT_NE(second.find("Left "), std::string::npos) << second;
    session.type(" ");
    session.type("\x18");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgressE2e,
                         ::testing::Values(ProgramCase{GRAVLIN_SIM, "Now Plotting KARVELIN ASCII file: long.asc."},
                                           ProgramCase{MOLVEK_SIM, "Now 3D-CAM Plotting KARVELIN ASCII file: long.asc."}));

}  // namespace
