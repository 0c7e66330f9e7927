// A new user's first and second start: the first start measures the CPU speed and writes the
// settings file; the second reads it, measures nothing and writes it back byte for byte.
#include <sys/stat.h>

#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/sim_record.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_session.h"

namespace {

// The simulated clock at the end of the run, from the simulator's record.
std::optional<long long> virtualMicroseconds(const std::string& record)
{
    // The result is an optional because it is passed on as numberField returns it.
    return numberField(compactedRecord(record), "virtual_us");
}

// What differs between the two programs: the file names, the number of lines in the settings file
// and the line of the speed factor. factorLine counts from 1, so 310 is read as lines[309].
struct Program {
    const char* executable;
    const char* configFile;
    const char* record;
    std::size_t lines;
    std::size_t factorLine;
};

TEST(ConfigE2e, FirstStartMeasuresAndSecondStartWritesTheSameFileBack)
{
    const Program programs[] = {
        {GRAVLIN_SIM, "GRAVLIN.CFG", "gravlin-sim.json", 338, 310},
        {MOLVEK_SIM, "MOLVEK.CFG", "molvek-sim.json", 330, 303},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.configFile);
        // Declared outside the block so that the text outlives the first session, which is gone
        // before the second one starts.
        std::string written;
        {
            e2e::TerminalSession first(p.executable, {});
            ASSERT_EQ(e2e::exitFromMainMenu(first), 0) << first.screen();
            ASSERT_TRUE(first.hasFile(p.configFile));
            written = first.file(p.configFile);
            const std::vector<std::string> lines = crLfLines(written);
            // Must stop the test on a wrong count, because lines[p.factorLine - 1] is read without
            // a further check.
            ASSERT_EQ(lines.size(), p.lines);
            EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
            // The text was split at CR LF, so a line feed still inside a line would be one without
            // its carriage return.
            for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
            const int factor = std::stoi(lines[p.factorLine - 1]);
            EXPECT_GE(factor, 190);  // the simulated machine measures about 200
            EXPECT_LE(factor, 210);
            EXPECT_GE(virtualMicroseconds(first.file(p.record)), 5'000'000);  // the measurement ran
        }
        // The second start gets nothing but the settings file of the first, so any difference in
        // behavior comes from that file.
        e2e::TerminalSession second(p.executable, {}, 80, 25, {{p.configFile, written}});
        ASSERT_EQ(e2e::exitFromMainMenu(second), 0) << second.screen();
        EXPECT_EQ(second.file(p.configFile), written);
        EXPECT_LT(virtualMicroseconds(second.file(p.record)), 1'000'000);  // no measurement
    }
}

// Opening a FIFO normally blocks until the other end is opened, so a program that simply opened
// its settings file could hang at the start.
TEST(ConfigE2e, ASettingsFileLinkedToAFifoIsRefusedAtTheStartAndLeftAsItIs)
{
    const TemporaryDirectory scratch("refused");
    ASSERT_EQ(::mkfifo((scratch.path() / "pipe").c_str(), 0600), 0);
    // The target is relative and resolves beside the link, in the scratch directory.
    std::filesystem::create_symlink("pipe", scratch.path() / "GRAVLIN.CFG");
    // The session runs in the test's own directory, so the link and the pipe can be examined after
    // the program has ended.
    e2e::TerminalSession session(GRAVLIN_SIM, {}, 80, 25, {}, "", false, scratch.path());
    ASSERT_TRUE(session.waitForText("Refused GRAVLIN.CFG: it is a link to no regular file."));
    EXPECT_NE(session.row(15).find("The settings are kept in memory only, press [Any-Key]."), std::string::npos)
        << session.screen();
    session.type("x");
    ASSERT_TRUE(session.waitForText(e2e::menuPrompt));
    session.type("0");
    // The refusal also holds at the exit: choosing 0 tries to save, reports the error in row 1 and
    // waits for a key, yet the exit code stays 0.
    ASSERT_TRUE(session.waitForRow(1, "Error writing GRAVLIN.CFG, press [Any-Key]."));
    session.type("x");
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    // Saving by renaming a new file over the name would have replaced the link with a regular
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.path() / "GRAVLIN.CFG"));
    EXPECT_TRUE(std::filesystem::is_fifo(scratch.path() / "pipe"));
}

TEST(ConfigE2e, ASecondProgramOfTheKindInOneDirectoryIsSentAwayAndOneWholeFileRemains)
{
    e2e::TerminalSession first(GRAVLIN_SIM, {});
    // Waiting for the menu makes sure the first program is fully started before the second one
    // tries the same directory.
    ASSERT_TRUE(first.waitForText(e2e::menuPrompt));
    // An editor's save moves a new settings file over the old one; that frees no lock.
    writeFileBytes(first.directory() / "GRAVLIN.CFG.new", "edited\r\n");
    // From here on the name GRAVLIN.CFG belongs to a different file from the one the first program
    // found or made at its start.
    std::filesystem::rename(first.directory() / "GRAVLIN.CFG.new", first.directory() / "GRAVLIN.CFG");
    {
        e2e::TerminalSession second(GRAVLIN_SIM, {}, 80, 25, {}, "", false, first.directory());
        ASSERT_TRUE(second.waitForText("GRAVLIN already runs in this directory, press [Any-Key]."));
        second.type("x");
        EXPECT_EQ(second.waitForExit(), 0);
        EXPECT_TRUE(e2e::terminalIsSane(second.terminalModes()));
        EXPECT_FALSE(first.hasFile("gravlin-sim.json")) << "the record is the first program's to write";
    }
    {
        // The other program keeps its own file and runs beside it.
        e2e::TerminalSession other(MOLVEK_SIM, {}, 80, 25, {}, "", false, first.directory());
        ASSERT_EQ(e2e::exitFromMainMenu(other), 0) << other.screen();
    }
    first.type("0");
    ASSERT_EQ(first.waitForExit(), 0);
    // The first program's save at its exit has replaced the one-line "edited" file with a full
    // one.
    EXPECT_EQ(crLfLines(first.file("GRAVLIN.CFG")).size(), 338u);
    EXPECT_EQ(crLfLines(first.file("MOLVEK.CFG")).size(), 330u);
    // Leftover names with something after .CFG, as a temporary file might have, would be caught.
    // GRAVLIN.CFG itself has no second dot and passes.
    for (const auto& entry : std::filesystem::directory_iterator(first.directory()))
        EXPECT_EQ(entry.path().filename().string().find(".CFG."), std::string::npos) << entry.path();
}

}  // namespace
