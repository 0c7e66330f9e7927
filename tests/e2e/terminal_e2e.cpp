// The programs on a real terminal: what the screen shows, how they end, what the terminal and the
// directory look like afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::TerminalSession;

using e2e::menuPrompt;

TEST(TerminalE2e, SimulatorDrawsBoxesEndsCleanlyAndLeavesItsRecord)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_TRUE(session.waitForText(menuPrompt));
    const std::string top = session.row(1);
    EXPECT_EQ(top.rfind("┌─", 0), 0u) << session.screen();
    EXPECT_EQ(top.substr(top.size() - std::string("─┐").size()), "─┐") << session.screen();
    EXPECT_EQ(session.row(3).rfind("└─", 0), 0u) << session.screen();

    session.type("0");
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes())) << session.terminalModes();

    ASSERT_TRUE(session.hasFile("gravlin-sim.json"));
    const std::string record = compactedRecord(session.file("gravlin-sim.json"));
    EXPECT_NE(record.find("\"program\":\"GRAVLIN\""), std::string::npos) << record;
    EXPECT_GT(numberField(record, "virtual_us"), 0) << record;
    const std::string steps = objectField(record, "steps");
    const std::string position = objectField(record, "position");
    for (const std::string axis : {"x", "y", "z", "c"}) {
        EXPECT_NE(steps.find("\"" + axis + "\":[0,0]"), std::string::npos) << axis << " in " << record;
        EXPECT_EQ(numberField(position, axis), 0) << axis << " in " << record;
    }
    EXPECT_NE(record.find("\"path\":[[0,0,0]"), std::string::npos) << record;
    const std::size_t aux = record.find("\"aux\":{");
    ASSERT_NE(aux, std::string::npos) << record;
    for (const std::string line : {"A", "B", "C", "D"}) {
        EXPECT_NE(record.find("\"" + line + "\":[", aux), std::string::npos) << line << " in " << record;
    }
    // Start-up put the outputs to their idle levels through both output registers.
    const std::string port = objectField(record, "port");
    EXPECT_GT(numberField(port, "data_writes"), 0) << record;
    EXPECT_GT(numberField(port, "control_writes"), 0) << record;
    EXPECT_GE(numberField(port, "status_reads"), 0) << record;

    ASSERT_TRUE(session.hasFile("gravlin-sim.svg"));
    EXPECT_NE(session.file("gravlin-sim.svg").find("<svg"), std::string::npos);

    // The summary comes after the terminal is restored, below the program's last screen.
    EXPECT_TRUE(session.waitForText("gravlin-sim"));
}

TEST(TerminalE2e, TooSmallTerminalAsksToBeEnlargedAndDrawsOnceItIs)
{
    TerminalSession session(GRAVLIN_SIM, {}, 80, 20);
    ASSERT_TRUE(session.waitForText("Please enlarge the terminal to at least 80 x 25"));
    EXPECT_EQ(session.screen().find("┌"), std::string::npos) << session.screen();

    session.resize(80, 25);
    ASSERT_TRUE(session.waitForText(menuPrompt));
    EXPECT_EQ(session.screen().find("Please enlarge"), std::string::npos) << session.screen();
    EXPECT_EQ(session.row(1).rfind("┌─", 0), 0u) << session.screen();

    session.resize(60, 25);
    ASSERT_TRUE(session.waitForText("Please enlarge the terminal"));
    session.resize(100, 30);
    ASSERT_TRUE(session.waitForText(menuPrompt));
    EXPECT_EQ(session.row(25).rfind(menuPrompt, 0), 0u) << session.screen();

    session.type("0");
    EXPECT_EQ(session.waitForExit(), 0);
}

struct SignalCase {
    int signalNumber;
    const char* name;
};

void PrintTo(const SignalCase& signalCase, std::ostream* out)
{
    *out << "SIG" << signalCase.name;
}

class TerminalSignalE2e : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalSignalE2e, SignalRestoresTheTerminalAndStillEnds)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_TRUE(session.waitForText(menuPrompt));
    session.signal(GetParam().signalNumber);

    EXPECT_EQ(session.waitForExit(), 128 + GetParam().signalNumber);
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes())) << session.terminalModes();
    // The outputs were idled and the record written on the way out.
    EXPECT_TRUE(session.hasFile("gravlin-sim.json"));
}

// Every signal whose default would end the program.
INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalSignalE2e,
    ::testing::Values(SignalCase{SIGTERM, "TERM"}, SignalCase{SIGHUP, "HUP"}, SignalCase{SIGINT, "INT"},
                      SignalCase{SIGQUIT, "QUIT"}, SignalCase{SIGUSR1, "USR1"}, SignalCase{SIGUSR2, "USR2"},
                      SignalCase{SIGALRM, "ALRM"}, SignalCase{SIGXFSZ, "XFSZ"}, SignalCase{SIGXCPU, "XCPU"},
                      SignalCase{SIGVTALRM, "VTALRM"}, SignalCase{SIGPROF, "PROF"}, SignalCase{SIGPIPE, "PIPE"},
                      SignalCase{SIGRTMIN, "RTMIN"}),
    [](const ::testing::TestParamInfo<SignalCase>& signalCase) { return signalCase.param.name; });

class TerminalFaultE2e : public ::testing::TestWithParam<SignalCase> {};

// A fault ends the program from its handler: the terminal is given back, keypad mode and all.
TEST_P(TerminalFaultE2e, FaultGivesTheTerminalBackAndEndsWithTheSignal)
{
    TerminalSession session(GRAVLIN_SIM, {});
    ASSERT_TRUE(session.waitForText(menuPrompt));
    ASSERT_EQ(session.terminalFlag("keypad_cursor_flag"), "1");
    session.signal(GetParam().signalNumber);

    EXPECT_EQ(session.waitForExit(), 128 + GetParam().signalNumber);
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes())) << session.terminalModes();
    EXPECT_EQ(session.terminalFlag("keypad_cursor_flag"), "0");
    EXPECT_EQ(session.terminalFlag("cursor_flag"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TerminalFaultE2e,
    ::testing::Values(SignalCase{SIGSEGV, "SEGV"}, SignalCase{SIGBUS, "BUS"}, SignalCase{SIGFPE, "FPE"},
                      SignalCase{SIGILL, "ILL"}, SignalCase{SIGABRT, "ABRT"}),
    [](const ::testing::TestParamInfo<SignalCase>& signalCase) { return signalCase.param.name; });

// A drawing that turns aux output A on (line color 2) and then stands at a pause-color segment.
const std::string pausingDrawing =
    "KARVELIN drawing\r\n0 0 0 1 0 0 2 0 0 0\r\n1 0 0 1 1 0 15 0 0 0\r\n1 1 0 0 1 0 1 0 0 0\r\n";

// The levels the record gives output A over time, in order.
std::string auxALevels(const std::string& compact)
{
    std::string levels;
    for (const std::array<long long, 2>& change : auxChanges(compact, "A")) levels += std::to_string(change[1]);
    return levels;
}

TEST(TerminalE2e, QuitDuringAPlotLeavesTheTerminalAndTheAuxOutputsIdle)
{
    TerminalSession session(GRAVLIN_SIM, {"pausing.asc"}, 80, 25, {{"pausing.asc", pausingDrawing}});
    ASSERT_TRUE(session.waitForText("PAUSE color line segment found in file"));
    session.signal(SIGQUIT);

    EXPECT_EQ(session.waitForExit(), 128 + SIGQUIT);
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes())) << session.terminalModes();
    EXPECT_EQ(session.terminalFlag("keypad_cursor_flag"), "0");
    ASSERT_TRUE(session.hasFile("gravlin-sim.json"));
    EXPECT_EQ(auxALevels(compactedRecord(session.file("gravlin-sim.json"))), "10") << session.file("gravlin-sim.json");
}

TEST(TerminalE2e, AStoppedPlotIdlesAndGivesTheTerminalBackThenContinuesRedrawn)
{
    TerminalSession session(GRAVLIN_SIM, {"pausing.asc"}, 80, 25, {{"pausing.asc", pausingDrawing}}, "", true);
    ASSERT_TRUE(session.waitForText("PAUSE color line segment found in file"));
    session.signal(SIGTSTP);
    ASSERT_EQ(session.waitForStop(), 128 + SIGTSTP);
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModesWhileStopped())) << session.terminalModesWhileStopped();
    EXPECT_EQ(session.terminalFlag("keypad_cursor_flag"), "0");

    // Whatever was drawn meanwhile, the whole screen comes back, and the job goes on from its pause.
    writeFileBytes(session.terminalDevice(), "\033[2J\033[Hsomething else");
    session.continueInForeground();
    ASSERT_TRUE(session.waitForText("PAUSE color line segment found in file"));
    EXPECT_EQ(session.row(1).rfind("┌─", 0), 0u) << session.screen();
    EXPECT_EQ(session.terminalFlag("keypad_cursor_flag"), "1");
    session.press("Enter");
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    // Output A: on for the job, idle while stopped, on again until the job's end.
    EXPECT_EQ(auxALevels(compactedRecord(session.file("gravlin-sim.json"))), "1010") << session.file("gravlin-sim.json");
}

TEST(TerminalE2e, AReadingLoopWithoutEndStopsAtOneTermination)
{
    // A terabyte of nothing after the header (sparse, so it takes no room): hours of reading.
    const TemporaryDirectory scratch("endless");
    const std::filesystem::path endless = scratch.path() / "endless.asc";
    writeFileBytes(endless, "header\r\n");
    std::filesystem::resize_file(endless, std::uintmax_t{1} << 40);
    TerminalSession session(GRAVLIN_SIM, {endless.string()});
    ASSERT_TRUE(session.waitForText("Now Plotting KARVELIN ASCII file: "));
    const auto sent = std::chrono::steady_clock::now();
    session.signal(SIGTERM);
    EXPECT_EQ(session.waitForExit(), 128 + SIGTERM);
    // Served at once, not by the emergency exit of a program that stays stuck for seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes())) << session.terminalModes();
    EXPECT_EQ(session.terminalFlag("keypad_cursor_flag"), "0");
    EXPECT_TRUE(session.hasFile("gravlin-sim.json"));
}

// Input that is no terminal leaves nobody to answer the menu: the program says so and ends.
TEST(TerminalE2e, InputThatIsNoTerminalRefusesTheMenu)
{
    TerminalSession session(GRAVLIN_SIM, {}, 80, 25, {}, "/dev/null");
    EXPECT_EQ(session.waitForExit(std::chrono::seconds(10)), 1) << session.screen();
    EXPECT_NE(session.unwrappedScreen().find("the menu and modes 3, 4 and 5 need a terminal"), std::string::npos)
        << session.screen();
    EXPECT_FALSE(session.hasFile("gravlin-sim.json"));
    EXPECT_FALSE(session.hasFile("GRAVLIN.CFG"));
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes())) << session.terminalModes();
}

TEST(TerminalE2e, RealPortProgramWithoutParallelPortShowsThePortMessage)
{
    if (std::filesystem::exists("/proc/sys/dev/parport/parport0/base-addr")) {
        GTEST_SKIP() << "this machine has a parallel port";
    }
    TerminalSession session(GRAVLIN_REAL, {});
    ASSERT_TRUE(session.waitForText("Press [Any-Key]."));
    EXPECT_EQ(session.row(1), "Parallel port LPT1 not found.") << session.screen();
    EXPECT_EQ(session.row(2), "Reinstall program and enter valid port number.") << session.screen();
    EXPECT_EQ(session.row(3), "Press [Any-Key].") << session.screen();

    session.type("x");
    EXPECT_EQ(session.waitForExit(), 0) << session.screen();
    EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes()));
    // A missing port ends the program before the settings are written.
    EXPECT_FALSE(session.hasFile("GRAVLIN.CFG"));
}

}  // namespace
