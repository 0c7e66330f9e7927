// The real gravlin and molvek, whole, on a fake LPT1 (tests/fakeport, loaded with LD_PRELOAD):
// every example puts on the port what the simulator's record says for the same drawing and
// settings, the port is left idle and released, the switch chain's waiting message reaches the
// terminal while the chain is open and a signal still ends the program there, and a port that
// cannot be claimed gets its screen, whole.
#include <grp.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fakeport/claim_screens.h"
#include "tests/fakeport/port_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;
using LineEdits = std::map<int, std::string>;  // settings file line (from 1) and its new text

struct Program {
    const char* real;
    const char* sim;
    const char* settingsFile;
    const char* simRecord;
    bool plotter;           // GRAVLIN: a C axis, and tool delays in its settings
    int firstIntegerLine;   // the pulse width of X: the integers of both layouts start there
};
const Program gravlin{GRAVLIN_REAL, GRAVLIN_SIM, "GRAVLIN.CFG", "gravlin-sim.json", true, 270};
const Program molvek{MOLVEK_REAL, MOLVEK_SIM, "MOLVEK.CFG", "molvek-sim.json", false, 269};

// The settings a first start of the simulator writes, made once per program.
const std::vector<std::string>& defaultSettings(const Program& program)
{
    static std::map<const Program*, std::vector<std::string>> made;
    std::vector<std::string>& lines = made[&program];
    if (lines.empty()) {
        e2e::TerminalSession first(program.sim, {});
        if (e2e::exitFromMainMenu(first) == 0) lines = crLfLines(first.file(program.settingsFile));
    }
    return lines;
}

// Settings that run the examples in a few seconds on the real clock: short feed delays, pulse
// widths, direction pause and aux delays (lines from the X pulse width: the layouts agree there
// but for GRAVLIN's tool delays before it).
std::string quickSettings(const Program& program, const LineEdits& edits = {})
{
    std::vector<std::string> lines = defaultSettings(program);
    if (lines.empty()) return "";
    for (int color = 0; color <= 255; ++color) lines[color] = std::to_string(color) + " 30";
    const int x = program.firstIntegerLine;
    for (int line : {x, x + 1, x + 2}) lines[line - 1] = "4";  // pulse widths
    lines[x + 7 - 1] = "300";                                     // direction change pause
    for (int output = 0; output < 4; ++output)
        for (int delay : {3, 4}) lines[x + 9 + 5 * output + delay - 1] = "50";  // aux on and off delays
    if (program.plotter) lines[257 - 1] = lines[258 - 1] = "200";  // tool down and up
    for (const auto& [line, text] : edits) lines[line - 1] = text;
    return crLfText(lines);
}

// Line 307 of GRAVLIN's settings puts the C motor on the port, in place of aux outputs A and B.
bool cAxisOnPort(const Program& program, const LineEdits& edits)
{
    const auto line = edits.find(307);
    return program.plotter && line != edits.end() && line->second == "1";
}

std::string example(const std::string& name) { return std::string(EXAMPLES_DIR) + "/" + name; }

// The real program in a terminal of its own, on the fake port whose record lands in port.rec.
std::unique_ptr<e2e::TerminalSession> startOnFakePort(const Program& program, const std::vector<std::string>& parameters,
                                                      const std::string& settings, const Environment& port = {})
{
    std::vector<std::string> command = {"LD_PRELOAD=" FAKE_PORT_LIBRARY, "FAKEPORT_RECORD=port.rec"};
    // A sanitizer build's runtime would refuse to come after the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    command.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? std::string(asan) + ":" : "") +
                      "verify_asan_link_order=0");
    for (const auto& [name, value] : port) command.push_back(name + "=" + value);
    command.push_back(program.real);
    command.insert(command.end(), parameters.begin(), parameters.end());
    std::vector<std::pair<std::string, std::string>> files;
    if (!settings.empty()) files.push_back({program.settingsFile, settings});
    return std::make_unique<e2e::TerminalSession>("/usr/bin/env", command, 80, 25, files);
}

// What the simulator's record says for the same run.
std::string simulatedRecord(const Program& program, const std::vector<std::string>& parameters,
                            const std::string& settings)
{
    e2e::TerminalSession session(program.sim, parameters, 80, 25, {{program.settingsFile, settings}});
    EXPECT_EQ(session.waitForExit(), 0) << session.screen();
    return compactedRecord(session.file(program.simRecord));
}

// The record of the fake port, compared with the simulator's in every figure it has. A wait for
// the switch chain adds the pairs of status reads that found it open (the last pair may find it
// closing), which the simulator, whose chain stays closed, does not make.
void expectSameAsSimulator(const Program& program, const fake_port::DecodedRecord& port, const std::string& sim)
{
    ASSERT_EQ(port.problem, "");
    static constexpr const char* axes[4] = {"x", "y", "z", "c"};
    const int motors = program.plotter ? 4 : 3;
    const std::vector<long long> position = wholeNumbersIn(objectField(sim, "position"));
    ASSERT_EQ(position.size(), static_cast<std::size_t>(motors)) << sim;
    for (int motor = 0; motor < motors; ++motor) {
        const auto m = static_cast<std::size_t>(motor);
        EXPECT_EQ(axisSteps(sim, axes[m]), (std::vector<long long>{port.stepsPlus[m], port.stepsMinus[m]})) << axes[m];
        EXPECT_EQ(position[m], port.position[m]) << axes[m];
    }
    static constexpr const char* outputs[4] = {"A", "B", "C", "D"};
    for (std::size_t output = 0; output < 4; ++output) {
        std::vector<int> levels;
        for (const std::array<long long, 2>& change : auxChanges(sim, outputs[output]))
            levels.push_back(static_cast<int>(change[1]));
        EXPECT_EQ(levels, port.auxLevels[output]) << "aux " << outputs[output];
    }
    const std::string counts = objectField(sim, "port");
    EXPECT_EQ(numberField(counts, "data_writes"), port.dataWrites);
    EXPECT_EQ(numberField(counts, "control_writes"), port.controlWrites);
    EXPECT_EQ(numberField(counts, "status_reads"), port.statusReads - port.chainOpenReads / 2 * 2);
}

// The port claimed exclusively once, left idle, released and closed, and not touched after.
void expectLeftIdleAndReleased(const fake_port::DecodedRecord& port, int idleData, int idleControl)
{
    EXPECT_EQ(port.requests, "OXLIRZ");
    EXPECT_EQ(port.lastData, idleData);
    EXPECT_EQ(port.lastControl, idleControl);
    EXPECT_FALSE(port.accessAfterRelease);
}

struct ExampleRun {
    const char* name;
    const Program* program;
    std::vector<std::string> parameters;
    LineEdits settings;
    int idleControl;
};

const ExampleRun exampleRuns[] = {
    {"Square", &gravlin, {example("square.asc")}, {}, 12},
    {"Star", &gravlin, {example("star.asc")}, {}, 12},
    {"Strokes", &gravlin, {example("strokes.asc")}, {}, 12},
    {"PlotterFile", &gravlin, {example("frame_dotted.out"), "2"}, {}, 12},
    {"KnifeWithTheCAxis", &gravlin, {example("knife.asc")}, {{305, "20"}, {307, "1"}}, 12},
    // Aux A on at color 2, off at 3; B on at 3, off at 1; C and D driven, C on at 1 and off at 2,
    // D on at 3 and off at 2.
    {"BadgeWithFourAuxOutputs", &gravlin, {example("badge.asc")},
     {{280, "2"}, {281, "3"}, {285, "3"}, {286, "1"}, {290, "1"}, {291, "2"}, {295, "3"}, {296, "2"}, {299, "1"}}, 9},
    {"HomingToTheSwitches", &gravlin, {"NUL", "9"}, {{273, "1"}, {274, "1"}, {275, "0"}}, 12},
    {"ThreePulsesAStepAndRamping", &gravlin, {example("star.asc")}, {{309, "3"}, {311, "1"}}, 12},
    {"MolvekPocket", &molvek, {example("pocket.asc")}, {}, 12},
    {"MolvekPocketFromGCode", &molvek, {example("pocket_nc.asc")}, {}, 12},
    {"MolvekHoming", &molvek, {"NUL", "9"}, {{272, "1"}, {273, "1"}, {274, "0"}}, 12},
};

class FakePortExample : public ::testing::TestWithParam<ExampleRun> {};

TEST_P(FakePortExample, DrivesThePortAsTheSimulatorRecordsIt)
{
    const ExampleRun& run = GetParam();
    const std::string settings = quickSettings(*run.program, run.settings);
    ASSERT_FALSE(settings.empty());
    const std::string sim = simulatedRecord(*run.program, run.parameters, settings);
    const auto real = startOnFakePort(*run.program, run.parameters, settings);
    ASSERT_EQ(real->waitForExit(std::chrono::seconds(60)), 0) << real->screen();
    const fake_port::DecodedRecord port =
        fake_port::decodeRecord(real->directory() / "port.rec", cAxisOnPort(*run.program, run.settings));
    expectSameAsSimulator(*run.program, port, sim);
    expectLeftIdleAndReleased(port, 0, run.idleControl);
    EXPECT_GT(port.stepsPlus[0] + port.stepsPlus[1] + port.stepsPlus[2], 100);
}

INSTANTIATE_TEST_SUITE_P(FakePortE2e, FakePortExample, ::testing::ValuesIn(exampleRuns),
                         [](const ::testing::TestParamInfo<ExampleRun>& run) { return std::string(run.param.name); });

// The fake's home switches close where the test says, so homing ends there: X and Y homed toward
// minus, Z toward plus.
TEST(FakePortE2e, HomingEndsWhereTheScriptedSwitchesClose)
{
    struct HomingCase {
        const Program* program;
        LineEdits settings;
        long long switchSteps;
    };
    const HomingCase cases[] = {
        {&gravlin, {{273, "1"}, {274, "1"}, {275, "0"}}, 300},
        {&molvek, {{272, "1"}, {273, "1"}, {274, "0"}}, 800},
    };
    for (const HomingCase& c : cases) {
        SCOPED_TRACE(c.program->settingsFile);
        const auto real = startOnFakePort(*c.program, {"NUL", "9"}, quickSettings(*c.program, c.settings),
                                          {{"FAKEPORT_HOME_STEPS", std::to_string(c.switchSteps)}});
        ASSERT_EQ(real->waitForExit(std::chrono::seconds(60)), 0) << real->screen();
        const fake_port::DecodedRecord port = fake_port::decodeRecord(real->directory() / "port.rec");
        ASSERT_EQ(port.problem, "");
        EXPECT_EQ(port.position[0], -c.switchSteps);
        EXPECT_EQ(port.position[1], -c.switchSteps);
        EXPECT_EQ(port.position[2], c.switchSteps);
        expectLeftIdleAndReleased(port, 0, 12);
    }
}

const std::string waitingMessage = "<< Waiting: Servo motor error, or a limit or pause switch is open. >>";
const std::string cWaitingMessage = "<< Waiting: A Limit switch or the pause switch is open. >>";

// Row 14 of the status box from column 3, its frame, to 78, with the message centred in it
// (columns 1 and 2 keep what the box does not cover, such as a long file name's end).
std::string statusRow(const std::string& message)
{
    const std::size_t column = (80 - message.size()) / 2;
    return "│" + std::string(column - 4, ' ') + message + std::string(78 - column - message.size(), ' ') + "│";
}

std::string boxPartOfRow(const std::string& row) { return row.size() > 2 ? row.substr(2) : ""; }

TEST(FakePortE2e, TheWaitingMessageIsOnTheTerminalWhileTheChainIsOpen)
{
    struct ChainCase {
        const char* what;
        std::vector<std::string> parameters;
        LineEdits settings;
        Environment port;
        std::string message;
    };
    const ChainCase cases[] = {
        {"a step of X and Y", {example("star.asc")}, {}, {{"FAKEPORT_CHAIN_OPEN_STEP", "3000"}, {"FAKEPORT_CHAIN_OPEN_MS", "4000"}},
         waitingMessage},
        {"a step of C", {example("knife.asc")}, {{305, "20"}, {307, "1"}},
         {{"FAKEPORT_CHAIN_OPEN_C_STEP", "20"}, {"FAKEPORT_CHAIN_OPEN_MS", "4000"}}, cWaitingMessage},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string settings = quickSettings(gravlin, c.settings);
        const auto real = startOnFakePort(gravlin, c.parameters, settings, c.port);
        ASSERT_TRUE(real->waitForText(c.message, std::chrono::seconds(10)));
        const auto shown = std::chrono::steady_clock::now();
        EXPECT_EQ(boxPartOfRow(real->row(14)), statusRow(c.message)) << real->screen();
        // It stays while the chain is open, and goes when the chain closes.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(boxPartOfRow(real->row(14)), statusRow(c.message)) << real->screen();
        ASSERT_EQ(real->waitForExit(std::chrono::seconds(60)), 0) << real->screen();
        EXPECT_GT(std::chrono::steady_clock::now() - shown, std::chrono::seconds(2));

        const fake_port::DecodedRecord port =
            fake_port::decodeRecord(real->directory() / "port.rec", cAxisOnPort(gravlin, c.settings));
        EXPECT_GT(port.chainOpenReads, 10000);
        EXPECT_GE(port.chainClosedSeen - port.firstChainOpenRead, 3'900'000'000);
        // Nothing moved while it was open, and the job went on as if nothing had happened.
        expectSameAsSimulator(gravlin, port, simulatedRecord(gravlin, c.parameters, settings));
        expectLeftIdleAndReleased(port, 0, 12);
    }
}

TEST(FakePortE2e, ATerminationSignalInTheWaitEndsTheProgramWithThePortIdleAndReleased)
{
    const auto real = startOnFakePort(gravlin, {example("star.asc")}, quickSettings(gravlin),
                                      {{"FAKEPORT_CHAIN_OPEN_STEP", "3000"}, {"FAKEPORT_CHAIN_OPEN_MS", "60000"}});
    ASSERT_TRUE(real->waitForText(waitingMessage, std::chrono::seconds(10)));
    const auto sent = std::chrono::steady_clock::now();
    real->signal(SIGTERM);
    EXPECT_EQ(real->waitForExit(), 128 + SIGTERM);
    // Served by the wait itself, not by the emergency exit of a program stuck for seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    EXPECT_TRUE(e2e::terminalIsSane(real->terminalModes())) << real->terminalModes();
    const fake_port::DecodedRecord port = fake_port::decodeRecord(real->directory() / "port.rec");
    ASSERT_EQ(port.problem, "");
    expectLeftIdleAndReleased(port, 0, 12);
    EXPECT_EQ(port.stepsPlus[0] + port.stepsMinus[0] + port.stepsPlus[1] + port.stepsMinus[1] +
                  port.stepsPlus[2] + port.stepsMinus[2],
              3000);
}

struct ClaimCase {
    const char* what;
    Environment port;
    std::string reason;
    std::string remedy;
    std::string requests;  // what reached the device
};

TEST(FakePortE2e, APortThatCannotBeClaimedGetsItsScreenWholeAndIsLeftUntouched)
{
    const group* lp = getgrnam("lp");
    const std::string user = claim_screens::userName();
    const std::string permission =
        lp != nullptr ? "It belongs to group lp: sudo adduser " + user + " lp,"
                      : "ls -l /dev/parport0 shows the group that owns it: sudo adduser " + user + " GROUP,";
    const std::vector<ClaimCase> cases = {
        {"permission",
         {{"FAKEPORT_OPEN_ERROR", std::to_string(EACCES)}, {"FAKEPORT_DEVICE_GROUP", std::to_string(lp != nullptr ? lp->gr_gid : 0)}},
         "no permission to open it (Permission denied)",
         permission + " then log out and in again (or run newgrp) and start the program anew.", ""},
        {"module missing", {{"FAKEPORT_OPEN_ERROR", std::to_string(ENOENT)}},
         "there is no ppdev device for it (No such file or directory)",
         "Load the ppdev module: sudo modprobe ppdev (add the line ppdev to /etc/modules to load it at every start).",
         ""},
        {"port busy", {{"FAKEPORT_CLAIM_ERROR", std::to_string(EBUSY)}},
         "another program or driver holds the port (Device or resource busy)",
         "End the program that uses it. The printer driver lp holds every port while it is loaded: sudo rmmod lp "
         "(and remove lp from /etc/modules).",
         "OXZ"},
        {"not a ppdev device", {{"FAKEPORT_EXCL_ERROR", std::to_string(ENOTTY)}},
         "it is not a ppdev parallel port device (Inappropriate ioctl for device)",
         "The device must be a character device of major number 99 (ls -l shows 99, N).", "OZ"},
    };
    for (const ClaimCase& c : cases) {
        for (const Program* program : {&gravlin, &molvek}) {
            SCOPED_TRACE(std::string(c.what) + ", " + program->settingsFile);
            const auto real = startOnFakePort(*program, {}, "", c.port);
            ASSERT_TRUE(real->waitForText("Press [Any-Key]."));
            EXPECT_EQ(claim_screens::mismatch(real->rows(), claim_screens::screen("/dev/parport0", c.reason, c.remedy)),
                      "")
                << real->screen();
            real->type("x");
            EXPECT_EQ(real->waitForExit(), 0) << real->screen();
            EXPECT_FALSE(real->hasFile(program->settingsFile));
            const fake_port::DecodedRecord port = fake_port::decodeRecord(real->directory() / "port.rec");
            ASSERT_EQ(port.problem, "");
            EXPECT_EQ(port.requests, c.requests);
            EXPECT_EQ(port.dataWrites + port.controlWrites + port.statusReads, 0);
        }
    }
}

}  // namespace
