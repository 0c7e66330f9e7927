// A new user's first and second start: the first start measures the CPU speed and writes the
// settings file; the second reads it, measures nothing and writes it back byte for byte.
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

// The simulated clock at the end of the run, from the simulator's record.
std::optional<long long> virtualMicroseconds(const std::string& record)
{
    return numberField(compactedRecord(record), "virtual_us");
}

struct Program {
    const char* executable;
    const char* configFile;
    const char* record;
    std::size_t lines;
    std::size_t factorLine;
};

// Starts the program with the files given, leaves the menu with 0, and gives its exit code.
int startAndLeave(e2e::TerminalSession& session)
{
    if (!session.waitForText(e2e::menuPrompt)) return -1;
    session.type("0");
    return session.waitForExit();
}

TEST(ConfigE2e, FirstStartMeasuresAndSecondStartWritesTheSameFileBack)
{
    const Program programs[] = {
        {GRAVLIN_SIM, "GRAVLIN.CFG", "gravlin-sim.json", 338, 310},
        {MOLVEK_SIM, "MOLVEK.CFG", "molvek-sim.json", 330, 303},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.configFile);
        std::string written;
        {
            e2e::TerminalSession first(p.executable, {});
            ASSERT_EQ(startAndLeave(first), 0) << first.screen();
            ASSERT_TRUE(first.hasFile(p.configFile));
            written = first.file(p.configFile);
            const std::vector<std::string> lines = crLfLines(written);
            ASSERT_EQ(lines.size(), p.lines);
            EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
            for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
            const int factor = std::stoi(lines[p.factorLine - 1]);
            EXPECT_GE(factor, 190);  // the simulated machine measures about 200
            EXPECT_LE(factor, 210);
            EXPECT_GE(virtualMicroseconds(first.file(p.record)), 5'000'000);  // the measurement ran
        }
        e2e::TerminalSession second(p.executable, {}, 80, 25, {{p.configFile, written}});
        ASSERT_EQ(startAndLeave(second), 0) << second.screen();
        EXPECT_EQ(second.file(p.configFile), written);
        EXPECT_LT(virtualMicroseconds(second.file(p.record)), 1'000'000);  // no measurement
    }
}

}  // namespace
