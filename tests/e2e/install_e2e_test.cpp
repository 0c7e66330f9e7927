// The installed tree as a user gets it from cmake --install: the programs, the manual pages (also
// under the simulators' names) with the version, the README, the changelog, the licence and the
// examples, and a plot from the installed example that leaves the same record as the build tree's
// program on the source's example.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_session.h"

namespace {

namespace fs = std::filesystem;

// Installs the build tree into a temporary prefix and checks what arrives there. SetUp runs cmake
// --install again for every test, so each works on a tree of its own, and a failed install stops
// the test before its body runs. One test inspects the programs, pages and papers file by file;
// the other runs the installed simulator and the built one on the same drawing and compares what
// they write. TearDown keeps the tree when a test fails.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(prefix_.empty()) << "cannot make a temporary directory";
        // Every install writes the build tree's install_manifest.txt: the tests, which ctest may
        // run side by side, install one at a time.
        const int lock = ::open(BUILD_DIR "/e2e-install.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0) << "cannot open the install lock in " << BUILD_DIR;
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        // The shell adds the install's exit status to the end of the log, so one string holds both
        // the status and cmake's messages.
        const std::string log = e2e::commandOutput(e2e::shellQuoted(CMAKE_COMMAND) + " --install " +
                                                   e2e::shellQuoted(BUILD_DIR) + " --prefix " +
                                                   e2e::shellQuoted(prefix_.string()) + " 2>&1; echo \"exit $?\"");
        ::close(lock);
        // Checked only after the lock is closed: a failing ASSERT returns at once and would leave
        // the lock held for as long as the process lives.
        ASSERT_NE(log.find("exit 0"), std::string::npos) << log;
    }

    void TearDown() override
    {
        // A fatal failure in SetUp still leads here, even the one for an empty prefix, when there
        // is no tree to keep.
        if (HasFailure() && !prefix_.empty()) {
            temporary_.keep();
            std::fprintf(stderr, "install: tree kept in %s\n", prefix_.c_str());
        }
    }

    TemporaryDirectory temporary_{"e2e-install"};
    // Bound to the member declared above it: members are initialised in declaration order, so the
    // two must not change places.
    const fs::path& prefix_ = temporary_.path();
};

TEST_F(InstalledTree, HoldsTheProgramsTheirManualPagesAndTheDocumentation)
{
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin/gravlin-import"));
    for (const char* program : {"gravlin", "molvek", "gravlin-sim", "molvek-sim"}) {
        const fs::path executable = prefix_ / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(executable)) << executable;
        EXPECT_NE(fs::status(executable).permissions() & fs::perms::others_exec, fs::perms::none) << executable;
        const std::string version = e2e::commandOutput(e2e::shellQuoted(executable.string()) + " --version");
        // rfind with position 0 tests for a prefix: gravlin-sim starts with gravlin and must
        // answer GRAVLIN, while molvek-sim gives npos and must answer MOLVEK.
        EXPECT_EQ(version, std::string(program).rfind("gravlin", 0) == 0 ? "GRAVLIN " PROGRAM_VERSION "\n"
                                                                          : "MOLVEK " PROGRAM_VERSION "\n");
    }
    const struct {
        const char* page;
        const char* title;
        const char* version;
    } pages[] = {{"gravlin", ".TH GRAVLIN 1 ", "\"GRAVLIN " PROGRAM_VERSION "\""},
                 {"molvek", ".TH MOLVEK 1 ", "\"MOLVEK " PROGRAM_VERSION "\""},
                 {"gravlin-import", ".TH GRAVLIN-IMPORT 1 ", "\"GRAVLIN " PROGRAM_VERSION "\""}};
    for (const auto& p : pages) {
        const fs::path man1 = prefix_ / "share/man/man1";
        const std::string page = std::string(p.page) + ".1.gz";
        const std::string text = e2e::commandOutput("gzip -dc " + e2e::shellQuoted((man1 / page).string()));
        EXPECT_EQ(text.rfind(p.title, 0), 0u) << page << " begins: " << text.substr(0, 40);
        // The search ends at the first newline, so the version must stand in the .TH line itself.
        EXPECT_NE(text.substr(0, text.find('\n')).find(p.version), std::string::npos) << page << ": the version";
        const fs::path alias = man1 / (std::string(p.page) + "-sim.1.gz");
        if (std::string(p.page) == "gravlin-import") {
            EXPECT_FALSE(fs::exists(alias)) << alias;
            continue;
        }
        EXPECT_TRUE(fs::is_symlink(alias)) << alias;
        // read_symlink gives the stored target unresolved, so the link must hold the bare name,
        // such as gravlin.1.gz; a full path into the prefix would fail.
        EXPECT_EQ(fs::read_symlink(alias), page) << alias;
    }
    const fs::path doc = prefix_ / "share/doc/gravlin-molvek";
    for (const char* paper : {"README.md", "CHANGELOG.md", "COPYING"}) {
        EXPECT_EQ(readFileBytes(doc / paper), readFileBytes(fs::path(SOURCE_DIR) / paper)) << paper;
    }
    EXPECT_NE(readFileBytes(doc / "COPYING").find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    // The space at the end keeps a longer version that starts with this one from matching.
    EXPECT_NE(readFileBytes(doc / "CHANGELOG.md").find("## " PROGRAM_VERSION " "), std::string::npos)
        << "the changelog names this version";
    for (const char* example : {"square.asc", "star.asc", "strokes.asc"}) {
        EXPECT_EQ(readFileBytes(doc / "examples" / example), readFileBytes(fs::path(EXAMPLES_DIR) / example))
            << example;
    }
}

TEST_F(InstalledTree, InstalledSimulatorPlotsTheInstalledExampleAsTheBuildTreeDoes)
{
    e2e::TerminalSession installed((prefix_ / "bin/gravlin-sim").string(),
                                   {(prefix_ / "share/doc/gravlin-molvek/examples/star.asc").string()});
    ASSERT_EQ(installed.waitForExit(), 0) << installed.screen();
    e2e::TerminalSession built(GRAVLIN_SIM, {std::string(EXAMPLES_DIR) + "/star.asc"});
    ASSERT_EQ(built.waitForExit(), 0) << built.screen();

    const std::string record = installed.file("gravlin-sim.json");
    // Without this, two records with no path could agree and pass; the path must start at the
    // origin and have a second point.
    EXPECT_NE(record.find("\"path\": [[0, 0, 0], ["), std::string::npos) << record;
    EXPECT_EQ(record, built.file("gravlin-sim.json"));
    EXPECT_EQ(installed.file("GRAVLIN.CFG"), built.file("GRAVLIN.CFG"));
}

}  // namespace
