// Without a terminal: the simulators run a file in batch mode (no screen, every wait answered with
// Return and noted in the record, the summary on stdout, an exit code that tells a fault), the
// real programs and the screen modes refuse to start, and so does a terminal that cannot show the
// screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_without_terminal.h"
#include "tests/support/sim_record.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::Answer;
using e2e::runWithoutTerminal;
using e2e::TerminalSession;

// Aux output A on (line color 2), then a segment of the pause color 15.
const std::string pausingDrawing =
    "KARVELIN drawing\r\n0 0 0 1 0 0 2 0 0 0\r\n1 0 0 1 1 0 15 0 0 0\r\n1 1 0 0 1 0 1 0 0 0\r\n";
// A record that cannot be read stops the job.
const std::string brokenDrawing = "KARVELIN drawing\r\n0 0 0 1 0 0 1 0 0 0\r\n1 x 0 1 1 0 1 0 0 0\r\n";

// Joins the program and its parameters with spaces, as in "prog pausing.asc 9", to name the
// failing case in messages.
std::string label(const char* executable, const std::vector<std::string>& parameters)
{
    std::string text = executable;
    for (const std::string& parameter : parameters) text += " " + parameter;
    return text;
}

// Each case runs one simulator to its end, then compares exit code, stdout, stderr and the two
// files left behind. Exit code 0 stands for a finished job and 2 for a fault, even though every
// wait was answered.
TEST(BatchE2e, SimulatorRunsTheFileAnswersEveryWaitAndTellsAFaultByItsExitCode)
{
    const struct {
        const char* executable;
        std::vector<std::string> parameters;
        int exitCode;
        // A pause is a stop the drawing asks for and a message reports trouble, so they are
        // counted apart: pausing.asc gives 1 and 0, missing.asc 0 and 1. The broken drawing gives
        // 2 messages in molvek-sim, which also reports that it has no safe path home.
        long long pauses, messages;
        const char* summary;  // how stdout begins
        const char* told;     // what stderr says, or nothing
    } cases[] = {
        {GRAVLIN_SIM, {EXAMPLES_DIR "/star.asc"}, 0, 0, 0, "gravlin-sim: ", ""},
        {GRAVLIN_SIM, {"pausing.asc"}, 0, 1, 0, "gravlin-sim: ",
         "gravlin-sim: pause answered with Return: PAUSE color line segment found in file,"},
        {GRAVLIN_SIM, {"missing.asc"}, 2, 0, 1, "gravlin-sim: 0 steps",
         "gravlin-sim: message answered with Return: File: missing.asc, not found, press [Any-Key].\n"},
        {GRAVLIN_SIM, {"broken.asc"}, 2, 0, 1, "gravlin-sim: ", "Record 2 of the file has an unreadable value"},
        {MOLVEK_SIM, {"broken.asc"}, 2, 0, 2, "molvek-sim: ", "No safe path to HOME"},
        {GRAVLIN_SIM, {"pausing.asc", "9"}, 2, 0, 1, "gravlin-sim: 0 steps", "Cannot HOME"},
        // Asked for, without a terminal too.
        {MOLVEK_SIM, {"--batch", EXAMPLES_DIR "/pocket.asc"}, 0, 0, 0, "molvek-sim: ", ""},
    };
    for (const auto& c : cases) {
        const std::string run = label(c.executable, c.parameters);
        // Both drawings are handed to every run, whether its parameters name them or not.
        // missing.asc is deliberately not among them, so its case meets a file that is not there.
        const Answer answer = runWithoutTerminal(c.executable, c.parameters, "",
                                                 {{"pausing.asc", pausingDrawing}, {"broken.asc", brokenDrawing}});
        EXPECT_EQ(answer.exitCode, c.exitCode) << run << "\n" << answer.err;
        // rfind with start position 0 can match only at the very beginning, so this is a "starts
        // with" test.
        EXPECT_EQ(answer.out.rfind(c.summary, 0), 0u) << run << "\n" << answer.out;
        // No screen: no terminal sequences and no request to enlarge anything.
        EXPECT_EQ(answer.out.find('\x1b'), std::string::npos) << run << "\n" << answer.out;
        EXPECT_EQ(answer.out.find("Please enlarge"), std::string::npos) << run << "\n" << answer.out;
        // An empty text is found in any string, so a case that expects silence needs an exact
        // comparison with "" instead of find.
        if (std::string(c.told).empty()) {
            EXPECT_EQ(answer.err, "") << run;
        } else {
            EXPECT_NE(answer.err.find(c.told), std::string::npos) << run << "\n" << answer.err;
        }
        // One side has to be a std::string: comparing two const char* would compare addresses, not
        // the names.
        const std::string base = c.executable == std::string(MOLVEK_SIM) ? "molvek-sim" : "gravlin-sim";
        // An assertion rather than an expectation, because files.at() below throws if the record
        // was not written.
        ASSERT_EQ(answer.files.count(base + ".json"), 1u) << run;
        const std::string record = compactedRecord(answer.files.at(base + ".json"));
        EXPECT_EQ(numberField(record, "pauses_answered"), c.pauses) << run << "\n" << record;
        EXPECT_EQ(numberField(record, "messages_answered"), c.messages) << run << "\n" << record;
        // The settings file is expected after the faulty runs too, the ones with exit code 2
        // included.
        EXPECT_EQ(answer.files.count(c.executable == std::string(MOLVEK_SIM) ? "MOLVEK.CFG" : "GRAVLIN.CFG"), 1u) << run;
    }
}

TEST(BatchE2e, TheRecordSaysWhatEachAnswerWasGivenTo)
{
    const Answer answer = runWithoutTerminal(GRAVLIN_SIM, {"pausing.asc"}, "", {{"pausing.asc", pausingDrawing}});
    ASSERT_EQ(answer.exitCode, 0) << answer.err;
    // The record is searched as it was written, since the expected text contains the spaces after
    // the colons. Only the aux changes below are read from the compacted form.
    const std::string record = answer.files.at("gravlin-sim.json");
    EXPECT_NE(record.find("\"wait\": \"pause\", \"answer\": \"Return\", \"screen\": \"PAUSE color line segment found "
                          "in file,  Press [Return] to continue, / Or press the [A] key to adjust the tool position "
                          "while in pause.\""),
              std::string::npos)
        << record;
    // The job went on past the pause: output A on for it, off at the end.
    const std::vector<std::array<long long, 2>> changes = auxChanges(compactedRecord(record), "A");
    // The size has to be certain before changes[0] and changes[1] are read. The second number of
    // each entry is the new level, so 1 then 0 means on, then off.
    ASSERT_EQ(changes.size(), 2u) << record;
    EXPECT_EQ(changes[0][1], 1);
    EXPECT_EQ(changes[1][1], 0);
}

// These refusals come before any work: exit code 1 rather than the 2 of a failed run, nothing on
// stdout, and no settings file or record in the directory.
TEST(BatchE2e, WhatNeedsATerminalRefusesToStartAndWritesNothing)
{
    // The texts in told are either the beginning of the message or a later part of it, where the
    // case is about the reason and not the program's name.
    const struct {
        const char* executable;
        std::vector<std::string> parameters;
        const char* told;
    } cases[] = {
        {GRAVLIN_REAL, {}, "gravlin: standard input and output must be a terminal"},
        {GRAVLIN_REAL, {EXAMPLES_DIR "/star.asc"}, "gravlin: standard input and output must be a terminal"},
        {MOLVEK_REAL, {EXAMPLES_DIR "/pocket.asc"}, "molvek: standard input and output must be a terminal"},
        {GRAVLIN_REAL, {"--batch", EXAMPLES_DIR "/star.asc"}, "gravlin: --batch is for the simulated machine only"},
        {MOLVEK_REAL, {"--preview", "p", EXAMPLES_DIR "/pocket.asc"}, "molvek: --preview is for the simulated machine only"},
        {GRAVLIN_SIM, {}, "gravlin-sim: batch mode (no terminal, or --batch) runs only a drawing or plotter file"},
        {GRAVLIN_SIM, {"NUL"}, "the menu and modes 3, 4 and 5 need a terminal"},
        {GRAVLIN_SIM, {"NUL", "3"}, "the menu and modes 3, 4 and 5 need a terminal"},
        {MOLVEK_SIM, {"NUL", "4"}, "molvek-sim: batch mode (no terminal, or --batch) runs only a drawing file (mode 1)"},
        {GRAVLIN_SIM, {EXAMPLES_DIR "/star.asc", "5"}, "the menu and modes 3, 4 and 5 need a terminal"},
        {GRAVLIN_SIM, {"--frob", EXAMPLES_DIR "/star.asc"}, "gravlin: unknown option --frob"},
    };
    for (const auto& c : cases) {
        const std::string run = label(c.executable, c.parameters);
        // No input files are given here, so whatever is listed in filesLeft was written by the
        // program.
        const Answer answer = runWithoutTerminal(c.executable, c.parameters);
        EXPECT_EQ(answer.exitCode, 1) << run;
        EXPECT_EQ(answer.err.rfind(c.told, 0) == 0 || answer.err.find(c.told) != std::string::npos, true)
            << run << "\n" << answer.err;
        EXPECT_EQ(answer.out, "") << run;
        // front() is evaluated only when the check fails, which is when the list has at least one
        // entry, so an empty list is never read.
        EXPECT_TRUE(answer.filesLeft.empty()) << run << " wrote " << answer.filesLeft.front();
    }
}

// With --batch a real terminal must make no difference. The session gives the program one of 80 by
// 25, which would be enough for the normal screens.
TEST(BatchE2e, AskedForOnATerminalItDrawsNoScreen)
{
    TerminalSession session(GRAVLIN_SIM, {"--batch", "pausing.asc"}, 80, 25, {{"pausing.asc", pausingDrawing}});
    ASSERT_EQ(session.waitForExit(), 0) << session.screen();
    // The corner of a frame stands for a drawn screen: the boxes are made of such characters, and
    // plain batch messages have none.
    EXPECT_EQ(session.screen().find("┌"), std::string::npos) << session.screen();
    // Stdout and stderr both end up on this terminal, so the note about the pause is looked for on
    // the screen.
    EXPECT_NE(session.screen().find("gravlin-sim: pause answered with Return: PAUSE color"), std::string::npos)
        << session.screen();
    EXPECT_NE(session.screen().find("gravlin-sim: "), std::string::npos) << session.screen();
    EXPECT_EQ(numberField(compactedRecord(session.file("gravlin-sim.json")), "pauses_answered"), 1);
}

// A terminal that cannot place its cursor, or of a type nobody knows, would show one row of the
// screens while the keys act on them all.
TEST(BatchE2e, ATerminalThatCannotShowTheScreensIsRefused)
{
    // A printing terminal, compiled into a terminal database of the test's own.
    const TemporaryDirectory terminfo("e2e-terminfo");
    // In terminfo source, hc marks a hardcopy terminal and os one that overstrikes. Continuation
    // lines must begin with white space, hence the real tab, while the doubled backslash leaves \r
    // for tic to translate.
    writeFileBytes(terminfo.path() / "printer.src", "printer|a printing terminal,\n\thc, os, cols#80, bel=^G, cr=\\r,\n");
    // tic -o puts the compiled entry in the temporary directory, so the user's own database is not
    // touched. The paths pass through a shell and are quoted for it.
    ASSERT_EQ(std::system(("tic -o " + e2e::shellQuoted(terminfo.path().string()) + " " +
                           e2e::shellQuoted((terminfo.path() / "printer.src").string()))
                              .c_str()),
              0);
    // ncurses looks in the directory named by TERMINFO, which is how the program finds the type
    // "printer".
    const std::string printerDatabase = "TERMINFO=" + terminfo.path().string();
    // The environment entries are arguments for env: assignments such as TERM=dumb, or -u TERM,
    // which removes the variable altogether.
    const struct {
        const char* executable;
        std::vector<std::string> environment;
        const char* told;
    } cases[] = {
        {GRAVLIN_SIM, {"TERM=dumb"}, "gravlin-sim: terminal type dumb cannot place its cursor"},
        {GRAVLIN_REAL, {"TERM=dumb"}, "gravlin: terminal type dumb cannot place its cursor"},
        {GRAVLIN_SIM, {printerDatabase, "TERM=printer"}, "gravlin-sim: terminal type printer is a printing terminal"},
        {MOLVEK_SIM, {"TERM=no-such-terminal"}, "molvek-sim: terminal type no-such-terminal is unknown here"},
        {GRAVLIN_SIM, {"-u", "TERM"}, "gravlin-sim: TERM is not set"},
    };
    for (const auto& c : cases) {
        // The program's name must come last. env takes the first argument that is neither an
        // option nor an assignment as the command to run, as in "env TERM=dumb program".
        std::vector<std::string> parameters = c.environment;
        parameters.push_back(c.executable);
        TerminalSession session("env", parameters);
        EXPECT_EQ(session.waitForExit(), 1) << c.executable << " " << c.environment.back() << "\n" << session.screen();
        // The message can be longer than a row of the terminal, so it is searched with the row
        // breaks taken out.
        EXPECT_NE(session.unwrappedScreen().find(c.told), std::string::npos) << session.screen();
        EXPECT_TRUE(e2e::terminalIsSane(session.terminalModes())) << session.terminalModes();
        // Both programs' file names are checked in every case, whichever program ran.
        for (const char* written : {"GRAVLIN.CFG", "MOLVEK.CFG", "gravlin-sim.json", "molvek-sim.json"})
            EXPECT_FALSE(session.hasFile(written)) << c.executable << " wrote " << written;
    }
}

}  // namespace
